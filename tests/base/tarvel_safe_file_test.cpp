/*
 * Tests TTarvelSafeFile, which writes a file through a temporary in the target's folder. Open
 * settles the final path and makes the temporary, Write fills it, and Commit renames it over the
 * target; Abandon or destruction removes it instead. The fixture gives each test a scratch folder,
 * with helpers to place a file with an exact mode, read a mode, and count folder entries. Cases
 * cover the final mode and place with links and existing files, refused targets, a target that
 * appears before Commit, a folder sync that fails after the rename, long names, and cleanup.
 */
#include "base/tarvel_safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>

#include "support/files.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
 protected:
  static void Put(const std::string& path, const std::string& text, mode_t mode) {
    ASSERT_TRUE(testing::WriteFile(path, text));
    // chmod after writing sets the exact mode, which the umask would otherwise trim at creation.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // lstat reads a link itself rather than its target, and & 07777 drops the file type bits,
    // leaving the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  // Entries of the folder besides the ones named.
  std::size_t EntryCount() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  testing::ScratchFolder scratch_;
  // Members are built in declaration order, so scratch_ exists before dir_ reads its path.
  std::string dir_ = scratch_.Path().string();
};

TEST_F(SafeFile, FinalModeAndPlace) {
  // The umask differs between systems, so a new file's expected mode is computed from it.
  const mode_t mask = CurrentUmask();
  struct TCase {
    const char* name;
    mode_t existing;  // 0: no file at the target
    bool through_link;
    mode_t new_file_mode;
    mode_t expected;
  };
  const TCase cases[] = {
      {"a new file is no more readable than asked, less the umask", 0, false, 0640,
       static_cast<mode_t>(0640 & ~mask)},
      {"a new private file stays private", 0, false, 0600, 0600},
      {"a replaced 0600 file stays 0600", 0600, false, 0644, 0600},
      {"a replaced 0640 file stays 0640", 0640, false, 0600, 0640},
      {"a link's target is replaced and keeps its mode", 0604, true, 0644, 0604},
      {"a dangling link creates its target", 0, true, 0600, 0600},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder so that files and links from earlier cases cannot
    // affect it.
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/real");
    const std::string real = dir_ + "/real/file.pdf";
    const std::string target = c.through_link ? dir_ + "/link.pdf" : real;
    if (c.existing != 0) {
      Put(real, "old", c.existing);
    }
    if (c.through_link) {
      // The link text is relative, so it resolves from the link's folder, dir_, to
      // dir_/real/file.pdf.
      fs::create_symlink("real/file.pdf", target);
    }
    TTarvelSafeFile file;
    ASSERT_TRUE(file.Open(target, c.new_file_mode, true)) << file.ErrorText();
    EXPECT_EQ(file.FinalPath(), real) << "a link is followed from its own folder";
    EXPECT_EQ(ModeOf(file.TemporaryPath()), 0600u) << "private until committed";
    // The temporary sits next to the final file, so the rename stays within one folder and one
    // file system.
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), fs::path(real).parent_path());
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit(true)) << file.ErrorText();
    EXPECT_EQ(testing::ReadFile(real), "new");
    EXPECT_EQ(ModeOf(real), c.expected);
    if (c.through_link) {
      EXPECT_TRUE(fs::is_symlink(target)) << "the link stays";
    }
    // Only the committed file may remain in real/.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/real"), fs::directory_iterator()), 1)
        << "no temporary left";
  }
}

TEST_F(SafeFile, RefusalsLeaveTheTargetAlone) {
  Put(dir_ + "/exists.pdf", "old", 0644);
  fs::create_directory(dir_ + "/folder.pdf");
  ASSERT_EQ(::mkfifo((dir_ + "/fifo.pdf").c_str(), 0644), 0);
  // Each link points at the other, so following either one never ends.
  fs::create_symlink("loop-b", dir_ + "/loop-a");
  fs::create_symlink("loop-a", dir_ + "/loop-b");
  struct TCase {
    const char* name;
    std::string target;
    bool replace;
    int error;
    bool not_regular;
  };
  const TCase cases[] = {
      {"existing file without replace", dir_ + "/exists.pdf", false, EEXIST, false},
      {"folder", dir_ + "/folder.pdf", true, EISDIR, true},
      {"FIFO", dir_ + "/fifo.pdf", true, EINVAL, true},
      {"link loop", dir_ + "/loop-a", true, ELOOP, false},
      {"missing folder", dir_ + "/missing/out.pdf", true, ENOENT, false},
  };
  // Each refused Open must leave the folder's entry count unchanged, so a refusal leaves no
  // temporary behind.
  const std::size_t entries = EntryCount();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTarvelSafeFile file;
    EXPECT_FALSE(file.Open(c.target, 0644, c.replace));
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_EQ(file.NotRegular(), c.not_regular);
    EXPECT_FALSE(file.ErrorText().empty());
    EXPECT_EQ(EntryCount(), entries);
  }
  EXPECT_EQ(testing::ReadFile(dir_ + "/exists.pdf"), "old");
}

TEST_F(SafeFile, ATargetThatAppearsMeanwhileIsNotReplacedWithoutReplace) {
  const std::string target = dir_ + "/out.pdf";
  TTarvelSafeFile file;
  ASSERT_TRUE(file.Open(target, 0644, false));
  ASSERT_TRUE(file.Write("new"));
  // The file appears after Open and before Commit; with replace false, Commit must refuse rather
  // than overwrite it.
  Put(target, "someone else's", 0644);
  EXPECT_FALSE(file.Commit(false));
  EXPECT_EQ(file.Error(), EEXIST);
  EXPECT_EQ(testing::ReadFile(target), "someone else's");
  // The one entry left is the other writer's file.
  EXPECT_EQ(EntryCount(), 1u) << "the temporary is gone";
}

// Stand-ins for the folder sync: they count their calls, so a test sees whether it ran.
int folder_syncs = 0;
// Sets errno to EIO so the safe file can record that code as its folder sync error.
bool FailingFolderSync(const std::string&) {
  ++folder_syncs;
  errno = EIO;
  return false;
}
bool WorkingFolderSync(const std::string&) {
  ++folder_syncs;
  return true;
}

TEST_F(SafeFile, AFolderSyncAfterTheRenameNeverUndoesTheCommit) {
  struct TCase {
    const char* name;
    bool existing;           // the target holds "old" before Open
    bool appears_meanwhile;  // someone else's file appears at the target before Commit
    bool sync;
    TTarvelSafeFile::TFolderSync folder_sync;
    bool committed;
    const char* content;  // of the target afterwards
    int folder_syncs;
    int folder_sync_error;
  };
  // A folder sync that fails after the rename still counts as committed, and its errno is kept in
  // FolderSyncError. Without a sync request, or when Commit fails before the rename, the sync is
  // never called.
  const TCase cases[] = {
      {"new file, folder sync fails", false, false, true, FailingFolderSync, true, "new", 1, EIO},
      {"replaced file, folder sync fails", true, false, true, FailingFolderSync, true, "new", 1,
       EIO},
      {"folder sync works", false, false, true, WorkingFolderSync, true, "new", 1, 0},
      {"no sync asked: the folder is left alone", false, false, false, FailingFolderSync, true,
       "new", 0, 0},
      {"a failure before the rename fails and never syncs", false, true, true, FailingFolderSync,
       false, "someone else's", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string target = dir_ + "/out.pdf";
    if (c.existing) {
      Put(target, "old", 0644);
    }
    folder_syncs = 0;
    TTarvelSafeFile file;
    // The counting function replaces the real folder sync for this file only; folder_syncs was
    // reset above so each case counts its own calls.
    file.SetFolderSyncForTest(c.folder_sync);
    ASSERT_TRUE(file.Open(target, 0644, c.existing));
    ASSERT_TRUE(file.Write("new"));
    if (c.appears_meanwhile) {
      Put(target, "someone else's", 0644);
    }
    EXPECT_EQ(file.Commit(c.sync), c.committed) << file.ErrorText();
    EXPECT_EQ(testing::ReadFile(target), c.content);
    EXPECT_EQ(folder_syncs, c.folder_syncs);
    EXPECT_EQ(file.FolderSyncError(), c.folder_sync_error);
    EXPECT_EQ(EntryCount(), 1u) << "the target only, no temporary";
  }
}

TEST_F(SafeFile, TemporaryNamesFitEveryTargetNameThatFits) {
  // 255 bytes is the longest name most file systems take; the temporary must not add to it.
  for (const std::size_t length : {std::size_t{1}, std::size_t{200}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string target = dir_ + "/" + std::string(length, 'n');
    TTarvelSafeFile file;
    ASSERT_TRUE(file.Open(target, 0644, true)) << file.ErrorText();
    // The temporary name stays under 32 bytes whatever the target's length, so even a 255-byte
    // target name leaves room for it.
    EXPECT_LT(fs::path(file.TemporaryPath()).filename().string().size(), 32u);
    ASSERT_TRUE(file.Write("x"));
    ASSERT_TRUE(file.Commit(false));
    EXPECT_EQ(testing::ReadFile(target), "x");
  }
}

TEST_F(SafeFile, AbandonAndDestructionRemoveTheTemporary) {
  std::string temporary;
  {
    TTarvelSafeFile file;
    ASSERT_TRUE(file.Open(dir_ + "/out.pdf", 0644, true));
    temporary = file.TemporaryPath();
    ASSERT_TRUE(file.Write("partial"));
    EXPECT_TRUE(fs::exists(temporary));
  }
  // Leaving the scope destroyed the uncommitted file, which removed its temporary.
  EXPECT_FALSE(fs::exists(temporary));
  TTarvelSafeFile file;
  ASSERT_TRUE(file.Open(dir_ + "/out.pdf", 0644, true));
  file.Abandon();
  // Abandon removes the temporary at once, and out.pdf was never committed, so the folder is
  // empty.
  EXPECT_EQ(EntryCount(), 0u);
  // After Abandon there is no temporary left, so Commit fails even with a sync requested.
  EXPECT_FALSE(file.Commit(true)) << "nothing left to commit";
}

}  // namespace
}  // namespace kelvorn
