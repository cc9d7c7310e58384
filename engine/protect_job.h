// The per-file work that the window and the command-line tool share: which files may be
// listed, how an output is named, and the steps that protect one file. Both front ends call
// these functions, so the same input with the same options gives equivalent files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/tarvel_safe_file.h"
#include "base/tarvel_wide_file_stream.h"

namespace kelvorn {

// What the window writes into every protected file.
inline constexpr std::string_view kCreatorText = "Kelvorn PDF Encryption";
inline constexpr std::string_view kProducerText = "Kelvorn(https://www.kelvorn.example)";

// The window's messages, shared with the command-line tool.
inline constexpr std::string_view kMessageNoFiles = "Please add file(s).";
inline constexpr std::string_view kMessageNoPassword =
    "Please provide password to encrypt pdf file(s).";
inline constexpr std::string_view kMessageNoUserPassword = "No user password provided.";
inline constexpr std::string_view kMessageNoOwnerPassword = "No owner password provided.";
inline constexpr std::string_view kMessageSamePasswords =
    "Do not use same password for user and owner.";
inline constexpr std::string_view kMessageUserPasswordChars =
    "The user password contains characters that PDF passwords cannot hold.";
inline constexpr std::string_view kMessageOwnerPasswordChars =
    "The owner password contains characters that PDF passwords cannot hold.";
inline constexpr std::string_view kMessageNoOutputPath = "Please select output path.";

// A password as the bytes PDF readers compare (PDFDocEncoding, which revisions 2 to 4 of
// the Standard security handler use). False when a character has no byte there: a lossy
// conversion would make different passwords equal.
bool PasswordToBytes(std::u16string_view password, std::string& bytes);

// A password as the window's check box and edit give it: whether it is wanted at all, and
// the text typed (untrimmed).
struct TPasswordEntry {
  bool enabled = false;
  std::u16string text;
};

// The eight permissions as the window's boxes set them. print_high counts only together
// with print: the resolution buttons belong to the print box.
struct TPermissionChoice {
  bool print = false;
  bool print_high = false;
  bool copy = false;
  bool change = false;
  bool annotate = false;
  bool fill_forms = false;
  bool accessibility = false;
  bool assemble = false;
};

// The facade's permission word for the choice, the flags in the window's order.
std::int32_t PermissionWordFor(const TPermissionChoice& choice);

enum class TOutputNaming { kAddSuffix, kKeepOriginal };

// The file name part of a path (after the last "/").
std::u16string FileNameOf(std::u16string_view path);

// The output path for input_path: folder + "/" + name, where name is, with a suffix, the
// file name without its last extension + the trimmed suffix + ".pdf", else the file name
// unchanged. The folder text is used as given (a trailing "/" doubles the separator).
std::u16string OutputPathFor(std::u16string_view output_folder, std::u16string_view input_path,
                             TOutputNaming naming, std::u16string_view suffix);

// The same rule on file-system bytes: names that are not UTF-8 keep their bytes, the suffix
// and ".pdf" are appended to the same bytes.
std::string OutputPathFor(std::string_view output_folder, std::string_view input_path,
                          TOutputNaming naming, std::string_view suffix);

// Why a LoadFromFile result other than 1 refuses the file at path_utf8; the list, the
// run and the command-line tool give the same reasons.
std::string LoadRefusal(int load_result, std::string_view path_utf8, bool locked = false,
                        std::string_view limit = {});
// The same for a LoadFromBytes result of bytes read from a file (which therefore exists).
std::string LoadedBytesRefusal(int load_result, bool locked = false, std::string_view limit = {});
// Why a file could not be read (ReadRegularFile's failure), in the system's words.
std::string ReadRefusal(const TFileRead& read);

// Whether a file may be listed: it loads, has a page tree and is not already protected.
struct TAdmission {
  bool admitted = false;
  int page_count = 0;
  std::string reason;  // why it was refused
};
TAdmission AdmitFile(std::string_view path_utf8);

// Owner passwords already seen to lead to the user password through a given O entry. O does
// not depend on the file (ISO 32000-1, 7.6.3.4, algorithm 3), so a batch with one pair of
// passwords derives it once instead of once per file. Shared by the threads of a run.
class TOwnerCheckMemo {
 public:
  bool Known(const std::string& key) const;
  void Remember(const std::string& key);

 private:
  // A run has one pair of passwords and so one O per key length; more entries come only
  // from outputs that disagree, and those are not worth remembering.
  static constexpr std::size_t kMaxEntries = 16;
  mutable std::mutex mutex_;
  std::vector<std::string> keys_;
};

struct TProtectOptions {
  std::string user_password;                // bytes
  std::string owner_password;               // bytes
  int strength = 2;                         // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit
  std::int32_t permission_word = 0xCD0000;  // nothing granted: EncodePermissions of eight 0s
  // Verification's memo; copies of the options share it.
  std::shared_ptr<TOwnerCheckMemo> owner_checks = std::make_shared<TOwnerCheckMemo>();
};

// The window's password checks, in its order: none wanted, the user password empty, the
// owner password empty, both equal (exact comparison of the trimmed texts), then characters
// that PDFDocEncoding cannot hold. Returns the first failing check's message, or an empty
// view when all pass; then the trimmed passwords are in options as bytes (a password that is
// not wanted stays empty).
std::string_view CheckPasswords(const TPasswordEntry& user, const TPasswordEntry& owner,
                                TProtectOptions& options);

// Warnings of a protected file: true but worth telling the user.
inline constexpr std::string_view kWarningRepaired =
    "the file was damaged (its cross-reference data) and has been repaired";
inline constexpr std::string_view kWarningSigned =
    "the file is signed: its signatures no longer validate once it is protected";
// The output is in place, but its folder could not be synced afterwards (errno error).
std::string FolderSyncWarning(int error);

struct TProtectOutcome {
  bool succeeded = false;
  bool repaired = false;           // the input was damaged and rebuilt to be read
  bool signatures_broken = false;  // the input is signed; protecting changed its bytes
  int page_count = 0;              // of the input, when it loaded
  std::string reason;              // why it failed
  int error = 0;                   // errno behind an output failure (EEXIST: the output exists)
  int folder_sync_error = 0;       // of a written output whose folder could not be synced after
};

// Where and how an output is put in place.
struct TOutputPolicy {
  bool replace = true;  // an existing output (or the file a link there names) is replaced
  bool verify = true;   // the output is checked against its input before it is kept
  // Testing seam: called with the temporary's path after it was written, before it is
  // verified.
  std::function<void(const std::string& temporary)> before_verify;
};

// Load, set Creator and Producer, encrypt, write under a temporary name beside the output
// (a new output no more readable than its input; a replaced one keeps its mode) and verify.
// On success the output waits in staged for its commit; on failure nothing is left behind.
TProtectOutcome StageProtectedFile(std::string_view input, std::string_view output,
                                   const TProtectOptions& options, const TOutputPolicy& policy,
                                   TTarvelSafeFile& staged);

// StageProtectedFile, then the commit with its data synced: after a crash the output name
// holds the complete file or what it held before. Paths are file-system bytes.
TProtectOutcome ProtectFile(std::string_view input, std::string_view output,
                            const TProtectOptions& options, const TOutputPolicy& policy = {});

// Opens the protected file at path again as a reader would, with the user password and,
// when there is one, the owner password (an empty owner password is the user password,
// ISO 32000-1, 7.6.3.4): each must be accepted and give the same file key, every object
// must parse and its strings and streams decrypt, and the page count must be
// expected_pages. Empty when it passes, else the reason.
std::string VerifyProtectedFile(std::string_view path_utf8, const TProtectOptions& options,
                                int expected_pages);

// VerifyProtectedFile's checks on output bytes, and then the output against its input:
// after decryption every object in use in the input must be in the output with an equal
// value (stream data as stored), apart from what the run sets on purpose (Creator and
// Producer of the information dictionary, the trailer's ID and Encrypt, the page marker's
// new object). Empty when it passes, else the reason (naming the object that differs).
std::string VerifyAgainstInput(std::string output_bytes, std::string input_bytes,
                               const TProtectOptions& options, int expected_pages);

// Opens a protected output with one password: it must be accepted, every object must
// decrypt and parse, and the page count must be expected_pages. Empty when it passes,
// else the reason.
std::string VerifyProtectedBytes(const std::string& bytes, std::string_view password,
                                 int expected_pages);

}  // namespace kelvorn
