/*
 * Turns one input file into a protected, verified output. LoadInput reads the bytes into a fresh
 * TTarvel facade. AdmitFile stops there to report the page count, while StageProtectedFile goes on
 * to set Creator and Producer, encrypt, save, write a TTarvelSafeFile temporary and compare it
 * with the input. ProtectFile then commits the staged temporary. Every refusal or failure becomes
 * a TReason, and exceptions are labelled by the stage reached.
 */
#include "engine/protect_job.h"

#include <cerrno>
#include <new>
#include <utility>

#include "base/text_encoding.h"
#include "engine/output_check.h"
#include "engine/tarvel.h"
#include "pdf/pdf_document.h"

namespace kelvorn {

// Precedence: a limit text wins over a locked file, which wins over the load code; code 2 means no
// page tree and any other code means not a PDF.
TReason LoadedBytesRefusal(int load_result, bool locked, std::string_view limit) {
  if (!limit.empty()) {
    return Reason(TReasonKind::kOverLimit, limit);
  }
  if (locked) {
    return Reason(TReasonKind::kAlreadyProtected);
  }
  return Reason(load_result == 2 ? TReasonKind::kNoPageTree : TReasonKind::kNotPdf);
}

TReason LoadRefusal(int load_result, std::string_view path_utf8, bool locked,
                    std::string_view limit) {
  // The file is reported missing only when the load code is 0 with no limit or lock and the
  // decoded path is really absent; otherwise the bytes-based mapping decides.
  if (load_result == 0 && limit.empty() && !locked &&
      !FileExistsWide(DecodeUtf8OrUtf16(path_utf8))) {
    return Reason(TReasonKind::kInputMissing);
  }
  return LoadedBytesRefusal(load_result, locked, limit);
}

TReason ReadRefusal(const TFileRead& read) {
  // ENOENT gets its own kind; every other failure becomes kInputUnreadable with the read's own
  // text.
  if (read.error == ENOENT) {
    return Reason(TReasonKind::kInputMissing);
  }
  return Reason(TReasonKind::kInputUnreadable, read.Text());
}

namespace {

// Reads the input at its file-system path (bytes) and loads it into a fresh facade.
// No reason when it loaded and is not protected, else why the file is refused.
// Inputs up to this size are kept for verification (a copy costs less than reading them
// again); larger ones are read again, so that two copies never sit in memory.
constexpr std::size_t kKeptInputBytes = std::size_t{16} << 20;

TReason LoadInput(TTarvel& facade, std::string_view path, std::uint32_t* mode,
                  std::string* kept = nullptr) {
  std::string bytes;
  const TFileRead read = ReadRegularFile(path, bytes);
  if (!read.ok()) {
    return ReadRefusal(read);
  }
  // Files over 16 MiB are not copied, so kept stays empty and the caller must read the input again
  // to verify.
  if (kept != nullptr && bytes.size() <= kKeptInputBytes) {
    *kept = bytes;
  }
  if (mode != nullptr) {
    *mode = read.mode;
  }
  // bytes is moved into the facade, which is why the copy for kept is taken before this call.
  const int loaded = facade.LoadFromBytes(std::move(bytes), path);
  if (loaded != 1) {
    return LoadedBytesRefusal(loaded, facade.LastLoadLocked(), facade.LastLoadLimit());
  }
  // A file that loads but reports any nonzero encryption status is refused rather than protected
  // again.
  if (facade.EncryptionStatus() != 0) {
    return Reason(TReasonKind::kAlreadyProtected);
  }
  return {};
}

}  // namespace

TAdmission AdmitFile(std::string_view path_utf8) {
  TAdmission admission;
  try {
    TTarvel facade;
    admission.reason = LoadInput(facade, path_utf8, nullptr);
    if (!admission.reason.empty()) {
      return admission;
    }
    admission.page_count = facade.PageCount();
    admission.admitted = true;
  } catch (const std::bad_alloc&) {
    admission.reason = Reason(TReasonKind::kOutOfMemory, "while reading the file");
  } catch (const std::exception& error) {
    admission.reason = Reason(TReasonKind::kError, error.what());
  }
  return admission;
}

TProtectOutcome StageProtectedFile(std::string_view input, std::string_view output,
                                   const TProtectOptions& options, const TOutputPolicy& policy,
                                   TTarvelSafeFile& staged) {
  TProtectOutcome outcome;
  staged.Abandon();
  const char* stage = "while reading the file";
  try {
    std::string bytes;
    std::string input_bytes;  // the input as read, when it is small enough to keep
    std::uint32_t input_mode = 0644;
    {
      TTarvel facade;
      outcome.reason = LoadInput(facade, input, &input_mode, &input_bytes);
      if (!outcome.reason.empty()) {
        return outcome;
      }
      outcome.page_count = facade.PageCount();
      facade.SetInformation(5, kCreatorText);
      facade.SetInformation(6, kProducerText);
      stage = "while protecting the file";
      if (facade.Encrypt(options.owner_password, options.user_password, options.strength,
                         options.permission_word) != 1) {
        outcome.reason =
            Reason(TReasonKind::kProtectionFailed, std::to_string(facade.LastErrorCode()));
        return outcome;
      }
      stage = "while writing the output";
      bytes = facade.SaveToBytes();
      // An empty save means failure: the document's limit reason is preferred, else a generic
      // write failure naming the output.
      if (bytes.empty()) {
        const std::string& limit = facade.Document().LimitReason();
        outcome.reason = !limit.empty() ? Reason(TReasonKind::kOverLimit, limit)
                                        : Reason(TReasonKind::kOutputNotWritten,
                                                 "the document could not be written", output);
        return outcome;
      }
      // Objects found away from their entries are only met while saving: asked after it.
      outcome.repaired = facade.Document().Repaired();
      outcome.signatures_broken = facade.Document().Signed();
    }
    // The temporary takes the input's mode (0644 until the read sets it) and policy.replace; on a
    // failed open or write, the errno is kept and the temporary removed.
    if (!staged.Open(output, static_cast<mode_t>(input_mode), policy.replace) ||
        !staged.Write(bytes)) {
      outcome.error = staged.Error();
      outcome.reason = Reason(TReasonKind::kOutputNotWritten, staged.ErrorText(), output);
      staged.Abandon();
      return outcome;
    }
    if (policy.verify) {
      stage = "while verifying the output";
      // The seam may alter the temporary, so the bytes are read back from disk; a failed re-read
      // leaves bytes empty for verification.
      if (policy.before_verify) {
        policy.before_verify(staged.TemporaryPath());
        const TFileRead reread = ReadRegularFile(staged.TemporaryPath(), bytes);
        if (!reread.ok()) {
          bytes.clear();
        }
      }
      // The input as it was read (or read again): the output must hold every one of its
      // objects.
      TFileRead read;
      // input_bytes is empty here when the input was too large to keep.
      if (input_bytes.empty()) {
        read = ReadRegularFile(input, input_bytes);
      }
      if (!read.ok() || input_bytes.empty()) {
        staged.Abandon();
        outcome.reason = Reason(TReasonKind::kVerificationFailed,
                                "the input cannot be read again: " + read.Text());
        return outcome;
      }
      const std::string problem =
          VerifyAgainstInput(std::move(bytes), std::move(input_bytes), options, outcome.page_count);
      if (!problem.empty()) {
        staged.Abandon();
        outcome.reason = Reason(TReasonKind::kVerificationFailed, problem);
        return outcome;
      }
    }
    outcome.succeeded = true;
  } catch (const std::bad_alloc&) {
    staged.Abandon();
    outcome.reason = Reason(TReasonKind::kOutOfMemory, stage);
  } catch (const std::exception& error) {
    staged.Abandon();
    outcome.reason = Reason(TReasonKind::kError, error.what());
  }
  return outcome;
}

TProtectOutcome ProtectFile(std::string_view input, std::string_view output,
                            const TProtectOptions& options, const TOutputPolicy& policy) {
  TTarvelSafeFile staged;
  TProtectOutcome outcome = StageProtectedFile(input, output, options, policy, staged);
  // A failed commit turns success into kOutputNotWritten with the staged file's errno.
  if (outcome.succeeded && !staged.Commit(true)) {
    outcome.succeeded = false;
    outcome.error = staged.Error();
    outcome.reason = Reason(TReasonKind::kOutputNotWritten, staged.ErrorText(), output);
  }
  // The folder sync error is reported only for committed outputs, as a warning rather than a
  // failure.
  outcome.folder_sync_error = outcome.succeeded ? staged.FolderSyncError() : 0;
  return outcome;
}

}  // namespace kelvorn
