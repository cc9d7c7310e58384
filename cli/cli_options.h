// The command line of kelvorn-encrypt, parsed into plain values.
//
// Only the form of the options is checked here (known options, values of the right kind,
// options that exclude each other); what the values mean (passwords, permissions, folders)
// is checked later, in the order the window checks its inputs.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kelvorn {

inline constexpr std::string_view kProgramName = "kelvorn-encrypt";
inline constexpr std::string_view kProgramVersion = "kelvorn-encrypt 1.3";

struct TCliOptions {
  std::vector<std::string> paths;
  bool recursive = false;

  // Passwords: each may come from one of the flag, the file or --ask (the environment
  // variable counts only when none of them is given).
  bool user_password_given = false;
  std::string user_password;
  std::string user_password_file;  // "-" is standard input
  bool owner_password_given = false;
  std::string owner_password;
  std::string owner_password_file;
  std::string ask;  // "", "user", "owner" or "both"

  std::string encryption = "aes-128";
  std::vector<std::string> allow;  // permission names, commas already split

  std::string output_dir;
  bool output_dir_given = false;
  std::string suffix = "_Secure";
  bool keep_name = false;
  bool overwrite = false;
  bool verify = true;
  unsigned jobs = 0;  // 0: one per processor
  bool dry_run = false;

  bool progress_given = false;  // --progress or --no-progress
  bool progress = false;
  bool json = false;
  bool quiet = false;
  bool info = false;
};

// Parses args (without the program name). Returns -1 when the program should go on with
// options; otherwise the exit status, after --help or --version was printed to out (0) or a
// usage error to err (2).
int ParseCommandLine(const std::vector<std::string>& args, TCliOptions& options, std::ostream& out,
                     std::ostream& err);

// The text of --help.
std::string HelpText();

}  // namespace kelvorn
