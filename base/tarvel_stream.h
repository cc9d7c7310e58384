// The engine's abstract byte stream: a sequence of bytes with a current position.
//
// Documents are loaded from and saved to streams; the file stream and the memory stream are
// the two kinds. Reads and writes report how many bytes they moved (0 on failure) instead of
// throwing, and Seek reports -1 when the position cannot be set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvorn {

enum class TSeekOrigin { kBeginning, kCurrent, kEnd };

class TTarvelStream {
 public:
  TTarvelStream() = default;
  virtual ~TTarvelStream() = default;
  TTarvelStream(const TTarvelStream&) = delete;
  TTarvelStream& operator=(const TTarvelStream&) = delete;

  // Reads up to count bytes into buffer at the current position and advances past them;
  // returns the number read, which is less than count only at the end or on failure.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes from buffer at the current position and advances past them; returns
  // the number written, less than count only on failure.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position to offset from origin; returns the new position, or -1 (position
  // unchanged) when it would be negative or the platform refuses.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // Length of the stream in bytes; -1 when it cannot be determined.
  virtual std::int64_t Size() const = 0;
  // Current position; -1 when it cannot be determined.
  virtual std::int64_t Position() const = 0;
};

}  // namespace kelvorn
