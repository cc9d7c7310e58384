// Where the two passwords come from: -u/-o, --user-password-file/--owner-password-file
// (first line; "-" is standard input), --ask (typed on the terminal without echo, twice) or
// the environment variables KELVORN_USER_PASSWORD and KELVORN_OWNER_PASSWORD, which count
// only when no option gives that password. Giving one password in two ways is refused.
//
// Bytes that are not UTF-8 are refused, never converted. Only an empty -u ('') means no open
// password; an empty password from any other source (a file's empty first line, an empty
// answer, an empty variable) is an empty password, which the shared checks refuse.
//
// The result is the window's view of the passwords: whether each one is wanted and the
// text, which the shared checks then trim, compare and turn into bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "engine/protect_options.h"

namespace kelvorn {

inline constexpr const char* kUserPasswordVariable = "KELVORN_USER_PASSWORD";
inline constexpr const char* kOwnerPasswordVariable = "KELVORN_OWNER_PASSWORD";

using TEnvironment = std::function<std::optional<std::string>(const char* name)>;

struct TPasswordSourcesResult {
  bool ok = false;
  std::string error;  // when not ok
  TPasswordEntry user;
  TPasswordEntry owner;
  bool from_command_line = false;  // -u or -o was used: the caller warns
};

// Reads the passwords the options name; standard input is read user first, then owner.
TPasswordSourcesResult ReadPasswords(const TCliOptions& options, TConsole& console,
                                     const TEnvironment& environment);

}  // namespace kelvorn
