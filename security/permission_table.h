// The eight permissions of a protected file in one table: the name the command-line tool
// and --info use, the bit of the application's permission word, the bit of the Standard
// security handler's P entry (ISO 32000-1, 7.6.3.2, table 22), and whether revision 2
// (40-bit RC4), which knows only the first four permissions of P, can carry it.
//
// Every translation between the three spellings goes through this table: the word's flags
// to P and back (standard_security.cpp), names to a word (the tool's -a), and P to names
// (--info).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn {

struct TPermission {
  std::string_view name;
  std::uint8_t word_bit;  // in the permission word: 1 print ... 128 print in high quality
  std::uint32_t p_bit;    // in P
  bool in_revision_2;     // whether revision 2 can carry it
};

// In the order the tool names them. Print in high quality is print-high: the window's
// resolution buttons belong to the print box, so it counts only together with print.
inline constexpr TPermission kPermissions[] = {
    {"print", 1, 1u << 2, true},
    {"print-high", 128, 1u << 11, false},
    {"copy", 2, 1u << 4, true},
    {"change", 4, 1u << 3, true},
    {"annotate", 8, 1u << 5, true},
    {"fill-forms", 16, 1u << 8, false},
    {"accessibility", 32, 1u << 9, false},
    {"assemble", 64, 1u << 10, false},
};

inline constexpr std::uint8_t kPrintWordBit = 1;
inline constexpr std::uint8_t kPrintHighWordBit = 128;

// The row named name (exact, letter case included), or null.
const TPermission* FindPermission(std::string_view name);

// Whether a file of this revision can carry the permission.
constexpr bool CarriedAtRevision(const TPermission& permission, int revision) {
  return revision >= 3 || permission.in_revision_2;
}

// The names of the permissions a P value grants to a reader of this revision, in table
// order; print-high only together with print. Empty when nothing is granted.
std::vector<std::string> PermissionNamesOfP(std::int32_t p, int revision);

}  // namespace kelvorn
