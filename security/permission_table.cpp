/*
 * Scans the permission table by name and lists the names a P value grants: a row counts when its P
 * bit is set and the revision can carry it.
 */
#include "security/permission_table.h"

namespace kelvorn {

const TPermission* FindPermission(std::string_view name) {
  for (const TPermission& permission : kPermissions) {
    if (permission.name == name) {
      return &permission;
    }
  }
  return nullptr;
}

std::vector<std::string> PermissionNamesOfP(std::int32_t p, int revision) {
  const auto bits = static_cast<std::uint32_t>(p);
  const auto granted = [&](const TPermission& permission) {
    return (bits & permission.p_bit) != 0 && CarriedAtRevision(permission, revision);
  };
  // The table holds a print row, so this lookup is never null; its result gates the print-high row
  // below.
  const bool print = granted(*FindPermission("print"));
  std::vector<std::string> names;
  for (const TPermission& permission : kPermissions) {
    if (granted(permission) && (permission.word_bit != kPrintHighWordBit || print)) {
      names.emplace_back(permission.name);
    }
  }
  return names;
}

}  // namespace kelvorn
