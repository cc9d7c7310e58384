// The shared helpers the other tests stand on: a runner that loses output, exit statuses or
// environment, or a scratch folder that stays behind, would let those tests pass or skip
// for the wrong reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/bytes.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/sample_pdfs.h"

namespace kelvorn::testing {
namespace {

namespace fs = std::filesystem;

TEST(RunProcess, PassesInputEnvironmentAndFolderAndKeepsBothOutputs) {
  const ScratchFolder scratch;
  // The inherited variable must reach the child unchanged. The removed one is set first so that
  // unset_environment has something to take away, and ${VAR-unset} prints unset only when the
  // variable is absent, not when it is empty.
  ASSERT_EQ(::setenv("KELVORN_SUPPORT_INHERITED", "kept", 1), 0);
  ASSERT_EQ(::setenv("KELVORN_SUPPORT_REMOVED", "leaked", 1), 0);
  ProcessOptions options;
  // The explicit length 18 keeps the NUL and the text after it, so cat echoing it back shows that
  // the input passes through byte for byte.
  options.input = std::string("line one\nline\0two\n", 18);
  options.environment = {{"KELVORN_SUPPORT_SET", "a value with spaces"}};
  options.unset_environment = {"KELVORN_SUPPORT_REMOVED"};
  options.cwd = scratch.Path().string();
  const ProcessResult run =
      RunProcess({"sh", "-c",
                  "cat; echo \"[$KELVORN_SUPPORT_SET|$KELVORN_SUPPORT_INHERITED|"
                  "${KELVORN_SUPPORT_REMOVED-unset}]\"; pwd; echo to-error >&2; exit 7"},
                 options);
  ::unsetenv("KELVORN_SUPPORT_INHERITED");
  ::unsetenv("KELVORN_SUPPORT_REMOVED");
  EXPECT_EQ(run.exit_code, 7);
  // The expected folder is the canonical form of the scratch path.
  EXPECT_EQ(run.out, options.input + "[a value with spaces|kept|unset]\n" +
                         fs::canonical(scratch.Path()).string() + "\n");
  EXPECT_EQ(run.err, "to-error\n");
}

TEST(RunProcess, ArgumentsNeedNoQuotingAndErrorsCanJoinTheOutput) {
  ProcessOptions merged;
  merged.merge_error = true;
  const ProcessResult run = RunProcess(
      {"sh", "-c", "printf '%s|' \"$@\"; echo err >&2", "sh", "it's", "a b", ""}, merged);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "it's|a b||err\n");
  EXPECT_EQ(run.err, "");
}

TEST(RunProcess, ProgramsThatCannotStartOrAreKilled) {
  // A missing program, an empty argument list and a missing working folder all give 127. A shell
  // that kills itself with a signal gives -1.
  EXPECT_EQ(RunProcess({"kelvorn-no-such-program"}).exit_code, 127);
  EXPECT_EQ(RunProcess({}).exit_code, 127);
  ProcessOptions elsewhere;
  elsewhere.cwd = "/kelvorn-no-such-folder";
  EXPECT_EQ(RunProcess({"true"}, elsewhere).exit_code, 127);
  EXPECT_EQ(RunProcess({"sh", "-c", "kill -9 $$"}).exit_code, -1);
  EXPECT_TRUE(HaveProgram("cat"));  // GNU cat answers --version
  EXPECT_FALSE(HaveProgram("kelvorn-no-such-program"));
}

TEST(TerminalSession, TypesAfterPromptsAndReadsTheScreen) {
  TerminalSession session(
      {"/bin/sh", "-c", "printf 'name? '; read name; echo \"hi $name\"; exit 3"});
  ASSERT_TRUE(session.Started());
  // The screen is printed on failure, so a prompt that never appears can be seen in the test
  // output.
  ASSERT_TRUE(session.WaitFor("name? ")) << session.Screen();
  ASSERT_TRUE(session.Type("kelvorn"));
  EXPECT_EQ(session.Finish(), 3) << session.Screen();
  EXPECT_NE(session.Screen().find("hi kelvorn"), std::string::npos) << session.Screen();
  EXPECT_FALSE(session.WaitFor("name? "));  // consumed, and the program has ended
}

TEST(ScratchFolder, RemovesEverythingAlsoBehindReadOnlyFolders) {
  fs::path kept;
  {
    const ScratchFolder scratch;
    kept = scratch.Path();
    ASSERT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_empty(kept));
    ASSERT_TRUE(WriteFile(scratch / "deep/er/file.pdf", "bytes"));
    EXPECT_EQ(ReadFile(scratch / "deep/er/file.pdf"), "bytes");
    // Removing an entry needs write permission on the folder that holds it, so the scratch folder
    // can only empty deep and deep/er if it restores that permission first.
    fs::permissions(kept / "deep/er", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(kept / "deep", fs::perms::owner_read | fs::perms::owner_exec);
    // A second folder made while the first still exists must get a path of its own.
    const ScratchFolder other;
    EXPECT_NE(other.Path(), kept);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(Files, WholeFilesAsBytes) {
  const ScratchFolder scratch;
  // A NUL, a high byte and CR LF together show that files are neither cut short at NUL nor
  // translated as text.
  const std::string bytes("\0\xFF\r\n", 4);
  ASSERT_TRUE(WriteFile(scratch / "a", bytes));
  EXPECT_EQ(ReadFile(scratch / "a"), bytes);
  ASSERT_TRUE(WriteFile(scratch / "a", "x"));  // replaced, not appended
  EXPECT_EQ(ReadFile(scratch / "a"), "x");
  // A missing file reads as an empty string, not an exception. A path below a regular file cannot
  // be written, so the write reports false.
  EXPECT_EQ(ReadFile(scratch / "missing"), "");
  EXPECT_FALSE(WriteFile(scratch / "a/below-a-file", "x"));
}

TEST(Bytes, HexBothWaysAndBlocks) {
  // Upper and lower case digits are both accepted on input, and output is always lower case.
  EXPECT_EQ(HexToBytes("00fFA5"), Bytes({0x00, 0xFF, 0xA5}));
  EXPECT_EQ(BytesToHex(Bytes({0x00, 0xFF, 0xA5})), "00ffa5");
  EXPECT_EQ(HexToBytes(""), "");
  // The rejected inputs are an odd length, a non-hex digit, letters only and a leading space.
  for (const char* bad : {"0", "0g", "zz", " 00"}) {
    EXPECT_THROW(HexToBytes(bad), std::invalid_argument) << bad;
  }
  const std::string block_hex = "000102030405060708090a0b0c0d0e0f";
  EXPECT_EQ(BytesToHex(BlockToBytes(HexToBlock(block_hex))), block_hex);
  EXPECT_EQ(HexToBlock(block_hex)[15], 15);
  // The string is 15 bytes long, one short of the 16 that the 32-digit block above holds.
  EXPECT_THROW(BytesToBlock("fifteen bytes.."), std::invalid_argument);
}

TEST(Bytes, PseudoRandomBytesRepeatAndKeepToTheirAlphabet) {
  EXPECT_EQ(PseudoRandomBytes(1000, 5), PseudoRandomBytes(1000, 5));
  EXPECT_NE(PseudoRandomBytes(1000, 5), PseudoRandomBytes(1000, 6));
  // With an alphabet size of 4, every byte is one of a to d, and 1000 bytes are enough for each of
  // the four to appear.
  const std::string four = PseudoRandomBytes(1000, 5, 4);
  EXPECT_EQ(four.find_first_not_of("abcd"), std::string::npos);
  for (const char c : {'a', 'b', 'c', 'd'}) {
    EXPECT_NE(four.find(c), std::string::npos) << c;
  }
  const std::string all = PseudoRandomBytes(20000, 1);
  for (const int value : {0, 0x60, 0x7F, 0x80, 0xFF}) {
    EXPECT_NE(all.find(static_cast<char>(value)), std::string::npos) << value;
  }
  // Sizes 0 and 257 fall just outside the 256 byte values and are refused.
  EXPECT_THROW(PseudoRandomBytes(1, 1, 0), std::invalid_argument);
  EXPECT_THROW(PseudoRandomBytes(1, 1, 257), std::invalid_argument);
}

TEST(SamplePdfs, PagesTitleAndPadding) {
  const std::string plain = GoodPdf(3, "Title");
  EXPECT_TRUE(plain.starts_with(PdfBuilder::kHeader));
  EXPECT_NE(plain.find("/Count 3"), std::string::npos);
  EXPECT_NE(plain.find("(Page 3 of Title)"), std::string::npos);
  const std::string padded = GoodPdf(3, "Title", 1000);
  // 1000 spaces on each of 3 pages add at least 3000 bytes.
  EXPECT_GE(padded.size(), plain.size() + std::size_t{3} * 1000);
  // The padding sits directly after Tj ET, and the newline before endstream follows it.
  EXPECT_NE(padded.find("(Page 3 of Title) Tj ET" + std::string(1000, ' ') + "\nendstream"),
            std::string::npos);
  // The damaged sample is pinned to the 120-byte prefix of the two-page document.
  EXPECT_EQ(DamagedPdf(), GoodPdf(2).substr(0, 120));
}

}  // namespace
}  // namespace kelvorn::testing
