/*
 * Tests ReadPasswords, which gathers the user and owner passwords from flags, files, standard
 * input, prompts or the environment. A FakeConsole and EnvironmentOf stand in for the console and
 * the variables. Each password comes back as an entry with an enabled flag and UTF-16 text.
 * from_command_line is true only when a flag supplied one. CheckPasswords then judges the pair
 * and, when it passes, fills TProtectOptions with the password texts.
 */
#include "cli/password_sources.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "engine/run_messages.h"
#include "support/files.h"

namespace kelvorn {
namespace {

// Standard input as a list of lines, at a terminal or not; records the prompts shown.
class FakeConsole final : public TConsole {
 public:
  // Plain and secret reads take from one queue of lines; once it is empty, both return false, as
  // closed input would.
  FakeConsole(bool terminal, std::deque<std::string> lines)
      : terminal_(terminal), lines_(std::move(lines)) {}
  bool InputIsTerminal() override { return terminal_; }
  bool ReadLine(std::string& line) override {
    // Counts reads with echo so a test can prove that a terminal is only ever read through
    // ReadSecret.
    ++plain_reads;
    return Next(line);
  }
  bool ReadSecret(std::string_view prompt, std::string& line) override {
    prompts.emplace_back(prompt);
    return Next(line);
  }
  std::vector<std::string> prompts;
  int plain_reads = 0;

 private:
  bool Next(std::string& line) {
    if (lines_.empty()) {
      return false;
    }
    line = lines_.front();
    lines_.pop_front();
    return true;
  }
  bool terminal_;
  std::deque<std::string> lines_;
};

// The map is captured by copy, so the lambda outlives its argument. A missing name gives nullopt,
// while a name set to "" gives an empty string, a distinction the tests depend on.
TEnvironment EnvironmentOf(const std::map<std::string, std::string>& values) {
  return [values](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

TEST(ReadPasswords, TakesEachPasswordFromItsSource) {
  const testing::ScratchFolder scratch;
  // Only the first line is taken: the carriage return before the newline is dropped, the
  // surrounding spaces are kept, and "ignored" is never read.
  testing::WriteFile(scratch / "user", " from-file \r\nignored");
  testing::WriteFile(scratch / "no-newline", "last");
  struct Case {
    const char* name;
    TCliOptions options;
    std::map<std::string, std::string> environment;
    std::deque<std::string> input;
    bool terminal;
    TPasswordEntry user;
    TPasswordEntry owner;
    bool from_command_line;
  };
  TCliOptions flags;
  flags.user_password_given = true;
  flags.user_password = "caf\xC3\xA9";
  TCliOptions files;
  files.user_password_file = scratch / "user";
  files.owner_password_file = scratch / "no-newline";
  TCliOptions both_stdin;
  both_stdin.user_password_file = "-";
  both_stdin.owner_password_file = "-";
  TCliOptions ask_both;
  ask_both.ask = "both";
  TCliOptions ask_owner;
  ask_owner.ask = "owner";
  const TCliOptions nothing;
  // A given but empty user flag disables the user password, while the owner stays enabled with its
  // own text.
  TCliOptions empty_user;
  empty_user.user_password_given = true;
  empty_user.owner_password_given = true;
  empty_user.owner_password = "restrict";
  // At a terminal each asked password takes two lines, typed then repeated; without a terminal it
  // takes one. With ask_owner, only the owner is typed, and the user still comes from the
  // environment.
  const Case cases[] = {
      {"explicitly empty user password: none",
       empty_user,
       {},
       {},
       false,
       {},
       {true, u"restrict"},
       true},
      {"flag, UTF-8 decoded", flags, {}, {}, false, {true, u"caf\u00E9"}, {}, true},
      {"files: first line, untrimmed here",
       files,
       {},
       {},
       false,
       {true, u" from-file "},
       {true, u"last"},
       false},
      {"standard input: user line first",
       both_stdin,
       {},
       {"one", "two"},
       false,
       {true, u"one"},
       {true, u"two"},
       false},
      {"ask at a terminal: typed twice",
       ask_both,
       {},
       {"u1", "u1", "o1", "o1"},
       true,
       {true, u"u1"},
       {true, u"o1"},
       false},
      {"ask without a terminal: one line each",
       ask_both,
       {},
       {"u1", "o1"},
       false,
       {true, u"u1"},
       {true, u"o1"},
       false},
      {"environment when nothing else",
       nothing,
       {{"KELVORN_USER_PASSWORD", "eu"}, {"KELVORN_OWNER_PASSWORD", "eo"}},
       {},
       false,
       {true, u"eu"},
       {true, u"eo"},
       false},
      {"ask for the owner, user from the environment",
       ask_owner,
       {{"KELVORN_USER_PASSWORD", "eu"}, {"KELVORN_OWNER_PASSWORD", "eo"}},
       {"typed", "typed"},
       true,
       {true, u"eu"},
       {true, u"typed"},
       false},
  };
  for (const Case& c : cases) {
    FakeConsole console(c.terminal, c.input);
    const TPasswordSourcesResult result =
        ReadPasswords(c.options, console, EnvironmentOf(c.environment));
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    EXPECT_EQ(result.user.enabled, c.user.enabled) << c.name;
    EXPECT_EQ(result.user.text, c.user.text) << c.name;
    EXPECT_EQ(result.owner.enabled, c.owner.enabled) << c.name;
    EXPECT_EQ(result.owner.text, c.owner.text) << c.name;
    // Only the two cases with a -u flag expect true; files, standard input, prompts and variables
    // all give false.
    EXPECT_EQ(result.from_command_line, c.from_command_line) << c.name;
  }
}

// Only -u '' means "no open password"; every other source that gives an empty user password
// gives just that, and the shared checks refuse it with the window's message.
TEST(ReadPasswords, AnEmptyUserPasswordIsNoneOnlyOnTheCommandLine) {
  const testing::ScratchFolder scratch;
  testing::WriteFile(scratch / "empty-line", "\nsecond line");
  testing::WriteFile(scratch / "empty-file", "");
  testing::WriteFile(scratch / "carriage-return", "\r\n");
  struct Case {
    const char* name;
    TCliOptions options;
    std::map<std::string, std::string> environment;
    std::deque<std::string> input;
    bool terminal;
    std::string_view message;  // of the checks; empty: they pass with no open password
  };
  // Each case has an owner password, so that "no password at all" cannot be the reason.
  TCliOptions base;
  // Every case keeps the owner flag "restrict", so a refusal can only come from the empty user
  // password.
  base.owner_password_given = true;
  base.owner_password = "restrict";
  TCliOptions flag = base;
  flag.user_password_given = true;
  TCliOptions file_line = base;
  file_line.user_password_file = scratch / "empty-line";
  TCliOptions file_empty = base;
  file_empty.user_password_file = scratch / "empty-file";
  TCliOptions file_cr = base;
  file_cr.user_password_file = scratch / "carriage-return";
  TCliOptions stdin_line = base;
  stdin_line.user_password_file = "-";
  TCliOptions ask = base;
  ask.ask = "user";
  // An empty message means the checks pass with no open password. Only the two -u '' cases expect
  // that, even when the variable is also set.
  const Case cases[] = {
      {"-u ''", flag, {}, {}, false, {}},
      {"-u '' wins over a set variable", flag, {{"KELVORN_USER_PASSWORD", "eu"}}, {}, false, {}},
      {"empty first line of a file", file_line, {}, {}, false, kMessageNoUserPassword},
      {"empty file", file_empty, {}, {}, false, kMessageNoUserPassword},
      {"a line of only a carriage return", file_cr, {}, {}, false, kMessageNoUserPassword},
      {"empty line on standard input", stdin_line, {}, {""}, false, kMessageNoUserPassword},
      {"empty answers at a terminal", ask, {}, {"", ""}, true, kMessageNoUserPassword},
      {"empty line for --ask without a terminal", ask, {}, {""}, false, kMessageNoUserPassword},
      {"empty variable", base, {{"KELVORN_USER_PASSWORD", ""}}, {}, false, kMessageNoUserPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console(c.terminal, c.input);
    const TPasswordSourcesResult result =
        ReadPasswords(c.options, console, EnvironmentOf(c.environment));
    ASSERT_TRUE(result.ok) << result.error;
    // The user entry is disabled exactly when the checks accept having no open password; every
    // other empty source stays enabled with empty text.
    EXPECT_EQ(result.user.enabled, !c.message.empty());
    TProtectOptions protection;
    // When the checks pass, they also fill the protection options: an empty user password and the
    // owner text.
    EXPECT_EQ(CheckPasswords(result.user, result.owner, protection), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(protection.user_password, "");
      EXPECT_EQ(protection.owner_password, "restrict");
    }
  }
}

// The user password comes from the standard input line "open". The owner variable is set but
// empty, so the owner counts as given and empty, and the checks refuse it.
TEST(ReadPasswords, AnEmptyOwnerVariableIsAnEmptyOwnerPassword) {
  TCliOptions options;
  options.user_password_file = "-";
  FakeConsole console(false, {"open"});
  const TPasswordSourcesResult result =
      ReadPasswords(options, console, EnvironmentOf({{"KELVORN_OWNER_PASSWORD", ""}}));
  ASSERT_TRUE(result.ok) << result.error;
  TProtectOptions protection;
  EXPECT_EQ(CheckPasswords(result.user, result.owner, protection), kMessageNoOwnerPassword)
      << "a set but empty variable never weakens the protection to user-only";
}

// Prompts come in a fixed order: user, repeat user, owner, repeat owner.
TEST(ReadPasswords, PromptsNameThePasswordAndRepeat) {
  TCliOptions options;
  options.ask = "both";
  FakeConsole console(true, {"a", "a", "b", "b"});
  ASSERT_TRUE(ReadPasswords(options, console, EnvironmentOf({})).ok);
  EXPECT_EQ(console.prompts, (std::vector<std::string>{
                                 "User (open) password: ", "Repeat user password: ",
                                 "Owner (restrictions) password: ", "Repeat owner password: "}));
  EXPECT_EQ(console.plain_reads, 0) << "a terminal is never read with echo";
}

TEST(ReadPasswords, RefusesWhatCannotBeRead) {
  struct Case {
    const char* name;
    TCliOptions options;
    std::deque<std::string> input;
    bool terminal;
    const char* message;
  };
  TCliOptions two_sources;
  two_sources.owner_password_given = true;
  // Both the owner flag and an owner file at once count as two sources, which is refused before
  // anything is read.
  two_sources.owner_password_file = "-";
  TCliOptions flag_and_ask;
  flag_and_ask.user_password_given = true;
  flag_and_ask.ask = "both";
  TCliOptions missing_file;
  // A path that cannot be read gives an error naming the path in quotes.
  missing_file.user_password_file = "/nonexistent/kelvorn/password";
  TCliOptions ask_user;
  ask_user.ask = "user";
  TCliOptions stdin_owner;
  stdin_owner.owner_password_file = "-";
  TCliOptions latin1_flag;
  latin1_flag.user_password_given = true;
  latin1_flag.user_password = "caf\xE9";
  TCliOptions latin1_owner_flag;
  latin1_owner_flag.owner_password_given = true;
  latin1_owner_flag.owner_password = "caf\xE8";
  // Text that is not valid UTF-8 is refused, not converted. The message differs only in naming the
  // user or the owner password.
  const char* const latin1_user =
      "the user password is not valid UTF-8 text; it is refused rather than changed (check "
      "the terminal's or the file's character set)";
  const Case cases[] = {
      {"Latin-1 flag", latin1_flag, {}, false, latin1_user},
      {"Latin-1 owner flag",
       latin1_owner_flag,
       {},
       false,
       "the owner password is not valid UTF-8 text; it is refused rather than changed (check the "
       "terminal's or the file's character set)"},
      {"Latin-1 line on standard input",
       stdin_owner,
       {"caf\xE9"},
       false,
       "the owner password is not valid UTF-8 text; it is refused rather than changed (check the "
       "terminal's or the file's character set)"},
      {"Latin-1 typed at a terminal", ask_user, {"caf\xE9", "caf\xE9"}, true, latin1_user},
      {"flag and file",
       two_sources,
       {},
       false,
       "the owner password is given in more than one way (use one of -o, --owner-password-file and "
       "--ask)"},
      {"flag and ask",
       flag_and_ask,
       {},
       false,
       "the user password is given in more than one way (use one of -u, --user-password-file and "
       "--ask)"},
      {"missing file",
       missing_file,
       {},
       false,
       "cannot read the user password file '/nonexistent/kelvorn/password'"},
      {"typed differently", ask_user, {"one", "two"}, true, "the two user passwords typed differ"},
      {"terminal closed", ask_user, {"one"}, true, "no user password was typed"},
      {"standard input empty",
       stdin_owner,
       {},
       false,
       "no owner password line could be read from standard input"},
  };
  // Each refusal sets ok to false and must give its exact error text.
  for (const Case& c : cases) {
    FakeConsole console(c.terminal, c.input);
    const TPasswordSourcesResult result = ReadPasswords(c.options, console, EnvironmentOf({}));
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.error, c.message) << c.name;
  }
}

}  // namespace
}  // namespace kelvorn
