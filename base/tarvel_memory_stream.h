// A byte stream held in memory, for saving a document into a byte string (and in tests).
//
// The stream owns its bytes. Writing past the end grows it; seeking past the end is allowed
// and a later write fills the gap with zero bytes, as a file would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/tarvel_stream.h"

namespace kelvorn {

class TTarvelMemoryStream final : public TTarvelStream {
 public:
  TTarvelMemoryStream() = default;
  // A stream over a copy of data, positioned at its start.
  explicit TTarvelMemoryStream(std::string data);

  std::size_t Read(void* buffer, std::size_t count) override;
  // Returns 0 when the stream would outgrow what a std::string can hold.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override;
  std::int64_t Position() const override;

  // The bytes written so far.
  const std::string& Data() const { return data_; }
  // Moves the bytes out and leaves the stream empty at position 0.
  std::string TakeData();

 private:
  std::string data_;
  std::uint64_t position_ = 0;
};

}  // namespace kelvorn
