#include "cli/cli_main.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "base/byte_string.h"
#include "base/text_encoding.h"
#include "cli/batch_report.h"
#include "cli/batch_runner.h"
#include "cli/cli_options.h"
#include "cli/info_report.h"
#include "cli/input_files.h"
#include "cli/json_text.h"
#include "cli/permission_names.h"
#include "cli/stop_signal.h"
#include "filters/decode_budget.h"

namespace kelvorn {
namespace {

// The machine's physical memory; 4 GiB when the system does not say.
std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) {
    return std::uint64_t{4} << 30;
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

constexpr std::string_view kMessageOutputClosed =
    "standard output cannot be written; the run stopped";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(TCliContext& context, std::string_view message) {
  context.err << kProgramName << ": " << message << '\n';
  return kExitUsage;
}

int StrengthOf(const std::string& level) {
  if (level == "rc4-40") return 0;
  if (level == "rc4-128") return 1;
  return 2;
}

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
  bool failed = ReportProblems(context, inputs, options.quiet);
  // Output nobody can read is no description: the run stops at the first write that fails,
  // as a protecting run does.
  const auto output_lost = [&context] {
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
  TRunSettings settings;
  const std::string_view message =
      CheckPasswords(passwords.user, passwords.owner, settings.protection);
  if (!message.empty()) {
    return Usage(context, message);
  }
  if (!options.output_dir_given || TrimText(DecodeUtf8OrUtf16(options.output_dir)).empty()) {
    return Usage(context, kMessageNoOutputPath);
  }

  // What the window's controls cannot get wrong.
  settings.protection.strength = StrengthOf(options.encryption);
  std::string error;
  if (!PermissionWordFromNames(options.allow, settings.protection.strength,
                               settings.protection.permission_word, error)) {
    return Usage(context, error);
  }
  // Without an owner password the owner password is the user password (the writer derives
  // O from it), so whoever opens the file may lift its restrictions.
  if (passwords.user.enabled && !passwords.owner.enabled &&
      (settings.protection.permission_word & 0xFF) != 0xFF) {
    context.err << kProgramName
                << ": warning: without an owner password (-o) anyone who can open the files "
                   "can also lift their permission restrictions\n";
  }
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

  TNamingPlan plan;
  plan.output_dir = folder;
  plan.naming = options.keep_name ? TOutputNaming::kKeepOriginal : TOutputNaming::kAddSuffix;
  plan.suffix = options.suffix;
  plan.overwrite = options.overwrite;
  const std::vector<TFileTask> tasks = PlanTasks(inputs.files, plan);

  settings.overwrite = options.overwrite;
  settings.verify = options.verify;
  settings.before_verify = context.before_verify;

  TReportStyle style;
  style.json = options.json;
  style.quiet = options.quiet;
  style.dry_run = options.dry_run;
  style.progress =
      options.progress_given ? options.progress : context.err_is_terminal && !options.quiet;
  std::int64_t total_bytes = 0;
  for (const TFileTask& task : tasks) {
    total_bytes += task.size;
  }
  TBatchReport report(context.out, context.err, style, tasks.size(), total_bytes);
  const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, context.processors);
  std::atomic<int> own_stop{0};
  std::atomic<int>& stop = context.stop != nullptr ? *context.stop : own_stop;
  if (context.catch_stop_signals) {
    context.catch_stop_signals();
  }
  // A report that cannot be written stops the run as a signal would: nobody would learn
  // what became of the files.
  const auto check_output = [&] {
    if (!context.out) {
      int expected = 0;
      stop.compare_exchange_strong(expected, TStopSignal::kOutputClosed);
    }
  };
  TBatchRunner::TControl control;
  control.stop = &stop;
  if (!options.dry_run) {
    control.commit = [](std::span<const std::size_t> indices, std::vector<TFileResult>& results) {
      CommitTasks(indices, results);
    };
  }
  control.bytes_of = [&](std::size_t index) { return tasks[index].size; };
  // Files in work at once may need half the machine's memory together, each by the engine's
  // bound for its size.
  control.memory_cost = [&](std::size_t index) {
    return TDecodeBudget::PeakMemoryFor(
        static_cast<std::uint64_t>(std::max<std::int64_t>(tasks[index].size, 0)));
  };
  control.memory_total = PhysicalMemoryBytes() / 2;
  TBatchRunner::Run(
      tasks.size(), jobs,
      [&](std::size_t index) {
        return options.dry_run ? CheckTask(tasks[index])
                               : ProtectTask(tasks[index], settings, index);
      },
      [&](std::size_t index) { report.Finished(tasks[index].size); },
      [&](std::size_t index, const TFileResult& result) {
        report.Result(tasks[index], result);
        check_output();
      },
      control);
  report.Summary(stop.load() != 0);
  check_output();
  const int stopped = stop.load();
  if (stopped == TStopSignal::kOutputClosed) {
    context.err << kProgramName << ": " << kMessageOutputClosed << '\n';
  }
  if (stopped == TStopSignal::kOutputClosed) {
    return kExitFailed;
  }
  if (stopped > 0) {
    return 128 + stopped;
  }
  return report.Failed() > 0 || input_problems ? kExitFailed : kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, TCliContext& context) {
  TCliOptions options;
  const int parsed = ParseCommandLine(args, options, context.out, context.err);
  if (parsed >= 0) {
    return parsed;
  }
  return options.info ? RunInfo(options, context) : RunProtect(options, context);
}

}  // namespace kelvorn
