/*
 * Builds the user-facing text for reasons and the folder-sync warning: Reason picks a fixed
 * sentence for each kind and splices in the detail or the output path where the kind takes one.
 */
#include "engine/run_messages.h"

#include <cstring>
#include <utility>

namespace kelvorn {

std::string FolderSyncWarning(int error) {
  // strerror turns the errno into its system text, which is placed inside the parentheses.
  return "the output is in place, but its folder could not be synced (" +
         std::string(std::strerror(error)) + "): a system crash soon could lose its new name";
}

TReason Reason(TReasonKind kind, std::string_view detail, std::string_view output) {
  const std::string more(detail);
  std::string text;
  switch (kind) {
    // kNone yields empty text, and TReason::empty checks the kind alone.
    case TReasonKind::kNone:
      break;
    case TReasonKind::kOutputExists:
      text = "the output file already exists (use --overwrite to replace it)";
      break;
    case TReasonKind::kOutputIsInput:
      text = "the output would replace the input (use --overwrite to allow it)";
      break;
    case TReasonKind::kOutputTaken:
      text = "an earlier file of this run is written to the same output";
      break;
    case TReasonKind::kOutputIsAnotherInput:
      text = "the output would replace another input of this run";
      break;
    case TReasonKind::kInputMissing:
      text = "the file does not exist";
      break;
    case TReasonKind::kInputUnreadable:
      text = "the file cannot be read: " + more;
      break;
    case TReasonKind::kNotPdf:
      text = "the file is not a PDF file this program can read";
      break;
    case TReasonKind::kNoPageTree:
      text = "the file has no usable page tree";
      break;
    case TReasonKind::kAlreadyProtected:
      text = "the file is already protected";
      break;
    // These two kinds carry their whole message in detail, with no fixed wording.
    case TReasonKind::kOverLimit:
    case TReasonKind::kError:
      text = more;
      break;
    case TReasonKind::kProtectionFailed:
      text = "protection failed (code " + more + ")";
      break;
    case TReasonKind::kOutputNotWritten:
      // Only this kind uses output; every other kind ignores it.
      text = "the output '" + std::string(output) + "' could not be written: " + more;
      break;
    case TReasonKind::kVerificationFailed:
      text = "verification failed (" + more + ")";
      break;
    case TReasonKind::kOutOfMemory:
      // The detail is the stage, giving for instance "out of memory while reading the file".
      text = "out of memory " + more;
      break;
  }
  return {kind, std::move(text)};
}

}  // namespace kelvorn
