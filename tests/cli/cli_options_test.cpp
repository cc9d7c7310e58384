/*
 * Tests ParseCommandLine on its own: it fills a TCliOptions from an argument list and writes any
 * text to the two given streams. Its return value sorts the outcome: -1 when the options were
 * parsed, 0 after help or version was printed, and 2 for a usage error. A usage error goes to
 * standard error, quotes the offending piece and points at --help. Parse captures the code, the
 * options and both streams, so each test can check them together.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelvorn {
namespace {

struct Parsed {
  int code;
  TCliOptions options;
  std::string out;
  std::string err;
};

Parsed Parse(const std::vector<std::string>& args) {
  Parsed parsed;
  std::ostringstream out;
  std::ostringstream err;
  parsed.code = ParseCommandLine(args, parsed.options, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// With only a path given, every default shows. That includes jobs left at 0, a value -j itself
// cannot set, because -j 0 is a usage error in the cases below.
TEST(ParseCommandLine, Defaults) {
  const Parsed p = Parse({"a.pdf"});
  ASSERT_EQ(p.code, -1) << p.err;
  EXPECT_EQ(p.options.paths, std::vector<std::string>{"a.pdf"});
  EXPECT_EQ(p.options.encryption, "aes-128");
  EXPECT_EQ(p.options.suffix, "_Secure");
  EXPECT_TRUE(p.options.verify);
  // The _given flags tell an option that was left out from one given with an empty or false value.
  EXPECT_FALSE(p.options.user_password_given);
  EXPECT_FALSE(p.options.output_dir_given);
  EXPECT_FALSE(p.options.progress_given);
  EXPECT_EQ(p.options.jobs, 0u);
}

TEST(ParseCommandLine, TakesEveryOption) {
  // Every option at once, with short and long forms mixed and the paths placed last.
  const Parsed p = Parse({"-u",
                          "",
                          "-o",
                          "own",
                          "-e",
                          "rc4-40",
                          "-a",
                          "print,copy",
                          "--allow",
                          "change",
                          "-d",
                          "out",
                          "--keep-name",
                          "--overwrite",
                          "--no-verify",
                          "-j",
                          "3",
                          "--dry-run",
                          "--no-progress",
                          "--json",
                          "-q",
                          "-r",
                          "x.pdf",
                          "dir"});
  ASSERT_EQ(p.code, -1) << p.err;
  const TCliOptions& o = p.options;
  EXPECT_TRUE(o.user_password_given) << "an empty -u is still given";
  EXPECT_EQ(o.user_password, "");
  EXPECT_TRUE(o.owner_password_given);
  EXPECT_EQ(o.owner_password, "own");
  EXPECT_EQ(o.encryption, "rc4-40");
  // -a takes a comma list and --allow adds to it, so print,copy followed by change gives three
  // entries in that order.
  EXPECT_EQ(o.allow, (std::vector<std::string>{"print", "copy", "change"}));
  EXPECT_TRUE(o.output_dir_given);
  EXPECT_EQ(o.output_dir, "out");
  EXPECT_TRUE(o.keep_name);
  EXPECT_TRUE(o.overwrite);
  EXPECT_FALSE(o.verify);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_TRUE(o.dry_run);
  // --no-progress is recorded as given with progress off, which differs from a run where the bar
  // is not mentioned at all.
  EXPECT_TRUE(o.progress_given);
  EXPECT_FALSE(o.progress);
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.recursive);
  EXPECT_EQ(o.paths, (std::vector<std::string>{"x.pdf", "dir"}));
}

TEST(ParseCommandLine, HelpAndVersionExitWithZero) {
  const Parsed help = Parse({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("default: aes-128, the strongest level there is"), std::string::npos);
  EXPECT_EQ(help.out, HelpText());
  // The printed help must equal HelpText() byte for byte.
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "kelvorn-encrypt 1.3\n");
}

TEST(ParseCommandLine, UsageErrorsExitWithTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message_part;
  };
  // message_part is the piece the error must quote: the unknown option or value, the option whose
  // value is missing or bad, or the wording of a conflict.
  const Case cases[] = {
      {"unknown option", {"--frobnicate", "a.pdf"}, "--frobnicate"},
      {"unknown level", {"-e", "rc4-56", "a.pdf"}, "rc4-56"},
      {"ask for nobody", {"--ask", "admin", "a.pdf"}, "admin"},
      {"jobs zero", {"-j", "0", "a.pdf"}, "--jobs"},
      {"jobs not a number", {"-j", "many", "a.pdf"}, "many"},
      {"missing value", {"a.pdf", "-d"}, "-d"},
      {"keep-name and suffix", {"--keep-name", "--suffix", "x", "a.pdf"}, "exclude each other"},
      {"info with a password", {"--info", "-u", "x", "a.pdf"}, "--user-password cannot be used"},
      {"info with dry run", {"--info", "--dry-run", "a.pdf"}, "--dry-run cannot be used"},
  };
  // Every usage error exits with 2, mentions --help on standard error and prints nothing on
  // standard output.
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, 2) << c.name;
    EXPECT_NE(p.err.find(c.message_part), std::string::npos) << c.name << ": " << p.err;
    EXPECT_NE(p.err.find("--help"), std::string::npos) << c.name;
    EXPECT_EQ(p.out, "") << c.name;
  }
}

}  // namespace
}  // namespace kelvorn
