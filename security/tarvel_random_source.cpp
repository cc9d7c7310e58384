#include "security/tarvel_random_source.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(__linux__)
#include <sys/random.h>
#else
#error "No system random source is implemented for this platform"
#endif

namespace kelvorn {

namespace {

// getrandom(2) without flags reads the kernel's CSPRNG (blocking only until it has been
// seeded once after boot). It may return fewer bytes than asked for large requests or when a
// signal arrives, so keep asking until the buffer is full.
void FillFromKernel(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    if (got == 0) {
      // Never happens for a non-empty request; refusing it keeps the loop bounded.
      throw std::system_error(EIO, std::generic_category(), "getrandom returned no bytes");
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace

void TTarvelSystemRandomSource::Fill(std::span<std::uint8_t> out) {
  // A protected file draws one IV per string and stream: small requests are served from a
  // per-thread buffer of kernel bytes, so a file costs a few system calls instead of one per
  // IV. Every byte is handed out once and wiped from the buffer as it leaves.
  constexpr std::size_t kBufferSize = 512;
  thread_local std::uint8_t buffer[kBufferSize];
  thread_local std::size_t available = 0;
  if (out.size() > kBufferSize / 4) {
    FillFromKernel(out);
    return;
  }
  if (available < out.size()) {
    FillFromKernel(std::span<std::uint8_t>(buffer, kBufferSize));
    available = kBufferSize;
  }
  std::uint8_t* from = buffer + (kBufferSize - available);
  std::memcpy(out.data(), from, out.size());
  std::memset(from, 0, out.size());
  available -= out.size();
}

TTarvelRandomSource& SystemRandomSource() {
  static TTarvelSystemRandomSource source;
  return source;
}

TTarvelFixedRandomSource::TTarvelFixedRandomSource(std::string_view bytes) : bytes_(bytes) {}

void TTarvelFixedRandomSource::Fill(std::span<std::uint8_t> out) {
  for (std::uint8_t& byte : out) {
    if (bytes_.empty()) {
      byte = 0;
      continue;
    }
    byte = static_cast<std::uint8_t>(bytes_[next_]);
    next_ = (next_ + 1) % bytes_.size();
  }
}

}  // namespace kelvorn
