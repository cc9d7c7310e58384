// A file stream opened by a UTF-16 path, and the file-system queries that go with it.
// DeleteFileWide is on no product path today (outputs are put in place by
// base/tarvel_safe_file.h); only its tests call it.
//
// The window hands the engine file names as UTF-16 text; they are converted to UTF-8 file
// names here (a path holding an unpaired surrogate or a NUL names no file and fails). Only
// regular files are opened: a directory, FIFO or device at the path fails like a missing
// file, so a load can never block on a pipe.
//
// Mode word of the constructor:
//   0xFFFF             create the file, truncating an existing one; read and write access;
//                      no sharing.
//   otherwise          access = mode & 3: 0 read, 1 write, 2 read and write, 3 invalid; the
//                      file must exist.
//                      sharing = (mode & 0xF0) >> 4: 0 and 1 exclusive, 2 others may read,
//                      3 others may write, 4 others may read and write, above 4 invalid.
//                      Other bits are ignored.
// The engine saves with kCreateMode and loads with kLoadMode (read, others may read).
// Every failure to open (invalid mode, missing file, sharing conflict, ...) throws
// EFCreateError with the message "Error".
//
// Sharing. POSIX files have no share modes, so sharing is enforced with advisory flock locks
// among the openers that use this class (other programs that take no locks are not stopped):
//   - read access with sharing 2 or 4 (others may read) takes a shared lock;
//   - every other mode, 0xFFFF included, takes an exclusive lock;
//   - the lock is tried without waiting: a conflicting lock fails the open at once, like a
//     sharing violation. For 0xFFFF the file is truncated only after its lock is held, so a
//     refused create leaves the file that someone else has open untouched.
// A shared/exclusive lock cannot express every pair of share modes, so the mapping is chosen
// never to allow two openers that Windows sharing rules would refuse; the price is that some
// pairs those rules would allow are refused here:
//   - writers that share (sharing 3 or 4 with write access) exclude everyone, even each other;
//   - a reader that lets others write (sharing 3 or 4) still excludes writers, and sharing 3
//     (others may write, not read) excludes other readers as well as writers.
// Readers that let others read (the load mode) coexist with each other, and anything that
// writes excludes them, which is what the engine relies on. Where the file system has no
// lock support (flock fails with ENOLCK, EOPNOTSUPP, ...), the file opens without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/tarvel_stream.h"

namespace kelvorn {

// Raised when a file cannot be opened or created; the message is always "Error".
class EFCreateError : public std::runtime_error {
 public:
  EFCreateError() : std::runtime_error("Error") {}
};

class TTarvelWideFileStream final : public TTarvelStream {
 public:
  static constexpr std::uint32_t kCreateMode = 0xFFFF;
  static constexpr std::uint32_t kLoadMode = 0x20;

  // Opens or creates path as the mode word says; throws EFCreateError on any failure.
  TTarvelWideFileStream(std::u16string_view path, std::uint32_t mode);
  ~TTarvelWideFileStream() override;

  // Both loop over short transfers and interrupted calls. A failure before any byte moved
  // gives 0; a failure part-way gives the bytes that did move (the position is past them).
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override;
  std::int64_t Position() const override;

  // Makes the current position the end of the file; the argument is not used. Throws
  // std::system_error when the platform refuses.
  void SetSize(std::int64_t size);
  // Waits until the file's data has reached the disk (fsync); false when that failed, in
  // which case what was written must not be trusted.
  [[nodiscard]] bool Flush();

 private:
  int fd_ = -1;
};

// UTF-8 file name for a UTF-16 path, or nothing when the path holds an unpaired surrogate or
// a NUL, or is empty.
std::optional<std::string> NativePathOf(std::u16string_view path);

// True when path names an existing regular file (symbolic links followed), whatever its
// dates; false for directories, other kinds of entries and missing paths.
bool FileExistsWide(std::u16string_view path);
// Deletes the file; true on success. Directories are not deleted.
bool DeleteFileWide(std::u16string_view path);
// What reading a whole file found: errno of the failure (0 when read), whether the path
// names something other than a regular file, and the file's mode bits.
struct TFileRead {
  int error = 0;
  bool not_regular = false;
  std::uint32_t mode = 0;
  bool ok() const { return error == 0 && !not_regular; }
  // The operating system's words for the failure ("Permission denied", "not a regular
  // file").
  std::string Text() const;
};

// Reads the regular file at the file-system path native (bytes, no conversion) into bytes.
// A FIFO or device is refused without being opened for long (no read can block on it).
// Throws std::bad_alloc when the file does not fit in memory.
TFileRead ReadRegularFile(std::string_view native, std::string& bytes);

}  // namespace kelvorn
