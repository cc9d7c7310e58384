// The steps that protect one file, shared by every run of the window and the command-line
// tool (through TBatchJob) and by the window's list: which files may be listed, and load, set
// Creator and Producer, encrypt, write under a temporary name, verify and put in place.
// Refusals and failures come back as reasons of the run's catalogue.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/tarvel_safe_file.h"
#include "base/tarvel_wide_file_stream.h"
#include "engine/protect_options.h"
#include "engine/run_messages.h"

namespace kelvorn {

// What the run writes into every protected file.
inline constexpr std::string_view kCreatorText = "Kelvorn PDF Encryption";
inline constexpr std::string_view kProducerText = "Kelvorn(https://www.kelvorn.example)";

// Why a LoadFromFile result other than 1 refuses the file at path_utf8.
TReason LoadRefusal(int load_result, std::string_view path_utf8, bool locked = false,
                    std::string_view limit = {});
// The same for a LoadFromBytes result of bytes read from a file (which therefore exists).
TReason LoadedBytesRefusal(int load_result, bool locked = false, std::string_view limit = {});
// Why a file could not be read (ReadRegularFile's failure).
TReason ReadRefusal(const TFileRead& read);

// Whether a file may be listed: it loads, has a page tree and is not already protected.
struct TAdmission {
  bool admitted = false;
  int page_count = 0;
  TReason reason;  // why it was refused
};
TAdmission AdmitFile(std::string_view path_utf8);

struct TProtectOutcome {
  bool succeeded = false;
  bool repaired = false;           // the input was damaged and rebuilt to be read
  bool signatures_broken = false;  // the input is signed; protecting changed its bytes
  int page_count = 0;              // of the input, when it loaded
  TReason reason;                  // why it failed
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

}  // namespace kelvorn
