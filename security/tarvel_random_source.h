// Random bytes for the security code: AES initialisation vectors and new file identifiers.
//
// Every consumer takes a TTarvelRandomSource, so the program draws from the operating system
// while tests pin the exact bytes and compare exact output. Nothing here keeps process-wide
// mutable state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvorn {

// Fills buffers with random bytes.
class TTarvelRandomSource {
 public:
  virtual ~TTarvelRandomSource() = default;

  // Fills every byte of out. Raises std::system_error when no random bytes can be had; the
  // caller must not go on with a partly filled buffer.
  virtual void Fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's cryptographic random generator (getrandom(2) on Linux). Holds no
// state, so one instance may be used from any number of threads at once.
class TTarvelSystemRandomSource final : public TTarvelRandomSource {
 public:
  void Fill(std::span<std::uint8_t> out) override;
};

// The program-wide system source. It is stateless, so sharing it is safe.
TTarvelRandomSource& SystemRandomSource();

// Deterministic bytes for tests: hands out the given bytes in order and starts over from the
// first one when they run out; with no bytes it yields zeros. Not for concurrent use.
class TTarvelFixedRandomSource final : public TTarvelRandomSource {
 public:
  explicit TTarvelFixedRandomSource(std::string_view bytes);

  void Fill(std::span<std::uint8_t> out) override;

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

}  // namespace kelvorn
