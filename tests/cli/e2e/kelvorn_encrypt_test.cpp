// End-to-end tests: the built kelvorn-encrypt on a folder of generated inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "cli/e2e/program_runner.h"
#include "engine/output_check.h"
#include "engine/protect_job.h"
#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/protected_pdf.h"
#include "support/sample_pdfs.h"

namespace kelvorn::testing {
namespace {

namespace fs = std::filesystem;

// Splits text at each newline. A final newline adds no empty line, so text ending in a newline
// after two lines gives two entries; this is why the counts below are the number of files plus
// one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Returns the bare names, not paths, of the folder's direct entries, with sub-folders listed by
// name. Because the error_code overload is used, a missing folder gives an empty set instead of
// throwing.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A protected input made by another program when qpdf is there, else by our engine.
std::string ProtectedByAnotherTool() {
  // ProtectedByQpdf gives no value when it cannot make the file, and the engine's ProtectedPdf is
  // used then. Either way, the input must be refused as already protected.
  const std::optional<std::string> made = ProtectedByQpdf(GoodPdf(1), "quser", "qowner");
  return made ? *made : ProtectedPdf();
}

// What each input of the folder is and what a run must make of it.
struct InputCase {
  std::string name;
  std::string output;  // empty: refused
  std::string reason;  // the refusal
  // The page count the output must show when verified. Refused inputs keep 0, and so does
  // empty-tree.pdf, which is still protected.
  int pages = 0;
};

// Each test gets its own ScratchFolder with an in folder filled by SetUp. The out folder is never
// made here, so tests can check that a run created nothing.
class KelvornEncrypt : public ::testing::Test {
 protected:
  // Eight top-level files end in pdf in some letter case and one text file does not. One PDF sits
  // in a sub-folder and is reached only with -r.
  void SetUp() override {
    in_ = scratch_ / "in";
    out_ = scratch_ / "out";
    WriteFile(in_ + "/a.pdf", GoodPdf(1, "A"));
    WriteFile(in_ + "/b.pdf", GoodPdf(3, "B"));
    WriteFile(in_ + "/SCAN.PDF", GoodPdf(2, "Scan"));
    WriteFile(in_ + "/Report.Final.Pdf", ObjectStreamPdf());
    WriteFile(in_ + "/empty-tree.pdf", EmptyPageTreePdf());
    WriteFile(in_ + "/damaged.pdf", DamagedPdf());
    WriteFile(in_ + "/no-pages.pdf", NoPageTreePdf());
    WriteFile(in_ + "/protected.pdf", ProtectedByAnotherTool());
    WriteFile(in_ + "/notes.txt", "not a PDF, and not taken from the folder");
    WriteFile(in_ + "/sub/inner.pdf", GoodPdf(1, "Inner"));
  }

  // The folder's PDF files in name order (byte order: capitals first).
  std::vector<InputCase> FolderCases() const {
    // Byte order puts R (0x52) and S (0x53) before a (0x61). Only the last extension is replaced,
    // and the new one is lower case, so Report.Final.Pdf gives Report.Final_Secure.pdf. Five
    // inputs are protected and three refused.
    return {
        {"Report.Final.Pdf", "Report.Final_Secure.pdf", "", 1},
        {"SCAN.PDF", "SCAN_Secure.pdf", "", 2},
        {"a.pdf", "a_Secure.pdf", "", 1},
        {"b.pdf", "b_Secure.pdf", "", 3},
        {"damaged.pdf", "", "the file is not a PDF file this program can read", 0},
        {"empty-tree.pdf", "empty-tree_Secure.pdf", "", 0},
        {"no-pages.pdf", "", "the file has no usable page tree", 0},
        {"protected.pdf", "", "the file is already protected", 0},
    };
  }

  // Builds the options VerifyProtectedFile needs, which here are only the two passwords.
  static TProtectOptions Passwords(const std::string& user, const std::string& owner) {
    TProtectOptions options;
    options.user_password = user;
    options.owner_password = owner;
    return options;
  }

  // Owned by the fixture, so its folders last for the whole test.
  ScratchFolder scratch_;
  std::string in_;
  std::string out_;
};

TEST_F(KelvornEncrypt, FolderRunProtectsGoodFilesAndRefusesTheRest) {
  // Runs once with one job and once with four. Either way the result lines must come in input
  // order, since they are compared by position.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    fs::remove_all(out_);
    const ProgramResult run =
        RunProgram({"-u", "user", "-o", "owner", "-j", jobs, "-d", out_, in_});
    // Any refused file makes the exit code 1.
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> lines = Lines(run.out);
    const std::vector<InputCase> cases = FolderCases();
    // One line per PDF file, plus the summary; notes.txt and the sub-folder add none.
    ASSERT_EQ(lines.size(), cases.size() + 1) << run.out;
    std::set<std::string> expected_files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const InputCase& c = cases[i];
      const std::string input = in_ + "/" + c.name;
      if (c.output.empty()) {
        // A refused input prints its reason and has no output to verify.
        EXPECT_EQ(lines[i], "Failed! " + input + ": " + c.reason) << c.name;
        continue;
      }
      const std::string output = out_ + "/" + c.output;
      EXPECT_EQ(lines[i], "Succeed! " + input + " -> " + output) << c.name;
      expected_files.insert(c.output);
      EXPECT_EQ(VerifyProtectedFile(output, Passwords("user", "owner"), c.pages), "") << c.name;
      TTarvel facade;
      // LoadFromFile returns 1 when the file loads, and encryption Version 4 is what the aes-128
      // default must produce.
      ASSERT_EQ(facade.LoadFromFile(output), 1) << c.name;
      EXPECT_EQ(facade.Document().Encryption().Version(), 4)
          << c.name << ": aes-128 is the default";
    }
    EXPECT_EQ(lines.back(), "PDF encryption completed: 5 of 8 files protected, 3 failed.");
    // Nothing else is written: no output for refused files, no temporary files left over,
    // nothing from the sub-folder without --recursive.
    EXPECT_EQ(FilesIn(out_), expected_files);
    // The passwords came from -u and -o, which draws the command-line warning on standard error.
    EXPECT_TRUE(Contains(run.err, "warning: a password given on the command line")) << run.err;
  }
}

TEST_F(KelvornEncrypt, RecursiveTakesSubFoldersAndExplicitFilesKeepTheirNames) {
  // The sub-folder is named directly and searched because of -r; its file's output lands flat in
  // out, not in out/sub. The explicitly named a.pdf is taken too, and an owner password alone is
  // enough for the run to succeed.
  const ProgramResult run =
      RunProgram({"-r", "-o", "owner", "-d", out_, in_ + "/sub", in_ + "/a.pdf"}, {}, "");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"inner_Secure.pdf", "a_Secure.pdf"}));
  EXPECT_TRUE(
      Contains(run.out, "Succeed! " + in_ + "/sub/inner.pdf -> " + out_ + "/inner_Secure.pdf"));
}

TEST_F(KelvornEncrypt, NamingOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string output;
  };
  // The suffix is trimmed before use, and an empty suffix still lowercases the extension. Only
  // --keep-name keeps Pdf as written.
  const Case cases[] = {
      {"default suffix replaces the last extension", {}, "Report.Final_Secure.pdf"},
      {"suffix is trimmed", {"--suffix", " -locked "}, "Report.Final-locked.pdf"},
      {"empty suffix", {"--suffix", ""}, "Report.Final.pdf"},
      {"keep name keeps the extension's case", {"--keep-name"}, "Report.Final.Pdf"},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    // -d ends in a slash, yet the printed path below has a single slash between folder and name.
    std::vector<std::string> args = {"-u", "user", "-d", out_ + "/"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(in_ + "/Report.Final.Pdf");
    const ProgramResult run = RunProgram(args);
    EXPECT_EQ(run.exit_code, 0) << c.name << run.err;
    EXPECT_EQ(FilesIn(out_), std::set<std::string>{c.output}) << c.name;
    EXPECT_TRUE(Contains(run.out, " -> " + out_ + "/" + c.output + "\n")) << c.name << run.out;
  }
}

TEST_F(KelvornEncrypt, ExistingOutputIsKeptUnlessOverwrite) {
  const std::vector<std::string> args = {"-u", "user", "-d", out_, in_ + "/a.pdf"};
  // The first run makes the file whose bytes the refused second run must leave untouched.
  ASSERT_EQ(RunProgram(args).exit_code, 0);
  const std::string first = ReadFile(out_ + "/a_Secure.pdf");

  const ProgramResult again = RunProgram(args);
  // An existing output is a per-file refusal, so the exit code is 1 rather than the 2 used for
  // option errors.
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(Contains(again.out, "Failed! " + in_ +
                                      "/a.pdf: the output file already exists "
                                      "(use --overwrite to replace it)"))
      << again.out;
  EXPECT_EQ(ReadFile(out_ + "/a_Secure.pdf"), first);

  std::vector<std::string> overwrite = args;
  overwrite.push_back("--overwrite");
  EXPECT_EQ(RunProgram(overwrite).exit_code, 0);
  // A new file identifier and new IVs: a new file.
  EXPECT_NE(ReadFile(out_ + "/a_Secure.pdf"), first);
  EXPECT_EQ(VerifyProtectedFile(out_ + "/a_Secure.pdf", Passwords("user", ""), 1), "");
}

TEST_F(KelvornEncrypt, OutputThatIsTheInputNeedsOverwrite) {
  const std::string file = in_ + "/a.pdf";
  const std::string plain = ReadFile(file);
  // --keep-name with -d set to the input folder makes the output path the input path itself.
  const std::vector<std::string> args = {"-u", "user", "--keep-name", "-d", in_, file};
  const ProgramResult refused = RunProgram(args);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(Contains(refused.out, "Failed! " + file +
                                        ": the output would replace the input (use --overwrite "
                                        "to allow it)"))
      << refused.out;
  // The refused run leaves the input's bytes unchanged.
  EXPECT_EQ(ReadFile(file), plain);

  std::vector<std::string> overwrite = args;
  overwrite.push_back("--overwrite");
  const ProgramResult replaced = RunProgram(overwrite);
  EXPECT_EQ(replaced.exit_code, 0) << replaced.out;
  // With --overwrite, the input is replaced by its protected form, which still has one page.
  EXPECT_EQ(VerifyProtectedFile(file, Passwords("user", ""), 1), "");
}

TEST_F(KelvornEncrypt, TwoInputsForOneOutputAreNotBothWritten) {
  WriteFile(scratch_ / "other/a.pdf", GoodPdf(2, "Other A"));
  // Both inputs are named a.pdf, so both map to out/a_Secure.pdf. The one given first is written
  // and the second is refused.
  const ProgramResult run =
      RunProgram({"-u", "user", "-d", out_, in_ + "/a.pdf", scratch_ / "other/a.pdf"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Contains(run.out, "Succeed! " + in_ + "/a.pdf -> "));
  EXPECT_TRUE(Contains(run.out, "Failed! " + (scratch_ / "other/a.pdf") +
                                    ": an earlier file of this run is written to the same output"));
  // One page, not two, shows the written file came from in/a.pdf and not from other/a.pdf.
  EXPECT_EQ(VerifyProtectedFile(out_ + "/a_Secure.pdf", Passwords("user", ""), 1), "");
}

TEST_F(KelvornEncrypt, DryRunWritesNothing) {
  // A folder that does not exist yet, which a dry run must not create.
  const std::string fresh = out_ + "/not-yet";
  const ProgramResult run = RunProgram({"-u", "user", "--dry-run", "-d", fresh, in_});
  // A dry run exits with 1 when any file would be refused, just as a real run does.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(fs::exists(fresh));
  const std::vector<std::string> lines = Lines(run.out);
  const std::vector<InputCase> cases = FolderCases();
  ASSERT_EQ(lines.size(), cases.size() + 1) << run.out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string input = in_ + "/" + cases[i].name;
    EXPECT_EQ(lines[i], cases[i].output.empty()
                            ? "Would refuse " + input + ": " + cases[i].reason
                            : "Would write " + input + " -> " + fresh + "/" + cases[i].output);
  }
  EXPECT_EQ(lines.back(),
            "Dry run: 5 of 8 files would be written, 3 refused; nothing was written.");

  // An output that exists would be refused too; with only good files the dry run says 0.
  ASSERT_EQ(RunProgram({"-u", "user", "-d", out_, in_ + "/a.pdf"}).exit_code, 0);
  // With a_Secure.pdf already present, a dry run of a and b refuses a and writes nothing for b,
  // leaving only the earlier file.
  const ProgramResult exists =
      RunProgram({"-u", "user", "--dry-run", "-d", out_, in_ + "/a.pdf", in_ + "/b.pdf"});
  EXPECT_EQ(exists.exit_code, 1);
  EXPECT_TRUE(
      Contains(exists.out, "Would refuse " + in_ + "/a.pdf: the output file already exists"));
  EXPECT_EQ(FilesIn(out_), std::set<std::string>{"a_Secure.pdf"});
  // A dry run in which every file would be written exits with 0.
  EXPECT_EQ(RunProgram({"-u", "user", "--dry-run", "-d", out_, in_ + "/b.pdf"}).exit_code, 0);
}

TEST_F(KelvornEncrypt, JsonHasOneObjectPerFileAndASummary) {
  // In the JSON lines, bytes is the input's size on disk, and a failed entry still names the
  // output it would have had.
  const std::string good = in_ + "/b.pdf";
  const std::string bad = in_ + "/damaged.pdf";
  const ProgramResult run = RunProgram({"--json", "-u", "user", "-d", out_, good, bad});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "{\"input\":\"" + good + "\",\"output\":\"" + out_ +
                          "/b_Secure.pdf\",\"status\":\"succeeded\",\"pages\":3,\"bytes\":" +
                          std::to_string(fs::file_size(good)) + "}");
  EXPECT_EQ(lines[1], "{\"input\":\"" + bad + "\",\"output\":\"" + out_ +
                          "/damaged_Secure.pdf\",\"status\":\"failed\",\"reason\":\"the file is "
                          "not a PDF file this program can read\",\"pages\":0,\"bytes\":" +
                          std::to_string(fs::file_size(bad)) + "}");
  EXPECT_EQ(lines[2], "{\"summary\":{\"files\":2,\"succeeded\":1,\"failed\":1,\"dry_run\":false}}");

  const ProgramResult dry =
      RunProgram({"--json", "--dry-run", "-u", "user", "-d", scratch_ / "x", good});
  // A dry run in JSON uses the status would-write, and its summary counts would_write and
  // would_refuse in place of succeeded and failed.
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_TRUE(Contains(dry.out, "\"status\":\"would-write\""));
  EXPECT_TRUE(Contains(dry.out,
                       "{\"summary\":{\"files\":1,\"would_write\":1,\"would_refuse\":0,"
                       "\"dry_run\":true}}"));
}

TEST_F(KelvornEncrypt, QuietPrintsOnlyFailuresAndProgressOnlyWhenAsked) {
  const ProgramResult quiet =
      RunProgram({"-q", "-u", "user", "-d", out_, in_ + "/a.pdf", in_ + "/damaged.pdf"});
  EXPECT_EQ(quiet.exit_code, 1);
  // Quiet leaves only the failure line, with no success line and no summary.
  EXPECT_EQ(quiet.out, "Failed! " + in_ +
                           "/damaged.pdf: the file is not a PDF file this program "
                           "can read\n");

  // Standard error is a file here, so there is no bar unless it is asked for.
  fs::remove_all(out_);
  // Standard error is captured to a file here, not a terminal, so the bar appears only with
  // --progress. The text files, marks a bar frame.
  const std::vector<std::string> args = {"-u", "user", "-d", out_, in_ + "/a.pdf", in_ + "/b.pdf"};
  EXPECT_FALSE(Contains(RunProgram(args).err, "files,"));
  fs::remove_all(out_);
  std::vector<std::string> with_bar = args;
  with_bar.push_back("--progress");
  const ProgramResult bar = RunProgram(with_bar);
  EXPECT_TRUE(Contains(bar.err, "] 2/2 files, ")) << bar.err;
  EXPECT_FALSE(Contains(bar.out, "files, ")) << "the bar stays off standard output";
}

TEST_F(KelvornEncrypt, PasswordSources) {
  // The user file has spaces around its first line and a second line after it, and the owner file
  // ends in a carriage return and newline. Both must reduce to the bare password.
  WriteFile(scratch_ / "user.txt", "  file-user \nsecond line is not read\n");
  WriteFile(scratch_ / "owner.txt", "file-owner\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
    std::string input;
    std::string user;
    std::string owner;
    bool warned;
  };
  const std::string user_file = scratch_ / "user.txt";
  const std::string owner_file = scratch_ / "owner.txt";
  // A warning is expected exactly where -u or -o is on the command line. In the sixth case, -o
  // supplies the owner password while the user password still comes from the environment.
  const Case cases[] = {
      {"flags", {"-u", "flag-user", "-o", "flag-owner"}, {}, "", "flag-user", "flag-owner", true},
      {"files, first line, trimmed",
       {"--user-password-file", user_file, "--owner-password-file", owner_file},
       {},
       "",
       "file-user",
       "file-owner",
       false},
      {"environment",
       {},
       {{"KELVORN_USER_PASSWORD", "env-user"}, {"KELVORN_OWNER_PASSWORD", "env-owner"}},
       "",
       "env-user",
       "env-owner",
       false},
      {"standard input, user line first",
       {"--user-password-file", "-", "--owner-password-file", "-"},
       {},
       "in-user\nin-owner\n",
       "in-user",
       "in-owner",
       false},
      {"ask without a terminal reads lines",
       {"--ask", "both"},
       {},
       "ask-user\nask-owner\n",
       "ask-user",
       "ask-owner",
       false},
      {"an option wins over the environment",
       {"-o", "flag-owner"},
       {{"KELVORN_USER_PASSWORD", "env-user"}, {"KELVORN_OWNER_PASSWORD", "env-owner"}},
       "",
       "env-user",
       "flag-owner",
       true},
      {"owner only, from the environment",
       {},
       {{"KELVORN_OWNER_PASSWORD", "env-owner"}},
       "",
       "",
       "env-owner",
       false},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    std::vector<std::string> args = c.options;
    // Each case protects b.pdf, a 3-page input.
    args.insert(args.end(), {"-d", out_, in_ + "/b.pdf"});
    const ProgramResult run = RunProgram(args, c.environment, c.input);
    ASSERT_EQ(run.exit_code, 0) << c.name << run.err;
    const std::string output = out_ + "/b_Secure.pdf";
    EXPECT_EQ(VerifyProtectedFile(output, Passwords(c.user, c.owner), 3), "") << c.name;
    // The user password with x appended must fail to open the file; for the owner-only case, this
    // means a plain x is refused.
    EXPECT_NE(VerifyProtectedBytes(ReadFile(output), c.user + "x", 3), "")
        << c.name << ": another password is refused";
    EXPECT_EQ(Contains(run.err, "warning: a password given on the command line"), c.warned)
        << c.name;
  }
}

// Every case is a failed check of the options: exit 2, its message on standard error, nothing on
// standard output and no out folder.
TEST_F(KelvornEncrypt, FailedChecksOfTheOptionsExitWithTwo) {
  WriteFile(scratch_ / "empty.txt", "");
  const std::string file = in_ + "/a.pdf";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string message;
  };
  // Passwords are trimmed before they are checked, so three spaces count as none and same matches
  // " same ". An empty password file or variable also counts as no password.
  const Case cases[] = {
      {"no files", {"-u", "u", "-d", out_}, {}, "Please add file(s)."},
      {"no password", {"-d", out_, file}, {}, "Please provide password to encrypt pdf file(s)."},
      {"blank user password", {"-u", "   ", "-d", out_, file}, {}, "No user password provided."},
      {"empty owner password file",
       {"-u", "u", "--owner-password-file", scratch_ / "empty.txt", "-d", out_, file},
       {},
       "No owner password provided."},
      {"empty user password file: not the same as -u ''",
       {"-o", "o", "--user-password-file", scratch_ / "empty.txt", "-d", out_, file},
       {},
       "No user password provided."},
      {"empty user variable",
       {"-o", "o", "-d", out_, file},
       {{"KELVORN_USER_PASSWORD", ""}},
       "No user password provided."},
      {"empty owner variable",
       {"-u", "u", "-d", out_, file},
       {{"KELVORN_OWNER_PASSWORD", ""}},
       "No owner password provided."},
      {"same passwords",
       {"-u", "same", "-o", " same ", "-d", out_, file},
       {},
       "Do not use same password for user and owner."},
      {"same through the environment",
       {"-d", out_, file},
       {{"KELVORN_USER_PASSWORD", "x"}, {"KELVORN_OWNER_PASSWORD", "x"}},
       "Do not use same password for user and owner."},
      {"character outside PDFDocEncoding",
       {"-u", "snow\xE2\x98\x83", "-d", out_, file},
       {},
       "The user password contains characters that PDF passwords cannot hold."},
      {"no output folder", {"-u", "u", file}, {}, "Please select output path."},
      {"blank output folder", {"-u", "u", "-d", " ", file}, {}, "Please select output path."},
      {"rc4-40 cannot carry assemble",
       {"-u", "u", "-e", "rc4-40", "-a", "print,assemble", "-d", out_, file},
       {},
       "rc4-40 cannot carry the permission 'assemble'"},
      {"rc4-40 cannot carry print-high",
       {"-u", "u", "-e", "rc4-40", "-a", "print-high", "-d", out_, file},
       {},
       "rc4-40 cannot carry the permission 'print-high'"},
      {"unknown permission",
       {"-u", "u", "-a", "everything", "-d", out_, file},
       {},
       "unknown permission 'everything'"},
      {"unknown level", {"-u", "u", "-e", "aes-256", "-d", out_, file}, {}, "--encryption"},
      {"two sources for one password",
       {"-u", "u", "--user-password-file", scratch_ / "empty.txt", "-d", out_, file},
       {},
       "the user password is given in more than one way"},
      {"unreadable password file",
       {"--user-password-file", scratch_ / "missing.txt", "-d", out_, file},
       {},
       "cannot read the user password file"},
      {"keep-name with suffix",
       {"-u", "u", "--keep-name", "--suffix", "_x", "-d", out_, file},
       {},
       "--keep-name and --suffix exclude each other"},
      {"suffix with a slash",
       {"-u", "u", "--suffix", "/../x", "-d", out_, file},
       {},
       "the suffix cannot contain '/'"},
      {"info does not protect", {"--info", "-d", out_, file}, {}, "--info does not protect files"},
      {"jobs out of range", {"-u", "u", "-j", "0", "-d", out_, file}, {}, "--jobs"},
      {"unknown option", {"--colour", "-u", "u", "-d", out_, file}, {}, "--colour"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = RunProgram(c.args, c.environment);
    EXPECT_EQ(run.exit_code, 2) << c.name << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_FALSE(fs::exists(out_)) << c.name << ": nothing is written";
  }
  // With --ask both and no terminal, a single line on standard input leaves the owner password
  // unread, and that too exits with 2.
  const ProgramResult dry = RunProgram({"--ask", "both", "-d", out_, file}, {}, "only-one-line\n");
  EXPECT_EQ(dry.exit_code, 2);
  EXPECT_TRUE(Contains(dry.err, "no owner password line could be read from standard input"));
}

// KELVORN_TEST_CORRUPT_OUTPUT names b.pdf, and the run must report that output as failing
// verification.
TEST_F(KelvornEncrypt, VerificationKeepsGoodFilesAndRemovesDamagedOnes) {
  // An older b output exists and --overwrite is given: a damaged new one must not replace it.
  WriteFile(out_ + "/b_Secure.pdf", "older output");
  const ProgramResult run = RunProgram(
      {"-u", "user", "-o", "owner", "--overwrite", "-d", out_, in_ + "/a.pdf", in_ + "/b.pdf"},
      {{"KELVORN_TEST_CORRUPT_OUTPUT", "b.pdf"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Contains(run.out, "Succeed! " + in_ + "/a.pdf -> " + out_ + "/a_Secure.pdf"));
  EXPECT_TRUE(Contains(run.out, "Failed! " + in_ +
                                    "/b.pdf: verification failed (the output does "
                                    "not open)"))
      << run.out;
  EXPECT_EQ(VerifyProtectedFile(out_ + "/a_Secure.pdf", Passwords("user", "owner"), 1), "");
  // The failed output is discarded and the older file survives byte for byte, even though
  // --overwrite was given.
  EXPECT_EQ(ReadFile(out_ + "/b_Secure.pdf"), "older output");
  // Only the two outputs remain, so no temporary file is left behind.
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"a_Secure.pdf", "b_Secure.pdf"}));

  // Without verification the damage goes unnoticed: the check is what catches it.
  fs::remove_all(out_);
  const ProgramResult unchecked =
      RunProgram({"-u", "user", "--no-verify", "-d", out_, in_ + "/b.pdf"},
                 {{"KELVORN_TEST_CORRUPT_OUTPUT", "b.pdf"}});
  EXPECT_EQ(unchecked.exit_code, 0);
  EXPECT_EQ(VerifyProtectedFile(out_ + "/b_Secure.pdf", Passwords("user", ""), 3), "");
}

TEST_F(KelvornEncrypt, InfoDescribesFiles) {
  // b is protected with rc4-40, print and copy, and both passwords.
  ASSERT_EQ(RunProgram({"-u", "user", "-o", "owner", "-e", "rc4-40", "-a", "print,copy", "-d", out_,
                        in_ + "/b.pdf"})
                .exit_code,
            0);
  // a gets only an owner password and the default aes-128 level.
  ASSERT_EQ(RunProgram({"-o", "owner", "-a", "print-high,assemble", "-d", out_, in_ + "/a.pdf"})
                .exit_code,
            0);
  struct Case {
    std::string path;
    std::vector<std::string> lines;
  };
  // The expected lines may appear anywhere in the report. The rc4-40 output stays at version 1.4
  // with 40-bit RC4, while the aes-128 output reports version 1.6. Document information is shown
  // for files that open without a password and marked encrypted for b_Secure.pdf, which needs one.
  const Case cases[] = {
      {in_ + "/b.pdf",
       {"  PDF version: 1.4", "  Pages: 3", "  Protected: no",
        "  Permissions: all (the file is not protected)", "    Title: B",
        "    Author: Kelvorn tests"}},
      {out_ + "/b_Secure.pdf",
       {"  PDF version: 1.4", "  Pages: 3", "  Protected: yes", "    Filter: Standard",
        "    V: 1, R: 2", "    Key length: 40 bits", "    Method: RC4",
        "  Permissions: print, copy",
        "  Document information: encrypted (the open password is needed)"}},
      {out_ + "/a_Secure.pdf",
       {"  PDF version: 1.6", "  Pages: 1", "    V: 4, R: 4", "    Key length: 128 bits",
        "    Method: AES-128", "  Permissions: print, print-high, assemble",
        // No user password: every reader can open it, and so can --info.
        "    Creator: Kelvorn PDF Encryption", "    Title: A"}},
  };
  for (const Case& c : cases) {
    const ProgramResult run = RunProgram({"--info", c.path});
    EXPECT_EQ(run.exit_code, 0) << c.path << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    // The report for each file starts with the file's path.
    EXPECT_EQ(lines[0], c.path);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << c.path << " lacks \"" << line << "\" in\n"
          << run.out;
    }
  }
  const ProgramResult failed = RunProgram({"--info", "--json", in_ + "/damaged.pdf"});
  // A file that cannot be read gives exit code 1, and its JSON summary counts read and failed
  // files.
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "{\"file\":\"" + in_ +
                            "/damaged.pdf\",\"status\":\"failed\",\"reason\":"
                            "\"the file is not a PDF file this program can read\"}\n"
                            "{\"summary\":{\"files\":1,\"read\":0,\"failed\":1}}\n");
}

TEST(KelvornEncryptProgram, HelpAndVersion) {
  // The built program must give the same version and help text the parser tests expect, and the
  // loop checks that each option is listed.
  const ProgramResult version = RunProgram({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kelvorn-encrypt 1.3\n");
  const ProgramResult help = RunProgram({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(Contains(help.out, "default: aes-128, the strongest level there is"));
  for (const char* option : {"--user-password-file", "--ask", "--allow", "--output-dir",
                             "--keep-name", "--overwrite", "--no-verify", "--jobs", "--dry-run",
                             "--progress", "--json", "--quiet", "--info", "--recursive"}) {
    EXPECT_TRUE(Contains(help.out, option)) << option;
  }
}

}  // namespace
}  // namespace kelvorn::testing
