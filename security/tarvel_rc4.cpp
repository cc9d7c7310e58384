#include "security/tarvel_rc4.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace kelvorn {

TTarvelRC4::TTarvelRC4(std::string_view key) {
  if (key.empty()) {
    throw std::invalid_argument("RC4 key must not be empty");
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    state_[n] = n;
  }
  std::uint32_t j = 0;
  std::size_t k = 0;  // n mod key length, kept without a division per step
  for (std::size_t n = 0; n < 256; ++n) {
    j = (j + state_[n] + static_cast<std::uint8_t>(key[k])) & 0xFF;
    std::swap(state_[n], state_[j]);
    if (++k == key.size()) {
      k = 0;
    }
  }
}

void TTarvelRC4::Process(std::span<std::uint8_t> data) {
  // Locals let the compiler keep i, j and the table base in registers.
  std::uint32_t* const s = state_.data();
  std::uint32_t i = i_;
  std::uint32_t j = j_;
  std::uint8_t* p = data.data();
  std::uint8_t* const end = p + data.size();
  for (; p != end; ++p) {
    i = (i + 1) & 0xFF;
    const std::uint32_t si = s[i];
    j = (j + si) & 0xFF;
    const std::uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    *p = static_cast<std::uint8_t>(*p ^ s[(si + sj) & 0xFF]);
  }
  i_ = i;
  j_ = j;
}

void TTarvelRC4::Process(std::string& data) {
  // std::uint8_t is unsigned char, which may alias the string's chars.
  Process(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(data.data()), data.size()));
}

std::string RC4Crypt(std::string_view key, std::string_view data) {
  std::string result(data);
  RC4CryptInPlace(key, result);
  return result;
}

void RC4CryptInPlace(std::string_view key, std::string& data) {
  TTarvelRC4 cipher(key);
  cipher.Process(data);
}

void RC4CryptInPlace(std::string_view key, std::span<std::uint8_t> data) {
  TTarvelRC4 cipher(key);
  cipher.Process(data);
}

}  // namespace kelvorn
