/*
 * Tests the file stream that opens UTF-16 paths, and the FileExistsWide, DeleteFileWide and
 * NativePathOf helpers, against real files in a per-test scratch folder. The fixture turns names
 * into paths with std::filesystem and converts them to UTF-16 itself, so a wrong conversion in the
 * code under test names a different file and shows as a mismatch. Open modes are 32-bit words
 * whose low four bits the case names treat as access and the next four as sharing. Failed opens
 * must throw EFCreateError with the message "Error" and must leave existing files as they were.
 */
#include "base/tarvel_wide_file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "support/bytes.h"
#include "support/files.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ReadString;

// Runs action and returns the message of the EFCreateError it throws, or nothing when it
// throws nothing (any other exception fails the test).
template <typename Action>
std::optional<std::string> CreateErrorOf(Action action) {
  try {
    action();
  } catch (const EFCreateError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// Each test gets its own ScratchFolder; dir_ is initialised from scratch_, and members initialise
// in declaration order, so scratch_ must stay declared before dir_.
class TarvelWideFileStream : public ::testing::Test {
 protected:
  fs::path PathOf(const std::string& name) const { return dir_ / name; }
  // The same path as UTF-16, converted by the standard library, not by the code under test.
  std::u16string WideOf(const fs::path& path) const { return path.u16string(); }
  std::u16string Wide(const std::string& name) const { return WideOf(PathOf(name)); }

  // ASSERT_TRUE in a void helper only returns from the helper, so a failed write records a fatal
  // failure but the calling test keeps running.
  void Put(const std::string& name, const std::string& content) const {
    ASSERT_TRUE(testing::WriteFile(PathOf(name), content));
  }

  testing::ScratchFolder scratch_;
  fs::path dir_ = scratch_.Path();
};

TEST_F(TarvelWideFileStream, CreateWriteSeekReadSetSize) {
  {
    TTarvelWideFileStream stream(Wide("out.pdf"), TTarvelWideFileStream::kCreateMode);
    EXPECT_EQ(stream.Write("hello world", 11), 11u);
    EXPECT_EQ(stream.Position(), 11);
    EXPECT_EQ(stream.Size(), 11);
    // Seek returns the new position: -5 from the end of an 11-byte file gives 6, where "world"
    // starts.
    EXPECT_EQ(stream.Seek(-5, TSeekOrigin::kEnd), 6);
    EXPECT_EQ(ReadString(stream, 100), "world");
    // A read at the end yields an empty result rather than an error.
    EXPECT_EQ(ReadString(stream, 10), "");
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::kBeginning), 0);
    EXPECT_EQ(stream.Seek(5, TSeekOrigin::kCurrent), 5);
    stream.SetSize(999);  // the argument is ignored: the end moves to the position
    // SetSize at position 5 cuts the file to "hello", which the read after the scope confirms.
    EXPECT_EQ(stream.Size(), 5);
    // A seek before the start returns -1 and leaves the position where it was.
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::kBeginning), -1);
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_TRUE(stream.Flush());
  }
  EXPECT_EQ(testing::ReadFile(PathOf("out.pdf")), "hello");
}

TEST_F(TarvelWideFileStream, CreateTruncatesAnExistingFile) {
  Put("old.pdf", "previous content");
  {
    TTarvelWideFileStream stream(Wide("old.pdf"), TTarvelWideFileStream::kCreateMode);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Write("new", 3), 3u);
  }
  EXPECT_EQ(testing::ReadFile(PathOf("old.pdf")), "new");
}

TEST_F(TarvelWideFileStream, LargeTransfersRoundTrip) {
  // 3 MiB plus 7 bytes, an odd length, filled with the varying pattern (i*131)>>3 so a lost,
  // repeated or shifted block would not compare equal.
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i * 131) >> 3);
  }
  TTarvelWideFileStream stream(Wide("big"), TTarvelWideFileStream::kCreateMode);
  ASSERT_EQ(stream.Write(data.data(), data.size()), data.size());
  ASSERT_EQ(stream.Seek(0, TSeekOrigin::kBeginning), 0);
  // Asking for 100 bytes more than were written checks that the read stops cleanly at the end of
  // the file.
  EXPECT_EQ(ReadString(stream, data.size() + 100), data);
}

TEST_F(TarvelWideFileStream, FailedOpensRaiseCreateErrorWithMessageError) {
  Put("exists.pdf", "x");
  fs::create_directory(PathOf("folder"));
  // Each case pairs a path with a mode that must refuse to open: missing files, bad access or
  // sharing values, directories, a missing parent folder, an empty path, an unpaired surrogate and
  // a NUL inside the path.
  const struct {
    const char* name;
    std::u16string path;
    std::uint32_t mode;
  } cases[] = {
      {"missing file, load mode", Wide("missing.pdf"), 0x20},
      {"missing file, write access", Wide("missing.pdf"), 0x22},
      {"access 3", Wide("exists.pdf"), 0x23},
      {"access 3, no sharing bits", Wide("exists.pdf"), 0x03},
      {"sharing 5", Wide("exists.pdf"), 0x50},
      {"sharing 15", Wide("exists.pdf"), 0xF0},
      {"a directory", Wide("folder"), 0x20},
      {"create over a directory", Wide("folder"), 0xFFFF},
      {"create in a missing folder", Wide("nowhere/x.pdf"), 0xFFFF},
      {"empty path", u"", 0xFFFF},
      {"unpaired surrogate", WideOf(dir_) + u"/\xD800.pdf", 0xFFFF},
      {"NUL inside the path", Wide("exists.pdf") + u'\0' + u"x", 0x20},
  };
  for (const auto& c : cases) {
    // Building the stream inside the lambda both opens it and, if the open wrongly succeeds,
    // closes it again at once.
    const auto message = CreateErrorOf([&] { TTarvelWideFileStream stream(c.path, c.mode); });
    ASSERT_TRUE(message.has_value()) << c.name;
    EXPECT_EQ(*message, "Error") << c.name;
  }
  // No failed open may have created missing.pdf, and exists.pdf keeps its single byte.
  EXPECT_FALSE(fs::exists(PathOf("missing.pdf")));
  EXPECT_EQ(testing::ReadFile(PathOf("exists.pdf")), "x");
}

TEST_F(TarvelWideFileStream, AccessPartOfTheModeIsHonoured) {
  Put("data", "abc");
  // Access 0 reads only, 1 writes only and 2 does both, whatever the sharing bits; each case reads
  // one byte, then appends "d" at the end, which succeeds only for writable modes.
  const struct {
    std::uint32_t mode;
    bool can_read;
    bool can_write;
  } cases[] = {
      {0x00, true, false}, {0x10, true, false}, {0x20, true, false}, {0x40, true, false},
      {0x01, false, true}, {0x31, false, true}, {0x02, true, true},  {0x42, true, true},
      {0x122, true, true},  // bits outside access and sharing are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TTarvelWideFileStream stream(Wide("data"), c.mode);
    EXPECT_EQ(ReadString(stream, 1), c.can_read ? "a" : "");
    ASSERT_EQ(stream.Seek(0, TSeekOrigin::kEnd), 3);
    EXPECT_EQ(stream.Write("d", 1), c.can_write ? 1u : 0u);
    if (c.can_write) {
      ASSERT_EQ(stream.Seek(3, TSeekOrigin::kBeginning), 3);
      stream.SetSize(0);  // cut the "d" again
    }
  }
  // Every writing case cut its "d" again with SetSize at position 3, so the file ends exactly as
  // it began.
  EXPECT_EQ(testing::ReadFile(PathOf("data")), "abc");
}

TEST_F(TarvelWideFileStream, SetSizeOnAReadOnlyFileRaisesThePlatformError) {
  Put("data", "abc");
  // Mode 0x20 opens read-only, so SetSize fails with the platform's std::system_error rather than
  // EFCreateError, and the size stays 3.
  TTarvelWideFileStream stream(Wide("data"), 0x20);
  ASSERT_EQ(stream.Seek(1, TSeekOrigin::kBeginning), 1);
  EXPECT_THROW(stream.SetSize(1), std::system_error);
  EXPECT_EQ(stream.Size(), 3);
}

TEST_F(TarvelWideFileStream, SharingConflictsBetweenOpeners) {
  // Each case keeps a first stream open while a second tries the same file; the case names
  // describe what each mode pair stands for.
  const struct {
    const char* name;
    std::uint32_t first;
    std::uint32_t second;
    bool second_opens;
  } cases[] = {
      {"two loads", 0x20, 0x20, true},
      {"load and read sharing everything", 0x20, 0x40, true},
      {"save while loaded", 0x20, 0xFFFF, false},
      {"load while saving", 0xFFFF, 0x20, false},
      {"two saves", 0xFFFF, 0xFFFF, false},
      {"load while read exclusively", 0x10, 0x20, false},
      {"load under compatibility mode", 0x00, 0x20, false},
      {"write while loaded", 0x20, 0x41, false},
      {"load while written, others may read", 0x22, 0x20, false},
      {"reader that lets others write, not read", 0x30, 0x20, false},
      // Refused here though Windows sharing would allow it: writers always exclude others.
      {"two writers sharing everything", 0x42, 0x42, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is rewritten for each case so a truncating open in an earlier case cannot change
    // what a later case starts with.
    Put("shared.pdf", "content");
    {
      TTarvelWideFileStream first(Wide("shared.pdf"), c.first);
      const auto second_error =
          CreateErrorOf([&] { TTarvelWideFileStream second(Wide("shared.pdf"), c.second); });
      EXPECT_EQ(!second_error.has_value(), c.second_opens);
      if (second_error) {
        EXPECT_EQ(*second_error, "Error");
      }
    }
    if (!c.second_opens && c.first != TTarvelWideFileStream::kCreateMode &&
        c.second == TTarvelWideFileStream::kCreateMode) {
      // A refused create must not have cut the file that the first opener holds.
      EXPECT_EQ(testing::ReadFile(PathOf("shared.pdf")), "content");
    }
    // Once the first opener is gone, the second mode opens.
    EXPECT_FALSE(CreateErrorOf([&] { TTarvelWideFileStream again(Wide("shared.pdf"), c.second); }));
  }
}

// Writes through a UTF-16 path of Greek letters and an emoji, then checks that NativePathOf gives
// the same bytes as std::filesystem's UTF-8 form, that the file reads back through that form, and
// that exists, load and delete all agree on it.
TEST_F(TarvelWideFileStream, NonAsciiPathNamesTheSameFileAsItsUtf8Form) {
  // Greek letters and an emoji (a surrogate pair in UTF-16).
  const std::u16string name = u"\u0391\u03C1\u03C7\u03B5\u03AF\u03BF-\U0001F600.pdf";
  const fs::path utf8_path =
      dir_ / fs::path(u8"\u0391\u03C1\u03C7\u03B5\u03AF\u03BF-\U0001F600.pdf");
  const std::u16string wide = WideOf(dir_) + u"/" + name;
  {
    TTarvelWideFileStream stream(wide, TTarvelWideFileStream::kCreateMode);
    EXPECT_EQ(stream.Write("%PDF-1.4", 8), 8u);
  }
  EXPECT_EQ(NativePathOf(wide), utf8_path.string());
  EXPECT_EQ(testing::ReadFile(utf8_path), "%PDF-1.4");
  EXPECT_TRUE(FileExistsWide(wide));
  {
    TTarvelWideFileStream stream(wide, TTarvelWideFileStream::kLoadMode);
    EXPECT_EQ(ReadString(stream, 100), "%PDF-1.4");
  }
  EXPECT_TRUE(DeleteFileWide(wide));
  EXPECT_FALSE(fs::exists(utf8_path));
}

TEST_F(TarvelWideFileStream, FileExistsWideIsTrueOnlyForFiles) {
  Put("plain.pdf", "x");
  Put("epoch.pdf", "x");
  const timeval epoch[2] = {{0, 0}, {0, 0}};
  // utimes with two zero timevals sets access and modification time to the epoch; the stat check
  // confirms the platform applied it, so a zero time must still count as existing.
  ASSERT_EQ(utimes(PathOf("epoch.pdf").c_str(), epoch), 0);
  struct stat info {};
  ASSERT_EQ(stat(PathOf("epoch.pdf").c_str(), &info), 0);
  ASSERT_EQ(info.st_mtime, 0);
  fs::create_directory(PathOf("folder"));
  // FileExistsWide follows links: a link to a file counts, while a dangling link, like a
  // directory, does not.
  fs::create_symlink(PathOf("plain.pdf"), PathOf("link.pdf"));
  fs::create_symlink(PathOf("gone.pdf"), PathOf("dangling.pdf"));
  const struct {
    const char* name;
    std::u16string path;
    bool exists;
  } cases[] = {
      {"file", Wide("plain.pdf"), true},
      {"file dated 1970", Wide("epoch.pdf"), true},
      {"link to a file", Wide("link.pdf"), true},
      {"dangling link", Wide("dangling.pdf"), false},
      {"directory", Wide("folder"), false},
      {"missing", Wide("missing.pdf"), false},
      {"empty path", u"", false},
      {"unpaired surrogate", WideOf(dir_) + u"/\xDC00", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExistsWide(c.path), c.exists) << c.name;
  }
}

// DeleteFileWide returns true only when it removes an existing file: a second delete and a
// directory both give false, and the directory stays in place.
TEST_F(TarvelWideFileStream, Delete) {
  Put("b.pdf", "B");
  fs::create_directory(PathOf("folder"));
  EXPECT_TRUE(DeleteFileWide(Wide("b.pdf")));
  EXPECT_FALSE(fs::exists(PathOf("b.pdf")));
  EXPECT_FALSE(DeleteFileWide(Wide("b.pdf")));
  EXPECT_FALSE(DeleteFileWide(Wide("folder")));
  EXPECT_TRUE(fs::is_directory(PathOf("folder")));
}

}  // namespace
}  // namespace kelvorn
