#include "cli/password_sources.h"

#include <fstream>

#include "base/text_encoding.h"

namespace kelvorn {
namespace {

struct TOnePassword {
  const char* label;  // "user" or "owner"
  bool flag_given;
  const std::string& flag;
  const std::string& file;
  bool ask;
  const char* variable;
};

bool ReadFirstLine(const std::string& path, TConsole& console, std::string& line) {
  if (path == "-") {
    return console.ReadLine(line);
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  line.clear();
  char c = 0;
  while (file.get(c) && c != '\n') {
    if (line.size() >= kMaxPasswordLine) {
      return false;
    }
    line += c;
  }
  if (file.bad()) {
    return false;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}

// Fills entry from the one source that gives this password; false with error otherwise.
bool ReadOne(const TOnePassword& source, TConsole& console, const TEnvironment& environment,
             TPasswordEntry& entry, std::string& error) {
  const std::string label = source.label;
  const int explicit_sources =
      (source.flag_given ? 1 : 0) + (source.file.empty() ? 0 : 1) + (source.ask ? 1 : 0);
  if (explicit_sources > 1) {
    error = "the " + label + " password is given in more than one way (use one of -" +
            label.substr(0, 1) + ", --" + label + "-password-file and --ask)";
    return false;
  }
  std::string text;
  if (source.flag_given) {
    text = source.flag;
  } else if (!source.file.empty()) {
    if (!ReadFirstLine(source.file, console, text)) {
      error = source.file == "-"
                  ? "no " + label + " password line could be read from standard input"
                  : "cannot read the " + label + " password file '" + source.file + "'";
      return false;
    }
  } else if (source.ask) {
    if (console.InputIsTerminal()) {
      std::string again;
      const std::string name = label == "user" ? "User (open)" : "Owner (restrictions)";
      if (!console.ReadSecret(name + " password: ", text) ||
          !console.ReadSecret("Repeat " + label + " password: ", again)) {
        error = "no " + label + " password was typed";
        return false;
      }
      if (text != again) {
        error = "the two " + label + " passwords typed differ";
        return false;
      }
    } else if (!console.ReadLine(text)) {
      error = "no " + label + " password line could be read from standard input";
      return false;
    }
  } else {
    // A variable that is set names the password even when it is empty: an empty one is an
    // empty password, refused by the checks, never a quiet "no password".
    const std::optional<std::string> value = environment(source.variable);
    if (!value) {
      entry = {};
      return true;
    }
    text = *value;
  }
  // A password is kept as its bytes' text; bytes that are not UTF-8 (a Latin-1 file or
  // terminal) would be changed on the way, and a password nobody can type is worse than
  // none.
  if (!IsValidUtf8(text)) {
    error = "the " + label +
            " password is not valid UTF-8 text; it is refused rather than changed (check "
            "the terminal's or the file's character set)";
    return false;
  }
  // Only -u '' asks for no open password: the file opens without one and only the owner
  // password's restrictions apply. An empty line of a file or of standard input, an empty
  // answer to --ask or an empty variable is more likely a mistake than a wish, and stays an
  // empty password, which the checks refuse.
  if (label == "user" && source.flag_given && text.empty()) {
    entry = {};
    return true;
  }
  entry.enabled = true;
  entry.text = DecodeUtf8OrUtf16(text);
  return true;
}

}  // namespace

TPasswordSourcesResult ReadPasswords(const TCliOptions& options, TConsole& console,
                                     const TEnvironment& environment) {
  TPasswordSourcesResult result;
  const bool ask_user = options.ask == "user" || options.ask == "both";
  const bool ask_owner = options.ask == "owner" || options.ask == "both";
  const TOnePassword user{
      "user",   options.user_password_given, options.user_password, options.user_password_file,
      ask_user, kUserPasswordVariable};
  const TOnePassword owner{
      "owner",   options.owner_password_given, options.owner_password, options.owner_password_file,
      ask_owner, kOwnerPasswordVariable};
  if (!ReadOne(user, console, environment, result.user, result.error) ||
      !ReadOne(owner, console, environment, result.owner, result.error)) {
    return result;
  }
  result.from_command_line = options.user_password_given || options.owner_password_given;
  result.ok = true;
  return result;
}

}  // namespace kelvorn
