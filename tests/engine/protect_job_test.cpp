/*
 * Checks the protection job from window entries to the written file. CheckPasswords turns the two
 * password entries into PDFDocEncoding bytes in TProtectOptions, and PermissionWordFor builds the
 * permission word. ProtectFile writes an encrypted copy, and VerifyProtectedFile,
 * VerifyProtectedBytes and VerifyAgainstInput reopen that copy and compare it with what was
 * expected. The ProtectJobFiles fixture writes a one-page PDF to a scratch folder before each file
 * test, so every TEST_F starts from the same input path, and some tests overwrite it with their
 * own bytes. Failure reasons are compared as whole strings or by a key phrase, so their wording is
 * part of what is checked.
 */
#include "engine/protect_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/output_check.h"
#include "engine/output_naming.h"
#include "engine/tarvel.h"
#include "support/files.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

// One row of the password table: the two window entries, each a wanted flag with UTF-16 text, the
// message CheckPasswords must return, and the bytes it must leave in the options. An empty message
// means the entries were accepted.
struct PasswordCase {
  const char* name;
  TPasswordEntry user;
  TPasswordEntry owner;
  std::string_view message;
  std::string user_bytes;
  std::string owner_bytes;
};

TEST(CheckPasswords, WindowOrderAndBytes) {
  // The rows fix the order of the checks. A blank user password is reported before a blank owner
  // password, and equal passwords (after trimming) are reported before characters that cannot be
  // encoded. Letter case is not folded, so "Secret" and "secret" count as different.
  const PasswordCase cases[] = {
      {"none wanted", {false, u"a"}, {false, u"b"}, kMessageNoPassword, "", ""},
      {"user blank", {true, u" \t "}, {true, u"o"}, kMessageNoUserPassword, "", ""},
      {"user blank before owner blank", {true, u""}, {true, u""}, kMessageNoUserPassword, "", ""},
      {"owner blank", {true, u"u"}, {true, u"\n"}, kMessageNoOwnerPassword, "", ""},
      {"same after trimming", {true, u" same"}, {true, u"same "}, kMessageSamePasswords, "", ""},
      {"same comes before characters",
       {true, u"\u2603"},
       {true, u"\u2603"},
       kMessageSamePasswords,
       "",
       ""},
      {"letter case differs", {true, u"Secret"}, {true, u"secret"}, {}, "Secret", "secret"},
      {"user snowman", {true, u"x\u2603"}, {true, u"o"}, kMessageUserPasswordChars, "", ""},
      {"owner snowman", {true, u"u"}, {true, u"\u2603"}, kMessageOwnerPasswordChars, "", ""},
      {"euro sign is PDFDocEncoding A0", {true, u"\u20ACuro"}, {false, u""}, {}, "\xA0uro", ""},
      {"e acute is E9", {false, u"ignored"}, {true, u" caf\u00E9 "}, {}, "", "caf\xE9"},
  };
  for (const PasswordCase& c : cases) {
    // Both fields start as "stale", so each row also shows that CheckPasswords overwrites them. A
    // rejected or unwanted entry leaves an empty field, never the old value.
    TProtectOptions options;
    options.user_password = "stale";
    options.owner_password = "stale";
    EXPECT_EQ(CheckPasswords(c.user, c.owner, options), c.message) << c.name;
    EXPECT_EQ(options.user_password, c.user_bytes) << c.name;
    EXPECT_EQ(options.owner_password, c.owner_bytes) << c.name;
  }
}

TEST(PermissionWordFor, HighResolutionCountsOnlyWithPrint) {
  TPermissionChoice choice;
  choice.print_high = true;
  choice.copy = true;
  // The 0xFF mask keeps only the low byte. With print_high and copy set, only copy's 2 shows; once
  // print is set, the same choice gives 1 + 2 + 128. So print_high adds its bit only together with
  // print.
  EXPECT_EQ(PermissionWordFor(choice) & 0xFF, 2);
  choice.print = true;
  EXPECT_EQ(PermissionWordFor(choice) & 0xFF, 1 + 2 + 128);
  const TPermissionChoice all{true, true, true, true, true, true, true, true};
  // These two words are the same ones pinned for TTarvel::EncodePermissions in the facade tests,
  // so both encoders must give the same results.
  EXPECT_EQ(PermissionWordFor(all), 3277055);
  EXPECT_EQ(PermissionWordFor({}), 13434880);
}

class ProtectJobFiles : public ::testing::Test {
 protected:
  // ASSERT_TRUE on the write stops the test if the input could not be created, so a test body
  // never runs against a missing in.pdf.
  void SetUp() override {
    folder_ = scratch_.Path();
    input_ = (folder_ / "in.pdf").string();
    ASSERT_TRUE(testing::WriteFile(input_, testing::MinimalBody().FinishWithTable("/Root 1 0 R")));
  }

  testing::ScratchFolder scratch_;
  std::filesystem::path folder_;
  std::string input_;
};

TEST_F(ProtectJobFiles, VerificationPassesGoodOutputsAndCatchesDamage) {
  const std::string output = (folder_ / "out.pdf").string();
  struct Case {
    const char* name;
    std::string user;
    std::string owner;
    int strength;
  };
  const Case cases[] = {
      {"both passwords, AES", "user", "owner", 2},
      {"owner only, RC4 40", "", "owner", 0},
      {"user only (owner empty), RC4 128", "user", "", 1},
  };
  for (const Case& c : cases) {
    TProtectOptions options;
    options.user_password = c.user;
    options.owner_password = c.owner;
    options.strength = c.strength;
    // PermissionWordFor({}) grants nothing, and all three strengths (RC4 40, RC4 128 and AES) are
    // verified with the same word.
    options.permission_word = PermissionWordFor({});
    const TProtectOutcome outcome = ProtectFile(input_, output, options);
    ASSERT_TRUE(outcome.succeeded) << c.name << ": " << outcome.reason.text;
    // The last argument is the page count the output must have. The input has one page, so 2 makes
    // the verifier report a mismatch whose text names "page count".
    EXPECT_EQ(VerifyProtectedFile(output, options, 1), "") << c.name;
    EXPECT_NE(VerifyProtectedFile(output, options, 2).find("page count"), std::string::npos)
        << c.name;
    // A copy that differs only in owner_password still opens with the user password. The failure
    // must therefore come from the owner-password pass, which the "with the owner password" prefix
    // shows.
    TProtectOptions wrong = options;
    wrong.owner_password = "not the owner";
    EXPECT_NE(VerifyProtectedFile(output, wrong, 1).find("with the owner password"),
              std::string::npos)
        << c.name;
  }
}

TEST_F(ProtectJobFiles, VerificationRejectsDamagedBytes) {
  const std::string output = (folder_ / "out.pdf").string();
  TProtectOptions options;
  options.user_password = "user";
  options.owner_password = "owner";
  const TProtectOutcome outcome = ProtectFile(input_, output, options);
  ASSERT_TRUE(outcome.succeeded) << outcome.reason.text;
  const std::string good = testing::ReadFile(output);
  ASSERT_EQ(VerifyProtectedBytes(good, "user", 1), "");

  // The page object's header names another object: the loader makes it null.
  std::string renumbered = good;
  // header + 1 skips the newline, so the digit 3 itself becomes 7. The file keeps its length and
  // every offset, so only object 3 is affected.
  const std::size_t header = renumbered.find("\n3 0 obj");
  ASSERT_NE(header, std::string::npos);
  renumbered[header + 1] = '7';
  EXPECT_NE(VerifyProtectedBytes(renumbered, "user", 1).find("object 3 does not parse"),
            std::string::npos);

  // Keeping only the first half of the bytes makes the whole file fail to open, which gives a
  // different message from a single object that does not parse.
  EXPECT_EQ(VerifyProtectedBytes(good.substr(0, good.size() / 2), "user", 1),
            "the output does not open");
  // A password that is neither the user nor the owner password gives its own message, distinct
  // from a file that does not open.
  EXPECT_EQ(VerifyProtectedBytes(good, "guess", 1), "the password is not accepted by the output");
}

TEST_F(ProtectJobFiles, LoadRefusalNamesTheReason) {
  // The first argument is a load result. A 2 maps to the page-tree message and a 0 to the
  // unreadable-file message. A missing path gives the existence message even when the result is 0,
  // so the path is looked at before the code.
  EXPECT_EQ(LoadRefusal(2, input_).text, "the file has no usable page tree");
  EXPECT_EQ(LoadRefusal(0, input_).text, "the file is not a PDF file this program can read");
  EXPECT_EQ(LoadRefusal(0, (folder_ / "missing.pdf").string()).text, "the file does not exist");
}

// Replaces the first occurrence of from (which must be there) by to, of the same length, so
// that every offset of the file stays right.
std::string Patched(std::string text, const std::string& from, const std::string& to) {
  // EXPECT is used instead of ASSERT because gtest's ASSERT macros cannot be used in a function
  // that returns a value. If the text is not found, it is returned unchanged and the failure is
  // already recorded.
  EXPECT_EQ(from.size(), to.size());
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_F(ProtectJobFiles, VerificationComparesTheOutputWithItsInput) {
  const std::string input =
      testing::MinimalBody()
          .Object(5, "<< /Kind /Extra /Value 12345 /Note (kept text) >>")
          .Object(6, "<< /Title (Report) /Creator (Old tool) >>")
          // A signature's Contents stays in clear text in the output.
          .Object(7, "<< /Type /Sig /Contents <0A0B0C0D0E> /ByteRange [0 10 20 30] >>")
          .FinishWithTable("/Root 1 0 R /Info 6 0 R");
  ASSERT_TRUE(testing::WriteFile(input_, input));
  TProtectOptions options;
  options.user_password = "user";
  options.owner_password = "owner";
  TOutputPolicy unchecked;
  // Verification is off during ProtectFile, so the output is saved as written and each case below
  // can check it on its own through VerifyAgainstInput.
  unchecked.verify = false;
  const std::string output = (folder_ / "out.pdf").string();
  ASSERT_TRUE(ProtectFile(input_, output, options, unchecked).succeeded);
  const std::string good = testing::ReadFile(output);
  ASSERT_NE(good.find("/Value 12345"), std::string::npos) << "object 5 is copied as it is";

  // Object 5 as the output holds it: its header up to its endobj.
  const std::size_t start = good.find("5 0 obj");
  const std::size_t end = good.find("endobj", start);
  // start + 8 skips "5 0 obj" and the one byte after it. The body runs up to, but not including,
  // endobj, so replacing it with "null" padded by spaces keeps every offset.
  const std::string body = good.substr(start + 8, end - start - 8);
  const std::string input_entry_5 = [&] {
    // A classic xref entry is 20 bytes. The entries start after the "xref" line and the subsection
    // line, which is why two newlines are skipped, and entry 5 lies 5 * 20 bytes past entry 0.
    const std::size_t table = input.find("xref");
    return input.substr(input.find('\n', input.find('\n', table) + 1) + 1 + std::size_t{5} * 20,
                        20);
  }();
  // The table entry with its offset moved by, so that the loader misses the object.
  const auto Shifted = [](const std::string& entry, int by) {
    char offset[24];
    // The first 10 bytes of an entry are the zero-padded offset. Rewriting the shifted offset with
    // %010lld keeps the entry 20 bytes long; for example, 0000000412 shifted by 3 becomes
    // 0000000415.
    std::snprintf(offset, sizeof offset, "%010lld", std::stoll(entry.substr(0, 10)) + by);
    return std::string(offset) + entry.substr(10);
  };
  struct Case {
    const char* name;
    std::string output;
    std::string input;
    std::string problem;
  };
  // Rows that patch good must name the object that changed, including a signature Contents that
  // stays in clear text. Rows that patch the input check which kinds of input damage the verifier
  // treats as a lost object and which it does not.
  const Case cases[] = {
      {"a faithful copy (Creator and Producer set by the run)", good, input, ""},
      {"a changed number", Patched(good, "/Value 12345", "/Value 12346"), input,
       "object 5 differs from the input's"},
      {"a renamed key", Patched(good, "/Kind /Extra", "/Kinx /Extra"), input,
       "object 5 differs from the input's"},
      {"a changed signature Contents", Patched(good, "<0A0B0C0D0E>", "<0A0B0C0D0F>"), input,
       "object 7 differs from the input's"},
      {"an object written as null", Patched(good, body, "null" + std::string(body.size() - 4, ' ')),
       input, "object 5 of the input is null in the output"},
      // An entry a few bytes off is no loss (the object is looked for by its number); a
      // header that is not there at all is.
      {"an input object away from its entry", good,
       Patched(input, input_entry_5, Shifted(input_entry_5, 3)), ""},
      {"an input object the loader cannot read", good, Patched(input, "\n5 0 obj", "\n5 0 xbj"),
       "object 5 of the input cannot be read and would be lost"},
      // A table that rejects an entry (no "5 3 obj" in the file) and then fails (its Prev
      // leads to no section): the file is rebuilt from its bytes, which hold object 5.
      {"an input whose damaged table rejects an entry its repair finds", good,
       Patched(Patched(input, input_entry_5,
                       input_entry_5.substr(0, 11) + "00003" + input_entry_5.substr(16)),
               "/Size 8", "/Prev 9"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VerifyAgainstInput(c.output, c.input, options, 1), c.problem);
  }
  // The owner check is remembered per password: a copy of the options with another owner
  // password shares the memo and must still fail.
  TProtectOptions wrong = options;
  wrong.owner_password = "not the owner";
  EXPECT_EQ(VerifyAgainstInput(good, input, wrong, 1),
            "with the owner password: the password is not accepted by the output");
  // This runs after the wrong-password call, which used a copy of these options and so shares the
  // memo. It shows that a failure stored for one owner password does not carry over to the right
  // one.
  EXPECT_EQ(VerifyAgainstInput(good, input, options, 1), "");
}

TEST(OutputPathFor, FileNameBytesGoThroughUnchanged) {
  struct Case {
    const char* name;
    std::string input;
    TOutputNaming naming;
    std::string suffix;
    std::string output;
  };
  // Only the file name is kept and placed under "out". The suffix is trimmed of surrounding
  // spaces, and the name's bytes pass through without any charset conversion. Adding a suffix
  // gives a .pdf extension even when there was none, while kKeepOriginal keeps the name with its
  // .PDF casing.
  const Case cases[] = {
      {"suffix", "in/report.pdf", TOutputNaming::kAddSuffix, " _Secure ", "out/report_Secure.pdf"},
      {"Latin-1 name keeps its bytes and gets .pdf", "in/r\xE9sum\xE9.pdf",
       TOutputNaming::kAddSuffix, "_S", "out/r\xE9sum\xE9_S.pdf"},
      {"Latin-1 name kept", "r\xE8sum\xE8.PDF", TOutputNaming::kKeepOriginal, "",
       "out/r\xE8sum\xE8.PDF"},
      {"no extension", "in/notes", TOutputNaming::kAddSuffix, "_S", "out/notes_S.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputPathFor(std::string_view("out"), c.input, c.naming, c.suffix), c.output);
  }
}

TEST_F(ProtectJobFiles, OutputsAreNoMoreReadableThanWhatTheyReplaceOrCopy) {
  const mode_t mask = CurrentUmask();
  struct Case {
    const char* name;
    mode_t input_mode;
    mode_t existing_output;  // 0: none
    mode_t expected;
  };
  // A new output takes its mode from the input: 0600 stays 0600, and 0644 is reduced by the
  // process umask. A replaced output keeps the old file's mode, whatever the input's mode is.
  const Case cases[] = {
      {"private input, new output", 0600, 0, 0600},
      {"readable input, new output", 0644, 0, static_cast<mode_t>(0644 & ~mask)},
      {"replaced private output", 0644, 0600, 0600},
      {"replaced group-readable output", 0600, 0640, 0640},
  };
  TProtectOptions options;
  options.user_password = "user";
  options.owner_password = "owner";
  const std::string output = (folder_ / "out.pdf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the output first makes each row start with no output, unless the row then writes an
    // old one.
    std::filesystem::remove(output);
    ASSERT_EQ(::chmod(input_.c_str(), c.input_mode), 0);
    if (c.existing_output != 0) {
      ASSERT_TRUE(testing::WriteFile(output, "old"));
      ASSERT_EQ(::chmod(output.c_str(), c.existing_output), 0);
    }
    const TProtectOutcome outcome = ProtectFile(input_, output, options);
    ASSERT_TRUE(outcome.succeeded) << outcome.reason.text;
    struct stat info {};
    ASSERT_EQ(::stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected);
    // Exactly two entries in the folder after each run means no temporary file is left beside the
    // output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              2)
        << "input and output only";
  }
}

TEST_F(ProtectJobFiles, ReasonsNameTheSystemsWords) {
  // A FIFO, a symlink that points to itself and a directory, each with a .pdf name, exist on disk
  // but are not regular files that can be read or replaced.
  ASSERT_EQ(::mkfifo((folder_ / "fifo.pdf").c_str(), 0644), 0);
  std::filesystem::create_symlink("loop.pdf", folder_ / "loop.pdf");
  std::filesystem::create_directory(folder_ / "folder.pdf");
  TProtectOptions options;
  options.user_password = "user";
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    std::string reason;
  };
  const std::string missing_folder = (folder_ / "missing" / "out.pdf").string();
  const Case cases[] = {
      {"missing input", (folder_ / "none.pdf").string(), (folder_ / "o.pdf").string(),
       "the file does not exist"},
      {"FIFO input", (folder_ / "fifo.pdf").string(), (folder_ / "o.pdf").string(),
       "the file cannot be read: not a regular file"},
      {"link loop input", (folder_ / "loop.pdf").string(), (folder_ / "o.pdf").string(),
       "the file cannot be read: Too many levels of symbolic links"},
      {"output folder missing", input_, missing_folder,
       "the output '" + missing_folder + "' could not be written: No such file or directory"},
      {"output is a folder", input_, (folder_ / "folder.pdf").string(),
       "the output '" + (folder_ / "folder.pdf").string() +
           "' could not be written: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TProtectOutcome outcome = ProtectFile(c.input, c.output, options);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.reason.text, c.reason);
    const TAdmission admission = AdmitFile(c.input);
    // AdmitFile must give the same reason as ProtectFile for a bad input. Rows whose input is the
    // good fixture file fail only on the output, so their admission text is not compared.
    if (c.input != input_) {
      EXPECT_EQ(admission.reason.text, c.reason);
    }
  }
}

}  // namespace
}  // namespace kelvorn
