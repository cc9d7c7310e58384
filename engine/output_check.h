// Verification of a protected output: it is opened again as a reader would, with each
// password, and compared object by object with its input, so an output is kept only when
// every reader gets back the input it came from.
#pragma once

#include <string>
#include <string_view>

#include "engine/protect_options.h"

namespace kelvorn {

// Opens the protected file at path again as a reader would, with the user password and,
// when there is one, the owner password (an empty owner password is the user password,
// ISO 32000-1, 7.6.3.4): each must be accepted and give the same file key, every object
// must parse and its strings and streams decrypt, and the page count must be
// expected_pages. Empty when it passes, else the reason.
std::string VerifyProtectedFile(std::string_view path_utf8, const TProtectOptions& options,
                                int expected_pages);

// VerifyProtectedFile's checks on output bytes, and then the output against its input:
// after decryption every object in use in the input must be in the output with an equal
// value (stream data as stored), apart from what the run sets on purpose (Creator and
// Producer of the information dictionary, the trailer's ID and Encrypt, the page marker's
// new object). Empty when it passes, else the reason (naming the object that differs).
std::string VerifyAgainstInput(std::string output_bytes, std::string input_bytes,
                               const TProtectOptions& options, int expected_pages);

// Opens a protected output with one password: it must be accepted, every object must
// decrypt and parse, and the page count must be expected_pages. Empty when it passes,
// else the reason.
std::string VerifyProtectedBytes(const std::string& bytes, std::string_view password,
                                 int expected_pages);

}  // namespace kelvorn
