// Permission names on the command line and in reports: print, print-high, copy, change,
// annotate, fill-forms, accessibility, assemble, plus all and none.
//
// The names map one to one onto the window's boxes: print is the print box with low
// resolution, print-high the print box with high resolution, so the permission word is the
// one the window gives for the same boxes. 40-bit RC4 (revision 2 of the Standard security
// handler) has room only for print, copy, change and annotate (ISO 32000-1, table 22).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/protect_job.h"

namespace kelvorn {

// Fills choice from names for the strength (0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit).
// False with a message on an unknown name, none together with another name, or a
// permission the strength cannot carry. "all" grants what the strength can carry.
bool PermissionChoiceFromNames(const std::vector<std::string>& names, int strength,
                               TPermissionChoice& choice, std::string& error);

// The names of the permissions a P value grants (ISO 32000-1, table 22), in the order of
// the names above; revision 2 knows only the first four bits, and print-high is named only
// together with print. Empty when nothing is granted.
std::vector<std::string> PermissionNamesOfP(std::int32_t p, int revision);

}  // namespace kelvorn
