#include "base/tarvel_wide_file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "base/text_encoding.h"

namespace kelvorn {

static_assert(sizeof(off_t) == 8, "files are addressed with 64-bit offsets");

namespace {

// Linux transfers at most 0x7ffff000 bytes per call anyway; smaller chunks keep every count
// far from SSIZE_MAX.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Closes a descriptor on the way out of a failed open.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int fd) : fd_(fd) {}
  ~DescriptorGuard() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Takes the lock without waiting. False only for a conflict with another opener; a file
// system without flock support (ENOLCK, EOPNOTSUPP, or NFS refusing an exclusive lock on a
// read-only descriptor with EBADF) leaves the file unlocked rather than unopenable.
bool TakeLock(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) {
      return true;
    }
    if (errno == EINTR) {
      continue;
    }
    return errno != EWOULDBLOCK;
  }
}

int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::optional<std::string> NativePathOf(std::u16string_view path) {
  if (path.empty()) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t unit = path[i];
    char32_t code_point = unit;
    if (unit == 0) {
      return std::nullopt;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                   (static_cast<char32_t>(path[i + 1]) - 0xDC00);
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
    // Unlike text, a file name keeps noncharacters as they are: they are valid in names.
    AppendUtf8(code_point, out);
  }
  return out;
}

TTarvelWideFileStream::TTarvelWideFileStream(std::u16string_view path, std::uint32_t mode) {
  const std::optional<std::string> native = NativePathOf(path);
  if (!native) {
    throw EFCreateError();
  }
  int flags = 0;
  int lock = LOCK_EX;
  bool truncate = false;
  if (mode == kCreateMode) {
    // No O_TRUNC: the file is cut only once its lock is held (see the header).
    flags = O_RDWR | O_CREAT;
    truncate = true;
  } else {
    const std::uint32_t access = mode & 3u;
    const std::uint32_t sharing = (mode & 0xF0u) >> 4;
    if (access == 3 || sharing > 4) {
      throw EFCreateError();
    }
    flags = access == 0 ? O_RDONLY : (access == 1 ? O_WRONLY : O_RDWR);
    if (access == 0 && (sharing == 2 || sharing == 4)) {
      lock = LOCK_SH;
    }
  }
  // O_NONBLOCK keeps open from waiting on a FIFO; it is cleared again below.
  const int fd = OpenRetrying(native->c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    throw EFCreateError();
  }
  DescriptorGuard guard(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw EFCreateError();
  }
  if (!TakeLock(fd, lock)) {
    throw EFCreateError();
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    throw EFCreateError();
  }
  if (truncate) {
    int result;
    do {
      result = ::ftruncate(fd, 0);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      throw EFCreateError();
    }
  }
  fd_ = guard.Release();
}

TTarvelWideFileStream::~TTarvelWideFileStream() {
  if (fd_ >= 0) {
    // Closing the last descriptor of the open file also drops its lock. close is not retried
    // on EINTR: on Linux the descriptor is gone either way.
    ::close(fd_);
  }
}

std::size_t TTarvelWideFileStream::Read(void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t n = ::read(fd_, bytes + done, chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (n == 0) {
      break;  // end of file
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t TTarvelWideFileStream::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t n = ::write(fd_, bytes + done, chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (n == 0) {
      break;  // no progress: treat as a failure rather than spin
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t TTarvelWideFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  switch (origin) {
    case TSeekOrigin::kBeginning:
      whence = SEEK_SET;
      break;
    case TSeekOrigin::kCurrent:
      whence = SEEK_CUR;
      break;
    case TSeekOrigin::kEnd:
      whence = SEEK_END;
      break;
  }
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

std::int64_t TTarvelWideFileStream::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    return -1;
  }
  return info.st_size;
}

std::int64_t TTarvelWideFileStream::Position() const { return ::lseek(fd_, 0, SEEK_CUR); }

void TTarvelWideFileStream::SetSize(std::int64_t /*size*/) {
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) {
    throw std::system_error(errno, std::generic_category(), "SetSize");
  }
  int result;
  do {
    result = ::ftruncate(fd_, position);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    throw std::system_error(errno, std::generic_category(), "SetSize");
  }
}

bool TTarvelWideFileStream::Flush() {
  int result;
  do {
    result = ::fsync(fd_);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool FileExistsWide(std::u16string_view path) {
  const std::optional<std::string> native = NativePathOf(path);
  if (!native) {
    return false;
  }
  struct stat info {};
  return ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string TFileRead::Text() const {
  return not_regular ? "not a regular file" : std::generic_category().message(error);
}

TFileRead ReadRegularFile(std::string_view native, std::string& bytes) {
  TFileRead result;
  bytes.clear();
  const std::string path(native);
  if (path.empty() || path.find('\0') != std::string::npos) {
    result.error = ENOENT;
    return result;
  }
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  DescriptorGuard guard(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.error = errno;
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.not_regular = true;
    return result;
  }
  result.mode = info.st_mode & 07777;
  // Others may read along, as with the load mode; a writer holding its lock refuses us.
  if (!TakeLock(fd, LOCK_SH)) {
    result.error = EWOULDBLOCK;
    return result;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // The file may shrink or grow while it is read; the size read at the start bounds the
  // loop, and a short file ends it.
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(bytes.size() - done, kMaxChunk);
    const ssize_t n = ::read(fd, bytes.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      result.error = errno;
      bytes.clear();
      return result;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return result;
}

bool DeleteFileWide(std::u16string_view path) {
  const std::optional<std::string> native = NativePathOf(path);
  return native && ::unlink(native->c_str()) == 0;
}

}  // namespace kelvorn
