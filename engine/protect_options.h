// What a run protects with: the two passwords as bytes, the level and the permission word,
// and how the window's password boxes and permission boxes become them. The window and the
// command-line tool check passwords with the same function, in the same order, with the
// same messages.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn {

// A password as the bytes PDF readers compare (PDFDocEncoding, which revisions 2 to 4 of
// the Standard security handler use). False when a character has no byte there: a lossy
// conversion would make different passwords equal.
bool PasswordToBytes(std::u16string_view password, std::string& bytes);

// A password as the window's check box and edit give it: whether it is wanted at all, and
// the text typed (untrimmed).
struct TPasswordEntry {
  bool enabled = false;
  std::u16string text;
};

// The eight permissions as the window's boxes set them. print_high counts only together
// with print: the resolution buttons belong to the print box.
struct TPermissionChoice {
  bool print = false;
  bool print_high = false;
  bool copy = false;
  bool change = false;
  bool annotate = false;
  bool fill_forms = false;
  bool accessibility = false;
  bool assemble = false;
};

// The facade's permission word for the choice, the flags in the window's order.
std::int32_t PermissionWordFor(const TPermissionChoice& choice);

// Owner passwords already seen to lead to the user password through a given O entry. O does
// not depend on the file (ISO 32000-1, 7.6.3.4, algorithm 3), so a batch with one pair of
// passwords derives it once instead of once per file. Shared by the threads of a run.
class TOwnerCheckMemo {
 public:
  bool Known(const std::string& key) const;
  void Remember(const std::string& key);

 private:
  // A run has one pair of passwords and so one O per key length; more entries come only
  // from outputs that disagree, and those are not worth remembering.
  static constexpr std::size_t kMaxEntries = 16;
  mutable std::mutex mutex_;
  std::vector<std::string> keys_;
};

struct TProtectOptions {
  std::string user_password;                // bytes
  std::string owner_password;               // bytes
  int strength = 2;                         // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit
  std::int32_t permission_word = 0xCD0000;  // nothing granted: EncodePermissions of eight 0s
  // Verification's memo; copies of the options share it.
  std::shared_ptr<TOwnerCheckMemo> owner_checks = std::make_shared<TOwnerCheckMemo>();
};

// The window's password checks, in its order: none wanted, the user password empty, the
// owner password empty, both equal (exact comparison of the trimmed texts), then characters
// that PDFDocEncoding cannot hold. Returns the first failing check's message (of the run's
// messages), or an empty view when all pass; then the trimmed passwords are in options as
// bytes (a password that is not wanted stays empty).
std::string_view CheckPasswords(const TPasswordEntry& user, const TPasswordEntry& owner,
                                TProtectOptions& options);

}  // namespace kelvorn
