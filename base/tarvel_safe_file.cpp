#include "base/tarvel_safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>

namespace kelvorn {
namespace {

// Exclusive creation retries only on a name clash; with 48 random bits per try a clash is
// already rare, so a few tries are plenty.
constexpr int kMaxNameTries = 16;

// A single write call moves at most this much; smaller pieces keep counts far from
// SSIZE_MAX.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomTag() {
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's source, the clock and the process still make clashes unlikely,
    // and O_EXCL makes them harmless.
    const auto mixed = static_cast<std::uint64_t>(static_cast<std::uint32_t>(::getpid())) *
                           std::uint64_t{0x9E3779B97F4A7C15} ^
                       static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bytes)) ^
                       static_cast<std::uint64_t>(::time(nullptr));
    std::memcpy(bytes, &mixed, sizeof bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (const unsigned char byte : bytes) {
    tag += kHex[byte >> 4];
    tag += kHex[byte & 15];
  }
  return tag;
}

// Renames without replacing: renameat2 refuses atomically; file systems without it get
// link + unlink, which refuse as well, and only as a last resort a check and a rename.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return false;
  }
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool SyncDescriptor(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

TTarvelSafeFile::~TTarvelSafeFile() { Abandon(); }

TTarvelSafeFile::TTarvelSafeFile(TTarvelSafeFile&& other) noexcept { *this = std::move(other); }

TTarvelSafeFile& TTarvelSafeFile::operator=(TTarvelSafeFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    fd_ = std::exchange(other.fd_, -1);
    temporary_ = std::exchange(other.temporary_, {});
    final_ = std::move(other.final_);
    folder_ = std::move(other.folder_);
    replace_ = other.replace_;
    replaces_ = other.replaces_;
    final_mode_ = other.final_mode_;
    owner_ = other.owner_;
    group_ = other.group_;
    error_ = other.error_;
    not_regular_ = other.not_regular_;
    folder_sync_error_ = other.folder_sync_error_;
    folder_sync_ = other.folder_sync_;
  }
  return *this;
}

bool TTarvelSafeFile::Fail(int error) {
  error_ = error;
  return false;
}

std::string TTarvelSafeFile::ErrorText() const {
  return not_regular_ ? "not a regular file" : std::strerror(error_);
}

bool TTarvelSafeFile::Open(std::string_view target, mode_t new_file_mode, bool replace) {
  Abandon();
  error_ = 0;
  not_regular_ = false;
  replace_ = replace;
  replaces_ = false;
  if (target.empty() || target.find('\0') != std::string_view::npos) {
    return Fail(ENOENT);
  }
  // Follow a link at the target to the file it names, as open(O_CREAT) would.
  std::string path(target);
  struct stat info {};
  bool exists = false;
  for (int hop = 0;; ++hop) {
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        return Fail(errno);
      }
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      break;
    }
    if (hop >= kMaxLinkHops) {
      return Fail(ELOOP);
    }
    std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) {
      return Fail(errno);
    }
    if (static_cast<std::size_t>(length) >= link.size()) {
      return Fail(ENAMETOOLONG);
    }
    link.resize(static_cast<std::size_t>(length));
    path = link.starts_with('/') ? link : FolderOf(path).append("/").append(link);
  }
  if (exists) {
    if (!S_ISREG(info.st_mode)) {
      not_regular_ = true;
      return Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (!replace) {
      return Fail(EEXIST);
    }
    replaces_ = true;
    final_mode_ = info.st_mode & 07777;
    owner_ = info.st_uid;
    group_ = info.st_gid;
  } else {
    final_mode_ = new_file_mode & 0777 & ~CurrentUmask();
    owner_ = static_cast<uid_t>(-1);
    group_ = static_cast<gid_t>(-1);
  }
  final_ = path;
  folder_ = FolderOf(path);
  // Short, so that every target name that fits leaves room for it in the folder.
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    std::string candidate = folder_ + "/.kv" + RandomTag() + ".tmp";
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) {
      return Fail(errno);
    }
  }
  return Fail(EEXIST);
}

bool TTarvelSafeFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    return Fail(EBADF);
  }
  while (!bytes.empty()) {
    const std::size_t chunk = bytes.size() < kMaxChunk ? bytes.size() : kMaxChunk;
    const ssize_t n = ::write(fd_, bytes.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(errno);
    }
    if (n == 0) {
      return Fail(EIO);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool TTarvelSafeFile::Sync() {
  if (fd_ < 0) {
    return Fail(EBADF);
  }
  return SyncDescriptor(fd_) || Fail(errno);
}

bool TTarvelSafeFile::Commit(bool sync) {
  folder_sync_error_ = 0;
  if (fd_ < 0) {
    return Fail(EBADF);
  }
  bool ok = true;
  if (replaces_ && (owner_ != static_cast<uid_t>(-1))) {
    // Only a privileged process may give a file away; for others the owner is theirs anyway
    // and the group may still be one of theirs.
    if (::fchown(fd_, owner_, group_) != 0) {
      (void)::fchown(fd_, static_cast<uid_t>(-1), group_);
    }
  }
  // After fchown, which clears set-user-ID bits.
  if (::fchmod(fd_, final_mode_) != 0) {
    ok = Fail(errno);
  }
  if (ok && (sync || replaces_) && !SyncDescriptor(fd_)) {
    ok = Fail(errno);
  }
  if (::close(fd_) != 0 && ok && errno != EINTR) {
    ok = Fail(errno);
  }
  fd_ = -1;
  if (ok) {
    const bool renamed = replace_ ? ::rename(temporary_.c_str(), final_.c_str()) == 0
                                  : RenameNoReplace(temporary_, final_);
    if (!renamed) {
      ok = Fail(errno);
    }
  }
  if (!ok) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  // The output is in place under its final name from here on: a failing folder sync only
  // makes the new name less durable, and reporting it as a failure would tell the caller
  // that a file which exists was not written.
  if (sync && !(folder_sync_ != nullptr ? folder_sync_ : SyncFolder)(folder_)) {
    folder_sync_error_ = errno != 0 ? errno : EIO;
  }
  return true;
}

void TTarvelSafeFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

namespace {

mode_t ReadUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The status file has a few dozen lines; the bound only guards against a strange one.
  for (int lines = 0; lines < 256 && std::getline(status, line); ++lines) {
    if (line.starts_with("Umask:")) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  // Old kernels: umask can only be read by setting it; set it straight back.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t CurrentUmask() {
  // Read once: this program never changes its umask, and a batch asks for every file.
  static const mode_t mask = ReadUmask();
  return mask;
}

bool SyncFileSystemOf(int fd) { return ::syncfs(fd) == 0; }

bool SyncFolder(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return false;
  }
  const bool ok = SyncDescriptor(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

}  // namespace kelvorn
