/*
 * Turns the window's password and permission entries into protection options, and keeps a small
 * thread-safe list of owner-check keys. CheckPasswords trims, validates and converts both
 * passwords through PasswordToBytes, filling options only when every check passes;
 * PermissionWordFor maps the boxes onto EncodePermissions.
 */
#include "engine/protect_options.h"

#include <algorithm>
#include <utility>

#include "base/byte_string.h"
#include "base/pdf_doc_encoding.h"
#include "engine/run_messages.h"
#include "security/standard_security.h"

namespace kelvorn {

bool TOwnerCheckMemo::Known(const std::string& key) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void TOwnerCheckMemo::Remember(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A linear search keeps duplicates out; once kMaxEntries keys are held, new keys are dropped, so
  // Known keeps reporting them unknown.
  if (keys_.size() < kMaxEntries && std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
    keys_.push_back(key);
  }
}

bool PasswordToBytes(std::u16string_view password, std::string& bytes) {
  bytes.clear();
  for (const char16_t unit : password) {
    const int byte = PdfDocByteOf(unit);
    // A negative byte means the unit has no PDFDocEncoding byte; bytes is cleared so the caller
    // never sees a partial password.
    if (byte < 0) {
      bytes.clear();
      return false;
    }
    bytes += static_cast<char>(byte);
  }
  return true;
}

std::string_view CheckPasswords(const TPasswordEntry& user, const TPasswordEntry& owner,
                                TProtectOptions& options) {
  // Cleared first, so every early return leaves both passwords empty.
  options.user_password.clear();
  options.owner_password.clear();
  if (!user.enabled && !owner.enabled) {
    return kMessageNoPassword;
  }
  const std::u16string user_text =
      user.enabled ? std::u16string(TrimText(user.text)) : std::u16string();
  const std::u16string owner_text =
      owner.enabled ? std::u16string(TrimText(owner.text)) : std::u16string();
  if (user.enabled && user_text.empty()) {
    return kMessageNoUserPassword;
  }
  if (owner.enabled && owner_text.empty()) {
    return kMessageNoOwnerPassword;
  }
  // The texts are compared after trimming, so " a" and "a" count as the same password.
  if (user.enabled && owner.enabled && user_text == owner_text) {
    return kMessageSamePasswords;
  }
  std::string user_bytes;
  std::string owner_bytes;
  if (!PasswordToBytes(user_text, user_bytes)) {
    return kMessageUserPasswordChars;
  }
  if (!PasswordToBytes(owner_text, owner_bytes)) {
    return kMessageOwnerPasswordChars;
  }
  options.user_password = std::move(user_bytes);
  options.owner_password = std::move(owner_bytes);
  return {};
}

std::int32_t PermissionWordFor(const TPermissionChoice& choice) {
  const auto flag = [](bool on) { return on ? 1 : 0; };
  // High-resolution printing is granted only together with printing itself.
  return EncodePermissions(flag(choice.print), flag(choice.copy), flag(choice.change),
                           flag(choice.annotate), flag(choice.fill_forms),
                           flag(choice.accessibility), flag(choice.assemble),
                           flag(choice.print && choice.print_high));
}

}  // namespace kelvorn
