// What the AES-128 and AES-256 interfaces share: the 16-byte block and the choice between the
// portable and the AES-NI implementation.
#pragma once

#include <array>
#include <cstdint>

namespace kelvorn {

using TAESBlock = std::array<std::uint8_t, 16>;

// Which code computes the cipher: Best uses AES-NI when the CPU offers it and the portable
// code otherwise; Portable always uses the portable code (tests compare the two).
enum class TAESImplementation { Best, Portable };

}  // namespace kelvorn
