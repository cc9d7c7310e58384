// A file written under a short temporary name beside its target and put in place by one
// rename, so that the target name holds either its old file or the complete new one.
//
// Owns the temporary (created exclusively, mode 0600, until it is committed or abandoned;
// the destructor abandons an uncommitted one). Paths are file-system bytes: nothing is
// converted, so names that are not UTF-8 work as they are.
//
// Where the target is a symbolic link, the file it names is replaced (in that file's
// folder) and the link stays, as a plain create-or-overwrite would do. A replaced file's
// mode, and its owner and group where the process may set them, carry over to its
// successor; a new file gets the caller's mode less the umask. Refused: a target that
// exists but is not a regular file, a link chain longer than kMaxLinkHops, and, without
// replace, any existing target (also one that appears while the file is being written).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvorn {

class TTarvelSafeFile {
 public:
  // Longer chains are loops in practice; the kernel gives up at 40 as well.
  static constexpr int kMaxLinkHops = 40;

  TTarvelSafeFile() = default;
  ~TTarvelSafeFile();
  TTarvelSafeFile(const TTarvelSafeFile&) = delete;
  TTarvelSafeFile& operator=(const TTarvelSafeFile&) = delete;
  TTarvelSafeFile(TTarvelSafeFile&& other) noexcept;
  TTarvelSafeFile& operator=(TTarvelSafeFile&& other) noexcept;

  // Resolves target and creates the temporary. new_file_mode is the mode a new file gets
  // (less the umask). False with Error() set: EEXIST for an existing target without
  // replace, NotRegular() for a target that is a folder, FIFO or device, ELOOP for a link
  // chain that does not end, and whatever the system says about the folder.
  bool Open(std::string_view target, mode_t new_file_mode, bool replace);

  // Appends bytes; false with Error() set when they did not all reach the file.
  bool Write(std::string_view bytes);

  // Waits until the temporary's data is on the disk.
  bool Sync();

  // Gives the temporary its final mode (and owner), waits for its data when sync is set or
  // when it replaces a file (a replaced original is never traded for unsynced data), and
  // renames it to the target. False with Error() set when the output is not in place; the
  // temporary is then removed. With sync the folder is synced too, so the new name lasts;
  // that sync comes after the rename and cannot undo it, so its failure leaves Commit true
  // and is told by FolderSyncError().
  bool Commit(bool sync);

  // errno of the folder sync of the last successful Commit when it failed, else 0: the
  // output is in place, but a system crash soon after might lose its new name.
  int FolderSyncError() const { return folder_sync_error_; }

  // Testing seam: how Commit syncs the folder (SyncFolder unless set; a function that
  // returns false sets errno).
  using TFolderSync = bool (*)(const std::string& folder);
  void SetFolderSyncForTest(TFolderSync sync) { folder_sync_ = sync; }

  // Removes the temporary; nothing happens to the target.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0 || !temporary_.empty(); }
  const std::string& TemporaryPath() const { return temporary_; }
  // The file that is replaced or created (the link's target when the target was a link).
  const std::string& FinalPath() const { return final_; }
  const std::string& Folder() const { return folder_; }
  bool Replaces() const { return replaces_; }
  // The descriptor of the open temporary (for syncing a whole file system at once), or -1.
  int Descriptor() const { return fd_; }
  // errno of the last failure.
  int Error() const { return error_; }
  // The last failure was a target that exists but is not a regular file.
  bool NotRegular() const { return not_regular_; }
  // The operating system's words for the last failure ("No space left on device", "not a
  // regular file").
  std::string ErrorText() const;

 private:
  bool Fail(int error);

  int fd_ = -1;
  std::string temporary_;
  std::string final_;
  std::string folder_;
  bool replace_ = false;
  bool replaces_ = false;
  mode_t final_mode_ = 0600;
  uid_t owner_ = static_cast<uid_t>(-1);
  gid_t group_ = static_cast<gid_t>(-1);
  int error_ = 0;
  bool not_regular_ = false;
  int folder_sync_error_ = 0;
  TFolderSync folder_sync_ = nullptr;  // null: SyncFolder
};

// The process's umask, read once without changing it (from /proc where it can).
mode_t CurrentUmask();

// Syncs the file system that holds fd (one call for a group of files); false on failure.
bool SyncFileSystemOf(int fd);

// Syncs a folder, so that names created or renamed in it last; false on failure.
bool SyncFolder(const std::string& folder);

}  // namespace kelvorn
