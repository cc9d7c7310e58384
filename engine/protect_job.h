// The per-file work that the window and the command-line tool share: which files may be
// listed, how an output is named, and the steps that protect one file. Both front ends call
// these functions, so the same input with the same options gives equivalent files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvorn {

// What the window writes into every protected file.
inline constexpr std::string_view kCreatorText = "Kelvorn PDF Encryption";
inline constexpr std::string_view kProducerText = "Kelvorn(https://www.kelvorn.example)";

// The window's messages, shared with the command-line tool.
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

// Text with every character of code 32 or less removed at both ends.
std::u16string TrimText(std::u16string_view text);

// A password as the bytes PDF readers compare (PDFDocEncoding, which revisions 2 to 4 of
// the Standard security handler use). False when a character has no byte there: a lossy
// conversion would make different passwords equal.
bool PasswordToBytes(std::u16string_view password, std::string& bytes);

enum class TOutputNaming { kAddSuffix, kKeepOriginal };

// The file name part of a path (after the last "/").
std::u16string FileNameOf(std::u16string_view path);

// The output path for input_path: folder + "/" + name, where name is, with a suffix, the
// file name without its last extension + the trimmed suffix + ".pdf", else the file name
// unchanged. The folder text is used as given (a trailing "/" doubles the separator).
std::u16string OutputPathFor(std::u16string_view output_folder, std::u16string_view input_path,
                             TOutputNaming naming, std::u16string_view suffix);

// Whether a file may be listed: it loads, has a page tree and is not already protected.
struct TAdmission {
  bool admitted = false;
  int page_count = 0;
  std::string reason;  // why it was refused
};
TAdmission AdmitFile(std::string_view path_utf8);

struct TProtectOptions {
  std::string user_password;   // bytes
  std::string owner_password;  // bytes
  int strength = 2;            // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit
  std::int32_t permission_word = 0;
};

struct TProtectOutcome {
  bool succeeded = false;
  int page_count = 0;  // of the input, when it loaded
  std::string reason;  // why it failed
};

// Load, set Creator and Producer, encrypt, save (atomically). The output is only written
// when every step before the save succeeded.
TProtectOutcome ProtectFile(std::string_view input_utf8, std::string_view output_utf8,
                            const TProtectOptions& options);

// Opens a protected output with one password: it must be accepted, every object must
// decrypt and parse, and the page count must be expected_pages. Empty when it passes,
// else the reason.
std::string VerifyProtectedBytes(const std::string& bytes, std::string_view password,
                                 int expected_pages);

}  // namespace kelvorn
