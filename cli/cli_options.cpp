/*
 * Defines the command line with CLI11 and fills TCliOptions from the arguments. MakeApp registers
 * each option, bound to a field of the given options and placed in a group, with a formatter that
 * shapes the help text. HelpText renders that help. ParseCommandLine parses, handles help, version
 * and usage errors, then applies checks CLI11 does not express: naming options that exclude each
 * other, options --info refuses, and which options were given explicitly. The app writes into the
 * options object while parsing, so that object must outlive it.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

namespace kelvorn {
namespace {

// Printed above the option list in --help.
constexpr const char* kDescription =
    "Protects PDF files with passwords: writes an encrypted copy of every PDF file named\n"
    "(or found in a named folder) into the output folder.\n";

// Printed after the option list; it gives the defaults and exit statuses in words, since the
// formatter shows neither.
constexpr const char* kFooter =
    "PATH is a PDF file, or a folder whose files ending in .pdf (any letter case) are taken\n"
    "in name order. Outputs are named <name>_Secure.pdf (see --suffix, --keep-name).\n"
    "\n"
    "Passwords may also come from the environment variables KELVORN_USER_PASSWORD and\n"
    "KELVORN_OWNER_PASSWORD, used when no option gives that password. A password given\n"
    "with -u or -o is visible to other users (ps, shell history); prefer a file, the\n"
    "environment or --ask. An empty user password (-u '') means none: the files open\n"
    "without a password and only the owner password's restrictions apply. With a user\n"
    "password and no owner password, the restrictions bind nobody: whoever can open a\n"
    "file can lift them. Passwords must be UTF-8 text.\n"
    "\n"
    "Permissions (-a): print (low resolution), print-high (implies print), copy, change,\n"
    "annotate, fill-forms, accessibility, assemble, all, none. rc4-40 can carry only print,\n"
    "copy, change and annotate; with it, all means those four.\n"
    "\n"
    "Exit status: 0 every file was protected (with --info: read), 1 a file failed,\n"
    "2 a usage error or a failed check of the options.";

// CLI11's layout, with a usage line that names PATH, the value names alone after each
// option (no validator lists or defaults, which the descriptions give in words), and
// "--verify, --no-verify" without the negation's marker.
class THelpFormatter final : public CLI::Formatter {
 public:
  // CLI11's usage arguments are ignored; the two fixed forms name the required DIR and PATH.
  std::string make_usage(const CLI::App*, std::string) const override {
    return "Usage: " + std::string(kProgramName) + " [OPTIONS] -d DIR PATH...\n       " +
           std::string(kProgramName) + " --info PATH...\n\n";
  }
  // One blank line between groups (CLI11 puts two).
  std::string make_group(std::string group, bool positional,
                         std::vector<const CLI::Option*> options) const override {
    // Each option line comes from make_option, so the name and value overrides below shape every
    // line.
    std::string text = group + ":\n";
    for (const CLI::Option* option : options) {
      text += make_option(option, positional);
    }
    return text;
  }
  // Empty, so no separate section lists the positional paths; the usage line names them.
  std::string make_positionals(const CLI::App*) const override { return {}; }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    // Removes every brace-enclosed span, searching again from the front because erasing shifts the
    // text. Example: a{b}c{d} becomes ac. An unmatched opening brace ends the loop and stays in
    // the name.
    for (std::size_t open = name.find('{'); open != std::string::npos; open = name.find('{')) {
      const std::size_t close = name.find('}', open);
      if (close == std::string::npos) {
        break;
      }
      name.erase(open, close - open + 1);
    }
    return name;
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    // Shows only the value name set by option_text, so flags without one print nothing after their
    // names.
    return option->get_option_text().empty() ? std::string() : " " + option->get_option_text();
  }
};

// The options are bound by reference into the app, so o must outlive the returned app.
std::unique_ptr<CLI::App> MakeApp(TCliOptions& o) {
  auto app = std::make_unique<CLI::App>(kDescription, std::string(kProgramName));
  auto formatter = std::make_shared<THelpFormatter>();
  // Width of the column holding option names; descriptions start after it.
  formatter->column_width(32);
  app->formatter(formatter);
  app->set_version_flag("--version", std::string(kProgramVersion));
  app->footer(kFooter);

  // A name without dashes makes this the positional option, which collects the remaining arguments
  // into paths.
  app->add_option("paths", o.paths, "PDF files or folders");
  app->add_flag("-r,--recursive", o.recursive, "Take PDF files from sub-folders too")
      ->group("Input");

  const std::string passwords = "Passwords";
  app->add_option("-u,--user-password", o.user_password,
                  "Open (user) password: readers ask for it to open the file")
      ->option_text("TEXT")
      ->group(passwords);
  app->add_option("-o,--owner-password", o.owner_password,
                  "Restrictions (owner) password: lifts the permission limits")
      ->option_text("TEXT")
      ->group(passwords);
  app->add_option("--user-password-file", o.user_password_file,
                  "User password from the first line of FILE (- standard input)")
      ->option_text("FILE")
      ->group(passwords);
  app->add_option("--owner-password-file", o.owner_password_file,
                  "Owner password from the first line of FILE (- standard input)")
      ->option_text("FILE")
      ->group(passwords);
  app->add_option("--ask", o.ask,
                  "Ask for the user, the owner or both passwords on the terminal, without "
                  "echo, twice (user, owner or both)")
      ->option_text("WHICH")
      ->check(CLI::IsMember({"user", "owner", "both"}))
      ->group(passwords);

  const std::string protection = "Protection";
  app->add_option("-e,--encryption", o.encryption,
                  "rc4-40, rc4-128 or aes-128 (default: aes-128, the strongest level there "
                  "is)")
      ->option_text("LEVEL")
      ->check(CLI::IsMember({"rc4-40", "rc4-128", "aes-128"}))
      ->group(protection);
  app->add_option("-a,--allow", o.allow, "Permissions granted, a comma list (default: none)")
      ->option_text("LIST")
      ->delimiter(',')
      ->group(protection);

  const std::string output = "Output";
  app->add_option("-d,--output-dir", o.output_dir,
                  "Folder for the protected files (required; created if missing)")
      ->option_text("DIR")
      ->group(output);
  app->add_option("--suffix", o.suffix, "Name outputs <name>TEXT.pdf (default: _Secure)")
      ->option_text("TEXT")
      ->group(output);
  app->add_flag("--keep-name", o.keep_name, "Name outputs as their inputs")->group(output);
  app->add_flag("--overwrite", o.overwrite,
                "Replace existing outputs, also an input that is its own output")
      ->group(output);
  // The ! marks the negated name, which sets verify to false.
  app->add_flag("--verify,!--no-verify", o.verify,
                "Open each output again with both passwords and compare it with its input "
                "before it is kept (default: on)")
      ->group(output);

  const std::string run = "Run";
  app->add_option("-j,--jobs", o.jobs, "Protect N files at once (default: one per processor)")
      ->option_text("N")
      ->check(CLI::Range(1u, 256u))
      ->group(run);
  app->add_flag("--dry-run", o.dry_run, "List what would be written and refused; write nothing")
      ->group(run);
  app->add_flag("--info", o.info,
                "Describe the files instead (version, pages, protection, permissions, "
                "document information)")
      ->group(run);

  const std::string reporting = "Reporting";
  app->add_flag("--progress,!--no-progress", o.progress,
                "Progress bar on standard error (default: when it is a terminal)")
      ->group(reporting);
  app->add_flag("--json", o.json, "One JSON object per file, then a summary")->group(reporting);
  app->add_flag("-q,--quiet", o.quiet, "Print only failures")->group(reporting);
  return app;
}

// Options that only protecting files uses; --info refuses them rather than ignore them.
constexpr const char* kProtectOnly[] = {"--user-password",
                                        "--owner-password",
                                        "--user-password-file",
                                        "--owner-password-file",
                                        "--ask",
                                        "--encryption",
                                        "--allow",
                                        "--output-dir",
                                        "--suffix",
                                        "--keep-name",
                                        "--overwrite",
                                        "--verify",
                                        "--dry-run"};

}  // namespace

std::string HelpText() {
  TCliOptions options;
  // The options object only receives defaults; MakeApp needs fields to bind to.
  return MakeApp(options)->help();
}

int ParseCommandLine(const std::vector<std::string>& args, TCliOptions& options, std::ostream& out,
                     std::ostream& err) {
  auto app = MakeApp(options);
  // Every usage error gives exit status 2 and points to --help.
  const auto usage_error = [&err](const std::string& message) {
    err << kProgramName << ": " << message << '\n'
        << "Run '" << kProgramName << " --help' for more information.\n";
    return 2;
  };
  // CLI11 takes a vector with the last argument first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app->help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << kProgramVersion << '\n';
    return 0;
  } catch (const CLI::ParseError& error) {
    return usage_error(error.what());
  }
  // count is how often the option appeared, so a default value does not count as given.
  const auto given = [&app](const char* name) { return app->get_option(name)->count() > 0; };
  // Both options decide the output name, so giving both is refused.
  if (options.keep_name && given("--suffix")) {
    return usage_error("--keep-name and --suffix exclude each other");
  }
  if (options.info) {
    // The message names the first option in list order that was given.
    for (const char* name : kProtectOnly) {
      if (given(name)) {
        return usage_error(std::string("--info does not protect files; ") + name +
                           " cannot be used with it");
      }
    }
  }
  // Recorded so that later code can tell an option given, even with an empty value, from one left
  // out; -u '' is a given, empty user password.
  options.user_password_given = given("--user-password");
  options.owner_password_given = given("--owner-password");
  options.output_dir_given = given("--output-dir");
  options.progress_given = given("--progress");
  // -1 tells the caller that parsing succeeded and the run should go ahead.
  return -1;
}

}  // namespace kelvorn
