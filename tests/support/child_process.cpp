/*
 * Runs external programs for tests in two ways. RunProcess spawns a child whose standard streams
 * are files in a scratch folder, waits for it and reads the files back. TerminalSession forks the
 * program onto a pseudo-terminal, where a test waits for prompts with WaitFor, answers with Type
 * and ends with Finish, whose reaping keeps the destructor from killing the child. Both build argv
 * and the environment as ExecStrings before the child starts.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/files.h"

extern char** environ;

namespace kelvorn::testing {

namespace {

// Strings as the null-ended array of char* that exec takes; the strings are owned here.
class ExecStrings {
 public:
  // The pointers aim into strings_, which is not changed after this loop; copying is deleted
  // because a copy's pointers would still aim at the source.
  explicit ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    pointers_.reserve(strings_.size() + 1);
    for (std::string& text : strings_) {
      pointers_.push_back(text.data());
    }
    pointers_.push_back(nullptr);
  }
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;

  char* const* Data() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// This process's environment without the variables removed or set, then those set. Made
// before the child starts, so the child only calls exec.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& set,
                                          const std::vector<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An entry without '=' makes find return npos, so the whole entry counts as its name.
    const std::string name(text.substr(0, text.find('=')));
    // Skipping names that are also set keeps one entry per name, with the caller's value added
    // below.
    if (set.count(name) != 0 || std::find(unset.begin(), unset.end(), name) != unset.end()) {
      continue;
    }
    environment.emplace_back(text);
  }
  for (const auto& [name, value] : set) {
    environment.push_back(name + "=" + value);
  }
  return environment;
}

int WaitForExit(pid_t child) {
  int status = 0;
  // An interrupted wait is retried; any other error, or an end by signal, gives -1.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  if (argv.empty()) {
    result.exit_code = 127;
    return result;
  }
  // Standard input and output go through files of a scratch folder: no pipe can fill up
  // while the test waits for the program.
  const ScratchFolder scratch;
  const std::string in_path = scratch / "stdin";
  const std::string out_path = scratch / "stdout";
  const std::string err_path = scratch / "stderr";
  if (!WriteFile(in_path, options.input)) {
    // A failed input write returns the default exit_code of -1 and no output.
    return result;
  }
  const ExecStrings args(argv);
  const ExecStrings environment(ChildEnvironment(options.environment, options.unset_environment));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // File actions run in order, so descriptor 1 is already the output file when it is duplicated
  // onto 2.
  if (options.merge_error) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  pid_t child = -1;
  const int spawned =
      posix_spawnp(&child, args.Data()[0], &actions, nullptr, args.Data(), environment.Data());
  posix_spawn_file_actions_destroy(&actions);
  // A nonzero return means the child could not be started, reported as 127.
  if (spawned != 0) {
    result.exit_code = 127;
    return result;
  }
  // The files are read after the child has exited and before scratch removes them on return.
  result.exit_code = WaitForExit(child);
  result.out = ReadFile(out_path);
  if (!options.merge_error) {
    result.err = ReadFile(err_path);
  }
  return result;
}

bool HaveProgram(const std::string& name) { return RunProcess({name, "--version"}).exit_code == 0; }

std::optional<std::string> ProtectedByQpdf(std::string_view pdf, const std::string& user,
                                           const std::string& owner,
                                           const std::vector<std::string>& options) {
  const ScratchFolder scratch;
  const std::string plain = scratch / "plain.pdf";
  const std::string locked = scratch / "locked.pdf";
  if (!WriteFile(plain, pdf)) {
    return std::nullopt;
  }
  std::vector<std::string> argv = {"qpdf"};
  argv.insert(argv.end(), options.begin(), options.end());
  // After the caller's options come --encrypt, both passwords, key length 128, AES, then -- ahead
  // of the two file names.
  for (const std::string& arg : {std::string("--encrypt"), user, owner, std::string("128"),
                                 std::string("--use-aes=y"), std::string("--"), plain, locked}) {
    argv.push_back(arg);
  }
  if (RunProcess(argv).exit_code != 0) {
    return std::nullopt;
  }
  std::string bytes = ReadFile(locked);
  // An empty output counts as failure even with exit code 0.
  if (bytes.empty()) {
    return std::nullopt;
  }
  return bytes;
}

TerminalSession::TerminalSession(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& unset_environment) {
  if (argv.empty()) {
    return;
  }
  const ExecStrings args(argv);
  const ExecStrings environment(ChildEnvironment({}, unset_environment));
  child_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (child_ == 0) {
    // execve uses argv[0] as a path with no PATH search; if it returns, _exit(127) ends the child
    // without the parent's exit handlers.
    execve(args.Data()[0], args.Data(), environment.Data());
    _exit(127);
  }
}

TerminalSession::~TerminalSession() {
  if (master_ >= 0) {
    close(master_);
  }
  // A child not reaped by Finish is killed and reaped here so it does not outlive the session.
  if (child_ > 0 && !waited_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
}

bool TerminalSession::WaitFor(const std::string& text) {
  for (int rounds = 0; rounds < 600; ++rounds) {
    // Searching from consumed_ stops text matched by an earlier call from matching again.
    const std::size_t found = screen_.find(text, consumed_);
    if (found != std::string::npos) {
      consumed_ = found + text.size();
      return true;
    }
    if (!ReadSome()) {
      return false;
    }
  }
  return false;
}

bool TerminalSession::Type(const std::string& line) {
  const std::string bytes = line + "\n";
  // One write; a partial write returns false and is not retried.
  return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

int TerminalSession::Finish() {
  // ReadSome returns true when poll sees nothing, so this loop ends only when read reports the
  // terminal closed.
  while (ReadSome()) {
  }
  waited_ = true;
  return WaitForExit(child_);
}

bool TerminalSession::ReadSome() {
  pollfd fd{master_, POLLIN, 0};
  // Waits up to 100 ms; a timeout or poll error counts as no data, so WaitFor's 600 rounds bound a
  // silent program to about a minute.
  if (poll(&fd, 1, 100) <= 0) {
    return true;  // nothing yet
  }
  char buffer[512];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) {
    return false;  // EIO: the program closed the terminal
  }
  screen_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace kelvorn::testing
