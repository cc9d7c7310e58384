// The SHA-extension half of TTarvelSHA256; used only by security/tarvel_sha256.cpp.
//
// Kept in its own translation unit so that only these functions are compiled for the SHA
// instructions; everything else in the program still runs on any x86-64 CPU. Callers must
// check Supported() first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvorn::sha_ni {

// True when the build targets x86 and the running CPU has the SHA extensions and SSE4.1.
bool Supported();

// The SHA-256 compression function (FIPS 180-4, 6.2.2) over count 64-byte blocks at data;
// state holds the hash words H0..H7.
void ProcessBlocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* data,
                   std::size_t count);

}  // namespace kelvorn::sha_ni
