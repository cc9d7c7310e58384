/*
 * A growable in-memory byte stream: data_ holds the bytes, and position_ is a 64-bit cursor that
 * Seek may place anywhere from zero up, including past the end. Read copies from the cursor up to
 * the end and advances it. Write first grows data_ with zero bytes so that it covers the cursor
 * and the new bytes, then copies. TakeData hands the buffer out and resets both fields.
 */
#include "base/tarvel_memory_stream.h"

#include <cstring>
#include <limits>
#include <utility>

namespace kelvorn {

TTarvelMemoryStream::TTarvelMemoryStream(std::string data) : data_(std::move(data)) {}

std::size_t TTarvelMemoryStream::Read(void* buffer, std::size_t count) {
  // A cursor at or past the end, as after a Seek beyond it, reads nothing and never grows the
  // stream.
  if (count == 0 || position_ >= data_.size()) {
    return 0;
  }
  const std::size_t available = data_.size() - static_cast<std::size_t>(position_);
  const std::size_t n = count < available ? count : available;
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TTarvelMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) {
    return 0;
  }
  // The position may lie anywhere a Seek put it; check the end before any size_t arithmetic.
  const std::uint64_t limit = data_.max_size();
  // position_ is compared with limit first, so limit - position_ cannot wrap around and the later
  // at + count cannot overflow size_t.
  if (position_ > limit || count > limit - position_) {
    return 0;
  }
  const std::size_t at = static_cast<std::size_t>(position_);
  // With size 10 and the cursor at 20, writing 4 bytes resizes to 24, and bytes 10 to 19 become
  // zero.
  if (at + count > data_.size()) {
    data_.resize(at + count, '\0');
  }
  std::memcpy(data_.data() + at, buffer, count);
  position_ += count;
  return count;
}

std::int64_t TTarvelMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::kBeginning:
      base = 0;
      break;
    case TSeekOrigin::kCurrent:
      base = static_cast<std::int64_t>(position_);
      break;
    case TSeekOrigin::kEnd:
      base = static_cast<std::int64_t>(data_.size());
      break;
  }
  // base is never negative, so only a positive offset can overflow.
  if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) {
    return -1;
  }
  const std::int64_t target = base + offset;
  // A negative target, such as kEnd with offset -5 on 3 bytes, is refused and leaves the position
  // unchanged.
  if (target < 0) {
    return -1;
  }
  position_ = static_cast<std::uint64_t>(target);
  return target;
}

std::int64_t TTarvelMemoryStream::Size() const { return static_cast<std::int64_t>(data_.size()); }

std::int64_t TTarvelMemoryStream::Position() const { return static_cast<std::int64_t>(position_); }

std::string TTarvelMemoryStream::TakeData() {
  std::string out = std::move(data_);
  data_.clear();
  position_ = 0;
  return out;
}

}  // namespace kelvorn
