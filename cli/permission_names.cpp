#include "cli/permission_names.h"

#include <optional>
#include <string_view>

#include "security/pdf_protection_profile.h"

namespace kelvorn {
namespace {

struct TPermissionName {
  std::string_view name;
  bool TPermissionChoice::*flag;
  std::uint32_t p_bit;  // the bit of P that grants it
  bool in_revision_2;   // whether 40-bit RC4 can carry it
};

constexpr TPermissionName kPermissions[] = {
    {"print", &TPermissionChoice::print, 1u << 2, true},
    {"print-high", &TPermissionChoice::print_high, 1u << 11, false},
    {"copy", &TPermissionChoice::copy, 1u << 4, true},
    {"change", &TPermissionChoice::change, 1u << 3, true},
    {"annotate", &TPermissionChoice::annotate, 1u << 5, true},
    {"fill-forms", &TPermissionChoice::fill_forms, 1u << 8, false},
    {"accessibility", &TPermissionChoice::accessibility, 1u << 9, false},
    {"assemble", &TPermissionChoice::assemble, 1u << 10, false},
};

// "print, copy" splits into "print" and " copy": blanks around a name are not part of it.
std::string TrimmedName(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string KnownNames() {
  std::string text;
  for (const auto& permission : kPermissions) {
    text += std::string(permission.name) + ", ";
  }
  return text + "all, none";
}

}  // namespace

bool PermissionChoiceFromNames(const std::vector<std::string>& names, int strength,
                               TPermissionChoice& choice, std::string& error) {
  choice = {};
  // Revision 2 (40-bit RC4) knows only print, copy, change and annotate.
  const std::optional<TPDFProtectionProfile> profile = TPDFProtectionProfile::ForLevel(strength);
  const bool extended = profile && profile->CarriesExtendedPermissions();
  bool none = false;
  bool other = false;
  for (const std::string& raw : names) {
    const std::string name = TrimmedName(raw);
    if (name == "none") {
      none = true;
      continue;
    }
    other = true;
    if (name == "all") {
      for (const auto& permission : kPermissions) {
        if (extended || permission.in_revision_2) {
          choice.*permission.flag = true;
        }
      }
      continue;
    }
    const TPermissionName* found = nullptr;
    for (const auto& permission : kPermissions) {
      if (permission.name == name) {
        found = &permission;
      }
    }
    if (found == nullptr) {
      error = "unknown permission '" + raw + "' (known: " + KnownNames() + ")";
      return false;
    }
    if (!extended && !found->in_revision_2) {
      error = "rc4-40 cannot carry the permission '" + name +
              "' (it has only print, copy, change and annotate); use rc4-128 or aes-128";
      return false;
    }
    choice.*found->flag = true;
  }
  if (none && other) {
    error = "the permission 'none' cannot be combined with other permissions";
    return false;
  }
  if (choice.print_high) {
    choice.print = true;
  }
  return true;
}

std::vector<std::string> PermissionNamesOfP(std::int32_t p, int revision) {
  const auto bits = static_cast<std::uint32_t>(p);
  std::vector<std::string> names;
  for (const auto& permission : kPermissions) {
    if ((bits & permission.p_bit) == 0 || (revision < 3 && !permission.in_revision_2)) {
      continue;
    }
    if (permission.flag == &TPermissionChoice::print_high && (bits & (1u << 2)) == 0) {
      continue;
    }
    names.emplace_back(permission.name);
  }
  return names;
}

}  // namespace kelvorn
