// Permission names on the command line: print, print-high, copy, change, annotate,
// fill-forms, accessibility, assemble (the permission table's names), plus all and none.
//
// The names map one to one onto the window's boxes: print is the print box with low
// resolution, print-high the print box with high resolution, so the permission word is the
// one the window gives for the same boxes. 40-bit RC4 (revision 2 of the Standard security
// handler) has room only for print, copy, change and annotate (ISO 32000-1, table 22).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvorn {

// The permission word for names at the strength (0 RC4 40-bit, 1 RC4 128-bit, 2 AES
// 128-bit). False with a message on an unknown name, none together with another name, or a
// permission the strength cannot carry. "all" grants what the strength can carry.
bool PermissionWordFromNames(const std::vector<std::string>& names, int strength,
                             std::int32_t& word, std::string& error);

}  // namespace kelvorn
