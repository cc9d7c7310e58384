/*
 * Turns command-line permission names into a permission word: each name is trimmed, looked up in
 * the permission table and checked against the revision that the strength protects with. The bits
 * it collects are then combined into the word.
 */
#include "cli/permission_names.h"

#include <optional>
#include <string_view>

#include "base/byte_string.h"
#include "security/pdf_protection_profile.h"
#include "security/permission_table.h"
#include "security/standard_security.h"

namespace kelvorn {
namespace {

// Lists the table's names in table order, then "all, none", for the message about an unknown name.
std::string KnownNames() {
  std::string text;
  for (const TPermission& permission : kPermissions) {
    text += std::string(permission.name) + ", ";
  }
  return text + "all, none";
}

}  // namespace

bool PermissionWordFromNames(const std::vector<std::string>& names, int strength,
                             std::int32_t& word, std::string& error) {
  // The revision the level protects with decides what it can carry.
  const std::optional<TPDFProtectionProfile> profile = TPDFProtectionProfile::ForLevel(strength);
  const int revision = profile ? profile->Revision() : 0;
  unsigned bits = 0;
  // Both flags are checked only after the loop, so "none" is refused beside any other name
  // wherever it stands in the list.
  bool none = false;
  bool other = false;
  for (const std::string& raw : names) {
    // "print, copy" splits into "print" and " copy": blanks around a name are not part of it.
    const std::string_view name = TrimBytes(raw);
    if (name == "none") {
      none = true;
      continue;
    }
    other = true;
    // Unlike a named permission, "all" never fails: it takes only the bits the revision carries
    // and silently skips the rest.
    if (name == "all") {
      for (const TPermission& permission : kPermissions) {
        if (CarriedAtRevision(permission, revision)) {
          bits |= permission.word_bit;
        }
      }
      continue;
    }
    const TPermission* found = FindPermission(name);
    if (found == nullptr) {
      // The message quotes the name as typed, blanks included, not the trimmed form.
      error = "unknown permission '" + raw + "' (known: " + KnownNames() + ")";
      return false;
    }
    if (!CarriedAtRevision(*found, revision)) {
      error = "rc4-40 cannot carry the permission '" + std::string(name) +
              "' (it has only print, copy, change and annotate); use rc4-128 or aes-128";
      return false;
    }
    bits |= found->word_bit;
  }
  if (none && other) {
    error = "the permission 'none' cannot be combined with other permissions";
    return false;
  }
  // Granting print-high also grants print, so "print-high" alone gives the same word as "print,
  // print-high".
  if ((bits & kPrintHighWordBit) != 0) {
    bits |= kPrintWordBit;
  }
  word = PermissionWordOfBits(static_cast<std::uint8_t>(bits));
  return true;
}

}  // namespace kelvorn
