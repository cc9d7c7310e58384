// What the program says about a run, in one place: the window's messages and row statuses
// (the command-line tool says the same), the warnings about a protected file, and the
// reasons a file is refused or fails, each of a kind callers can tell apart.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn {

// The checks before a run, in the order they are made.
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

// The end of a window's run.
inline constexpr std::string_view kMessageCompleted = "PDF encryption completed.";

// A file's status: in work, then protected or not.
inline constexpr std::string_view kStatusEncrypting = "Encrypting...";
inline constexpr std::string_view kStatusSucceeded = "Succeed!";
inline constexpr std::string_view kStatusFailed = "Failed!";

// Warnings of a protected file: true but worth telling the user.
inline constexpr std::string_view kWarningRepaired =
    "the file was damaged (its cross-reference data) and has been repaired";
inline constexpr std::string_view kWarningSigned =
    "the file is signed: its signatures no longer validate once it is protected";
// The output is in place, but its folder could not be synced afterwards (errno error).
std::string FolderSyncWarning(int error);

// Why a file is refused or fails.
enum class TReasonKind {
  kNone,
  // The plan refuses the output before any work.
  kOutputExists,          // without overwrite
  kOutputIsInput,         // without overwrite
  kOutputTaken,           // an earlier file of the run is written to the same output
  kOutputIsAnotherInput,  // the output would replace another input of the run
  // The input cannot be protected.
  kInputMissing,
  kInputUnreadable,  // detail: the system's reason
  kNotPdf,
  kNoPageTree,
  kAlreadyProtected,
  kOverLimit,  // detail: what the file asks for beyond the engine's bounds
  // A step failed.
  kProtectionFailed,    // detail: the facade's LastErrorCode
  kOutputNotWritten,    // detail: the system's reason, for the output named
  kVerificationFailed,  // detail: what the check found
  kOutOfMemory,         // detail: the step ("while reading the file")
  kError,               // detail: the text of an unexpected error
};

// A reason of a kind, in the system's words.
struct TReason {
  TReasonKind kind = TReasonKind::kNone;
  std::string text;

  bool empty() const { return kind == TReasonKind::kNone; }
};

// The reason of the kind with its detail (and, for kOutputNotWritten, the output's path).
TReason Reason(TReasonKind kind, std::string_view detail = {}, std::string_view output = {});

}  // namespace kelvorn
