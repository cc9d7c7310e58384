/*
 * Runs the program on parsed arguments: RunCli parses the command line, then either describes
 * files or protects them. RunInfo reads and prints each input's description and, with --json, a
 * summary. RunProtect checks the passwords, the output folder, the permissions and the suffix,
 * then builds a TBatchJob. Its callbacks feed a TBatchReport and share a stop flag that signals or
 * a lost standard output set. The exit status is 0, 1 for a failed file or input problem, 2 for a
 * usage error, or 128 plus the stop value.
 */
#include "cli/cli_main.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "base/byte_string.h"
#include "base/text_encoding.h"
#include "cli/batch_report.h"
#include "cli/cli_options.h"
#include "cli/info_report.h"
#include "cli/input_files.h"
#include "cli/json_text.h"
#include "cli/permission_names.h"
#include "cli/stop_signal.h"
#include "engine/batch_job.h"
#include "engine/run_messages.h"

namespace kelvorn {
namespace {

constexpr std::string_view kMessageOutputClosed =
    "standard output cannot be written; the run stopped";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(TCliContext& context, std::string_view message) {
  context.err << kProgramName << ": " << message << '\n';
  return kExitUsage;
}

// Any text other than the two RC4 names gives 2, so aes-128 maps there too.
int StrengthOf(const std::string& level) {
  if (level == "rc4-40") {
    return 0;
  }
  if (level == "rc4-128") {
    return 1;
  }
  return 2;
}

// The run continues after problems; a true result only makes the exit status 1 at the end.
bool ReportProblems(TCliContext& context, const TInputList& inputs, bool quiet) {
  for (const std::string& problem : inputs.problems) {
    context.err << kProgramName << ": " << EscapeNonUtf8(problem) << '\n';
  }
  // An empty folder is not a failure; a nightly job under -q stays silent about it.
  if (inputs.files.empty() && inputs.problems.empty() && !quiet) {
    context.err << kProgramName << ": no PDF files found\n";
  }
  return !inputs.problems.empty();
}

int RunInfo(const TCliOptions& options, TCliContext& context) {
  if (options.paths.empty()) {
    return Usage(context, kMessageNoFiles);
  }
  const TInputList inputs = CollectInputFiles(options.paths, options.recursive);
  // Starts true when the inputs had problems; each unreadable file sets it as well.
  bool failed = ReportProblems(context, inputs, options.quiet);
  // Output nobody can read is no description: the run stops at the first write that fails,
  // as a protecting run does.
  const auto output_lost = [&context] {
    // A failed write leaves the stream in a failed state, which the flush before this test makes
    // visible.
    if (context.out) {
      return false;
    }
    context.err << kProgramName << ": " << kMessageOutputClosed << '\n';
    return true;
  };
  std::int64_t read = 0;
  for (const std::string& path : inputs.files) {
    const TDocumentInfo info = ReadDocumentInfo(path);
    read += info.read ? 1 : 0;
    failed = failed || !info.read;
    // Under quiet, only files that could not be read are printed.
    if (options.quiet && info.read) {
      continue;
    }
    context.out << (options.json ? InfoJson(info) + "\n" : InfoText(info)) << std::flush;
    if (output_lost()) {
      return kExitFailed;
    }
  }
  if (options.json) {
    TJsonObject summary;
    summary.Add("files", static_cast<std::int64_t>(inputs.files.size()))
        .Add("read", read)
        .Add("failed", static_cast<std::int64_t>(inputs.files.size()) - read);
    context.out << TJsonObject().Add("summary", summary).Text() << '\n' << std::flush;
    if (output_lost()) {
      return kExitFailed;
    }
  }
  return failed ? kExitFailed : kExitOk;
}

int RunProtect(const TCliOptions& options, TCliContext& context) {
  // The window's checks, in its order.
  if (options.paths.empty()) {
    return Usage(context, kMessageNoFiles);
  }
  const TPasswordSourcesResult passwords =
      ReadPasswords(options, context.console, context.environment);
  if (!passwords.ok) {
    return Usage(context, passwords.error);
  }
  if (passwords.from_command_line) {
    context.err << kProgramName
                << ": warning: a password given on the command line can be seen by other "
                   "users (ps, shell history); prefer --user-password-file, "
                   "--owner-password-file, the environment variables or --ask\n";
  }
  TBatchOptions batch;
  TProtectOptions& protection = batch.protection;
  const std::string_view message = CheckPasswords(passwords.user, passwords.owner, protection);
  if (!message.empty()) {
    return Usage(context, message);
  }
  // An output folder that is only blanks after decoding counts as not given.
  if (!options.output_dir_given || TrimText(DecodeUtf8OrUtf16(options.output_dir)).empty()) {
    return Usage(context, kMessageNoOutputPath);
  }

  // What the window's controls cannot get wrong.
  protection.strength = StrengthOf(options.encryption);
  std::string error;
  // Permission names are checked against the chosen level, so strength must be set first.
  if (!PermissionWordFromNames(options.allow, protection.strength, protection.permission_word,
                               error)) {
    return Usage(context, error);
  }
  // Without an owner password the owner password is the user password (the writer derives
  // O from it), so whoever opens the file may lift its restrictions.
  if (passwords.user.enabled && !passwords.owner.enabled &&
      (protection.permission_word & 0xFF) != 0xFF) {
    context.err << kProgramName
                << ": warning: without an owner password (-o) anyone who can open the files "
                   "can also lift their permission restrictions\n";
  }
  // The suffix is checked only when it is used; with --keep-name it plays no part.
  if (!options.keep_name && options.suffix.find('/') != std::string::npos) {
    return Usage(context, "the suffix cannot contain '/'");
  }

  const TInputList inputs = CollectInputFiles(options.paths, options.recursive);
  const bool input_problems = ReportProblems(context, inputs, options.quiet);

  const std::string folder = OutputFolderText(options.output_dir);
  // A folder that cannot take outputs fails the run (a file-system failure, not a usage
  // error); a dry run finds the same without creating anything.
  const std::string folder_problem = OutputFolderProblem(folder, !options.dry_run);
  if (!folder_problem.empty()) {
    context.err << kProgramName << ": the output folder '" << EscapeNonUtf8(folder)
                << "' cannot be used: " << folder_problem << '\n';
    return kExitFailed;
  }

  batch.output_folder = folder;
  batch.naming = options.keep_name ? TOutputNaming::kKeepOriginal : TOutputNaming::kAddSuffix;
  batch.suffix = options.suffix;
  batch.overwrite = options.overwrite;
  batch.verify = options.verify;
  batch.dry_run = options.dry_run;
  // 0 means no -j was given; a processor count of 0 still gives one job.
  batch.jobs = options.jobs != 0 ? options.jobs : std::max(1u, context.processors);
  batch.before_verify = context.before_verify;
  const TBatchJob job(inputs.files, std::move(batch));
  const std::vector<TFileTask>& tasks = job.Tasks();

  TReportStyle style;
  style.json = options.json;
  style.quiet = options.quiet;
  style.dry_run = options.dry_run;
  // An explicit --progress or --no-progress wins; otherwise the bar shows on a terminal unless
  // quiet is set.
  style.progress =
      options.progress_given ? options.progress : context.err_is_terminal && !options.quiet;
  TBatchReport report(context.out, context.err, style, tasks.size(), job.TotalBytes());
  std::atomic<int> own_stop{0};
  // Without a flag from the caller, only check_output can set own_stop.
  std::atomic<int>& stop = context.stop != nullptr ? *context.stop : own_stop;
  if (context.catch_stop_signals) {
    context.catch_stop_signals();
  }
  // A report that cannot be written stops the run as a signal would: nobody would learn
  // what became of the files.
  const auto check_output = [&] {
    if (!context.out) {
      int expected = 0;
      // Replaces only zero, so a signal that stopped the run first keeps its value.
      stop.compare_exchange_strong(expected, TStopSignal::kOutputClosed);
    }
  };
  TBatchJob::TCallbacks callbacks;
  // Progress advances by the input size of each finished file.
  callbacks.finished = [&](std::size_t index) { report.Finished(tasks[index].size); };
  callbacks.result = [&](std::size_t index, const TFileResult& result) {
    report.Result(tasks[index], result);
    // Checked after every result, so a closed output keeps further files from starting.
    check_output();
  };
  callbacks.cancelled = [&stop] { return stop.load(std::memory_order_relaxed) != 0; };
  job.Run(callbacks);
  // Comes after Run so that every result is counted; a nonzero stop makes it report an interrupted
  // run.
  report.Summary(stop.load() != 0);
  // The summary's own write can also fail, and that turns the run into a failure.
  check_output();
  const int stopped = stop.load();
  // Checked before the signal case, so a closed output gives 1 rather than 128 plus its value.
  if (stopped == TStopSignal::kOutputClosed) {
    context.err << kProgramName << ": " << kMessageOutputClosed << '\n';
    return kExitFailed;
  }
  if (stopped > 0) {
    // Shell convention: a run stopped by signal n exits with 128 + n, so 2 gives 130.
    return 128 + stopped;
  }
  return report.Failed() > 0 || input_problems ? kExitFailed : kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, TCliContext& context) {
  TCliOptions options;
  const int parsed = ParseCommandLine(args, options, context.out, context.err);
  // ParseCommandLine gives -1 to go on; otherwise it gives the status to exit with after help,
  // version or a usage error.
  if (parsed >= 0) {
    return parsed;
  }
  return options.info ? RunInfo(options, context) : RunProtect(options, context);
}

}  // namespace kelvorn
