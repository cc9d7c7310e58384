// TTarvel: the one object through which the program uses the PDF engine.
//
// Keeps a list of open documents (never empty: a blank one-page document when nothing else
// is open), one of them selected, and offers integer-result operations on the selected
// document: load, page count, encryption status, document information, protection and
// save. Engine failures become result codes; the reason of the last refused operation is
// kept in LastErrorCode. No exception leaves this class: a hostile or damaged file ends as
// a failed operation, never as a terminated process.
//
// Text arguments and results are byte strings: file names and information values are UTF-8,
// or UTF-16BE when they begin with FE FF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protection_description.h"

namespace kelvorn {

class TPDFDocument;
class TTarvelRandomSource;

class TTarvel {
 public:
  // Reasons kept in LastErrorCode.
  static constexpr std::int32_t kErrorBadStrength = 101;
  static constexpr std::int32_t kErrorBadPermissionWord = 102;
  static constexpr std::int32_t kErrorAlreadyProtected = 103;
  static constexpr std::int32_t kErrorProtectionFailed = 104;
  static constexpr std::int32_t kErrorInformationProtected = 201;
  static constexpr std::int32_t kErrorBadInformationIndex = 202;

  // The information entries by index (GetInformation, SetInformation); index 0 is the
  // header's version, not an entry.
  static constexpr std::string_view kInformationKeys[] = {"",         "Author",       "Title",
                                                          "Subject",  "Keywords",     "Creator",
                                                          "Producer", "CreationDate", "ModDate"};

  // The Producer and Creator of a new blank document.
  static constexpr std::string_view kBanner = "Kelvorn PDF Engine 1.3";

  TTarvel();
  ~TTarvel();
  TTarvel(const TTarvel&) = delete;
  TTarvel& operator=(const TTarvel&) = delete;

  // 1 loaded and selected; 2 read but without a usable page tree; 0 any other failure.
  int LoadFromFile(std::string_view file_name);
  // The same for a file already in memory (name only recorded as the source).
  int LoadFromBytes(std::string bytes, std::string_view file_name = {});
  int EncryptionStatus();
  // How the selected document is protected, for people to read.
  TProtectionDescription DescribeProtection();
  int PageCount();
  static std::int32_t EncodePermissions(int print, int copy, int change, int annotate,
                                        int fill_forms, int accessibility, int assemble,
                                        int print_high);
  // 1 protected; 0 refused (see LastErrorCode).
  int Encrypt(std::string_view owner_password, std::string_view user_password, int strength,
              std::int32_t permission_word);
  int SetInformation(int index, std::string_view value);
  std::string GetInformation(int index);
  // 1 written (atomically: the target is replaced only by a complete file); 0 failed.
  int SaveToFile(std::string_view file_name);
  // The selected document written to memory; empty on failure.
  std::string SaveToBytes();

  std::intptr_t SelectedDocument() const;
  int SelectDocument(std::intptr_t handle);
  std::intptr_t NewDocument();
  int RemoveDocument(std::intptr_t handle);

  std::int32_t LastErrorCode() const { return last_error_code_; }
  // The last load returned 2 because the file is protected and its page tree could not be
  // read without a password (its catalog sits in an encrypted object stream).
  bool LastLoadLocked() const { return last_load_locked_; }
  // Why the last load was refused for asking more than a file of its size may; empty when
  // it was not.
  const std::string& LastLoadLimit() const { return last_load_limit_; }
  // The selected document itself, for callers inside the engine and tests.
  TPDFDocument& Document() const { return *selected_; }
  // Random bytes for IVs and identifiers of every document of this facade (tests pin them).
  void SetRandomSource(TTarvelRandomSource* source);

 private:
  std::vector<std::unique_ptr<TPDFDocument>> documents_;
  TPDFDocument* selected_ = nullptr;
  std::int32_t last_error_code_ = 0;
  bool last_load_locked_ = false;
  std::string last_load_limit_;
  TTarvelRandomSource* random_ = nullptr;
};

}  // namespace kelvorn
