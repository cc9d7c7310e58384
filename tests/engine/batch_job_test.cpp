/*
 * Tests TBatchJob, which turns a list of inputs and TBatchOptions into a plan and then runs it.
 * Planning (Tasks) gives each input an output path from the folder, naming and suffix, and records
 * a refusal text, left empty when the file is admitted. Protect writes a protected file in the
 * output folder, runs the before_verify hook, verifies the file and leaves it staged under another
 * name. Commit renames a group of staged outputs to their planned names and syncs the folder.
 * Check admits a file without writing, and Run drives all of this with jobs, callbacks,
 * cancellation and dry runs.
 */
#include "engine/batch_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "engine/output_check.h"
#include "engine/test_corruption.h"
#include "support/files.h"
#include "support/protected_pdf.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

// Trailing slashes are dropped however many there are, but a lone "/" stays, so the root folder is
// not turned into an empty string.
TEST(OutputFolderText, DropsTrailingSlashes) {
  EXPECT_EQ(OutputFolderText("out/"), "out");
  EXPECT_EQ(OutputFolderText("out//"), "out");
  EXPECT_EQ(OutputFolderText("/"), "/");
  EXPECT_EQ(OutputFolderText("a/b"), "a/b");
}

class BatchJobFiles : public ::testing::Test {
 protected:
  // Every test starts from the same scratch tree, and out_ begins empty so that the folder counts
  // and is_empty checks below mean something.
  void SetUp() override {
    in_ = scratch_ / "in";
    out_ = scratch_ / "out";
    testing::WriteFile(in_ + "/a.pdf", testing::GoodPdf(1));
    // With the suffix added, a.pdf maps to this input's own path, which the plan must treat as a
    // conflict between inputs.
    testing::WriteFile(in_ + "/a_Secure.pdf", testing::GoodPdf(1));
    // Shares a.pdf's file name but has two pages, so keeping original names sends two different
    // inputs to one output.
    testing::WriteFile(scratch_ / "other/a.pdf", testing::GoodPdf(2));
    fs::create_directories(out_);
  }

  // The tool's options: the folder without trailing slashes, conflicts refused.
  static TBatchOptions Options(const std::string& folder, TOutputNaming naming, bool overwrite) {
    TBatchOptions options;
    options.output_folder = OutputFolderText(folder);
    options.naming = naming;
    options.suffix = "_Secure";
    options.overwrite = overwrite;
    // Only the user password is set; tests that need an owner password add it themselves.
    options.protection.user_password = "user";
    return options;
  }

  std::vector<TFileTask> Plan(const std::vector<std::string>& inputs, const std::string& folder,
                              TOutputNaming naming, bool overwrite) {
    // The job is a temporary, so the tasks are returned as a copy.
    return TBatchJob(inputs, Options(folder, naming, overwrite)).Tasks();
  }

  testing::ScratchFolder scratch_;
  std::string in_;
  std::string out_;
};

TEST_F(BatchJobFiles, PlanNamesOutputsAndRefusesConflicts) {
  const std::string a = in_ + "/a.pdf";
  const std::string a_secure = in_ + "/a_Secure.pdf";
  const std::string other_a = scratch_ / "other/a.pdf";
  // Gives the suffixed output for a.pdf something already in its place, which the first two cases
  // need.
  testing::WriteFile(out_ + "/a_Secure.pdf", "an earlier output");
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    std::string folder;
    TOutputNaming naming;
    bool overwrite;
    std::vector<std::string> outputs;
    std::vector<std::string> refusals;
  };
  const std::string exists = "the output file already exists (use --overwrite to replace it)";
  const std::string same = "an earlier file of this run is written to the same output";
  // Overwrite lifts the refusals for an existing output and for the input itself. It never lifts
  // the refusal for another input or for an output an earlier task already claimed. In "output is
  // another input", a.pdf → in/a_Secure.pdf, which is the second input, so it is refused even with
  // overwrite. The second input becomes a_Secure_Secure.pdf and is admitted. With a duplicate
  // output, only the later task is refused.
  const Case cases[] = {
      {"existing output",
       {a},
       out_ + "/",
       TOutputNaming::kAddSuffix,
       false,
       {out_ + "/a_Secure.pdf"},
       {exists}},
      {"existing output with overwrite",
       {a},
       out_,
       TOutputNaming::kAddSuffix,
       true,
       {out_ + "/a_Secure.pdf"},
       {""}},
      {"output is the input",
       {a},
       in_,
       TOutputNaming::kKeepOriginal,
       false,
       {a},
       {"the output would replace the input (use --overwrite to allow it)"}},
      {"output is the input, overwrite", {a}, in_, TOutputNaming::kKeepOriginal, true, {a}, {""}},
      {"two inputs, one output",
       {a, other_a},
       scratch_ / "new",
       TOutputNaming::kKeepOriginal,
       false,
       {scratch_ / "new/a.pdf", scratch_ / "new/a.pdf"},
       {"", same}},
      {"the same input twice",
       {a, a},
       scratch_ / "new",
       TOutputNaming::kAddSuffix,
       true,
       {scratch_ / "new/a_Secure.pdf", scratch_ / "new/a_Secure.pdf"},
       {"", same}},
      {"output is another input",
       {a, a_secure},
       in_,
       TOutputNaming::kAddSuffix,
       true,
       {a_secure, in_ + "/a_Secure_Secure.pdf"},
       {"the output would replace another input of this run", ""}},
  };
  for (const Case& c : cases) {
    const std::vector<TFileTask> tasks = Plan(c.inputs, c.folder, c.naming, c.overwrite);
    ASSERT_EQ(tasks.size(), c.inputs.size()) << c.name;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      EXPECT_EQ(tasks[i].input, c.inputs[i]) << c.name;
      EXPECT_EQ(tasks[i].output, c.outputs[i]) << c.name;
      // An empty refusal text means the task is admitted.
      EXPECT_EQ(tasks[i].refusal.text, c.refusals[i]) << c.name << " #" << i;
      // Planning records each input's size in bytes as it stood at that time.
      EXPECT_EQ(tasks[i].size, static_cast<std::int64_t>(fs::file_size(c.inputs[i]))) << c.name;
    }
  }
}

TEST_F(BatchJobFiles, ProtectWritesOnlyVerifiedOutputs) {
  TBatchOptions options = Options(out_, TOutputNaming::kAddSuffix, false);
  options.protection.owner_password = "owner";

  // A hook that damages the written file: the output is refused and nothing stays behind.
  std::string seen_path;
  TBatchOptions damaging = options;
  // Cutting the written file to its first 200 bytes makes it fail to open, so verification must
  // reject it.
  damaging.before_verify = [&](const TFileTask& task, const std::string& path) {
    EXPECT_EQ(task.input, in_ + "/a.pdf");
    seen_path = path;
    testing::WriteFile(path, testing::ReadFile(path).substr(0, 200));
  };
  const TBatchJob damaging_job({in_ + "/a.pdf"}, damaging);
  // The plan admits the file because nothing exists at its output yet; the refusal comes from
  // Protect.
  ASSERT_TRUE(damaging_job.Tasks()[0].refusal.empty());
  const TFileResult damaged = damaging_job.Protect(0);
  EXPECT_FALSE(damaged.succeeded);
  EXPECT_EQ(damaged.reason.kind, TReasonKind::kVerificationFailed);
  EXPECT_EQ(damaged.reason.text, "verification failed (the output does not open)");
  // rfind with position 0 is a prefix test: the file handed to the hook lies inside the output
  // folder.
  EXPECT_EQ(seen_path.rfind(out_ + "/", 0), 0u) << "written in the output folder first";
  // The damaged file is removed, and no partial output is left under any name.
  EXPECT_TRUE(fs::is_empty(out_));

  // A hook that leaves the file alone changes nothing.
  options.before_verify = [](const TFileTask&, const std::string&) {};
  const TBatchJob job({in_ + "/a.pdf"}, options);
  const std::vector<TFileTask>& tasks = job.Tasks();
  // Protect on its own stops at the staged state.
  std::vector<TFileResult> staged = {job.Protect(0)};
  ASSERT_TRUE(staged[0].staged) << staged[0].reason.text;
  EXPECT_FALSE(fs::exists(tasks[0].output)) << "only the commit gives the output its name";
  const std::size_t first[] = {0};
  // Commit takes the indices of one group and the whole results vector, and updates those entries
  // in place: staged becomes false and succeeded becomes true.
  job.Commit(first, staged);
  const TFileResult& good = staged[0];
  EXPECT_TRUE(good.succeeded) << good.reason.text;
  EXPECT_FALSE(good.staged);
  EXPECT_EQ(good.pages, 1);
  // VerifyProtectedFile returns an empty string when the file opens with the options' passwords
  // and has the expected page count, here 1.
  EXPECT_EQ(VerifyProtectedFile(tasks[0].output, options.protection, 1), "");
  // Exactly one entry means the staged file was renamed, not copied.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);

  // The output appeared after planning: without overwrite the rename refuses to replace it.
  const std::string before = testing::ReadFile(tasks[0].output);
  // The same job is reused. Its plan was made before the output existed and still admits the file,
  // so this refusal must come from Protect itself. The existing file's bytes are left unchanged.
  const TFileResult again = job.Protect(0);
  EXPECT_FALSE(again.succeeded);
  EXPECT_EQ(again.reason.kind, TReasonKind::kOutputExists);
  EXPECT_EQ(again.reason.text, "the output file already exists (use --overwrite to replace it)");
  EXPECT_EQ(testing::ReadFile(tasks[0].output), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

// Sets errno to EIO and reports failure, so the warning text can be compared against
// FolderSyncWarning(EIO).
bool FailingFolderSync(const std::string&) {
  errno = EIO;
  return false;
}

// Both inputs get the suffix in out_: a.pdf → a_Secure.pdf and a_Secure.pdf → a_Secure_Secure.pdf,
// with no conflict because out_ is not the input folder.
TEST_F(BatchJobFiles, AFolderSyncFailingAfterTheRenamesLeavesTheFilesSucceededWithAWarning) {
  TBatchOptions options = Options(out_, TOutputNaming::kAddSuffix, false);
  options.folder_sync = FailingFolderSync;
  const TBatchJob job({in_ + "/a.pdf", in_ + "/a_Secure.pdf"}, options);
  const std::vector<TFileTask>& tasks = job.Tasks();
  std::vector<TFileResult> results = {job.Protect(0), job.Protect(1)};
  ASSERT_TRUE(results[0].staged) << results[0].reason.text;
  ASSERT_TRUE(results[1].staged) << results[1].reason.text;
  const std::size_t group[] = {0, 1};
  // Both renames happen before the folder sync. When the sync fails, the files keep their success
  // and are not undone; each result only gains the warning.
  job.Commit(group, results);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(tasks[i].output);
    EXPECT_TRUE(results[i].succeeded) << results[i].reason.text;
    EXPECT_EQ(results[i].warnings, std::vector<std::string>{FolderSyncWarning(EIO)});
    EXPECT_EQ(VerifyProtectedFile(tasks[i].output, options.protection, 1), "")
        << "the output stays in place";
  }
  // Two entries: the renamed outputs, with no staged files left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 2)
      << "the outputs and nothing else";
}

// Check reports success and the page count, or the refusal reason, without writing anything. A
// file whose page tree is empty is still admitted, with 0 pages.
TEST_F(BatchJobFiles, CheckAdmitsAsTheWindowsList) {
  testing::WriteFile(in_ + "/protected.pdf", testing::ProtectedPdf());
  testing::WriteFile(in_ + "/empty.pdf", testing::EmptyPageTreePdf());
  struct Case {
    std::string input;
    bool admitted;
    int pages;
    std::string reason;
  };
  const Case cases[] = {
      {in_ + "/a.pdf", true, 1, ""},
      {in_ + "/empty.pdf", true, 0, ""},
      {in_ + "/protected.pdf", false, 0, "the file is already protected"},
      {in_ + "/missing.pdf", false, 0, "the file does not exist"},
  };
  for (const Case& c : cases) {
    const TBatchJob job({c.input}, Options(out_, TOutputNaming::kAddSuffix, false));
    const TFileResult result = job.Check(0);
    EXPECT_EQ(result.succeeded, c.admitted) << c.input;
    EXPECT_EQ(result.pages, c.pages) << c.input;
    EXPECT_EQ(result.reason.text, c.reason) << c.input;
  }
  EXPECT_TRUE(fs::is_empty(out_));
}

// The window's run refuses nothing: its saves overwrite without asking, in list order, and
// its folder text is used as typed.
TEST_F(BatchJobFiles, TheWindowsPlanRefusesNothing) {
  const std::string a = in_ + "/a.pdf";
  const std::string a_secure = in_ + "/a_Secure.pdf";
  testing::WriteFile(out_ + "/a_Secure.pdf", "an earlier output");
  TBatchOptions options;
  // The folder text is set directly, bypassing OutputFolderText, so the trailing slash stays and
  // the outputs below contain "//".
  options.output_folder = in_ + "/";
  options.suffix = "_Secure";
  options.overwrite = true;
  // With refuse_conflicts false, the duplicate output and the output that is another input are
  // both admitted.
  options.refuse_conflicts = false;
  const TBatchJob job({a, a, a_secure}, options);
  const std::vector<std::string> outputs = {in_ + "//a_Secure.pdf", in_ + "//a_Secure.pdf",
                                            in_ + "//a_Secure_Secure.pdf"};
  ASSERT_EQ(job.Tasks().size(), 3u);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(job.Tasks()[i].output, outputs[i]) << i;
    EXPECT_TRUE(job.Tasks()[i].refusal.empty()) << i << ": " << job.Tasks()[i].refusal.text;
  }
}

// A whole run, several files at once: results come in input order once committed, a
// refused file and a damaged output fail alone, and only verified outputs are left.
TEST_F(BatchJobFiles, RunReportsInInputOrderAndKeepsOnlyVerifiedOutputs) {
  // b.pdf has three pages, so its output differs from a.pdf's.
  testing::WriteFile(in_ + "/b.pdf", testing::GoodPdf(3));
  testing::WriteFile(out_ + "/a_Secure.pdf", "an earlier output");
  // Running with one and with two jobs must give the same results and report order.
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    TBatchOptions options = Options(out_, TOutputNaming::kAddSuffix, false);
    options.jobs = jobs;
    // As the expected kinds show, the hook damages only b.pdf's output, so only that file fails
    // verification.
    options.before_verify = CorruptionHook("b.pdf");
    // Traced with the suffix in out_. a.pdf hits the earlier output (kOutputExists). missing.pdf
    // does not exist (kInputMissing). b.pdf is damaged (kVerificationFailed). other/a.pdf maps to
    // the output a.pdf already claimed (kOutputTaken). a_Secure.pdf → a_Secure_Secure.pdf
    // succeeds.
    const TBatchJob job({in_ + "/a.pdf", in_ + "/missing.pdf", in_ + "/b.pdf",
                         scratch_ / "other/a.pdf", in_ + "/a_Secure.pdf"},
                        options);
    std::vector<std::size_t> started;
    std::vector<std::size_t> reported;
    TBatchJob::TCallbacks callbacks;
    callbacks.started = [&](std::size_t index) { started.push_back(index); };
    callbacks.result = [&](std::size_t index, const TFileResult& result) {
      EXPECT_FALSE(result.staged) << "committed before it is passed on";
      reported.push_back(index);
    };
    const std::vector<TFileResult> results = job.Run(callbacks);
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // Every file is taken up, including those the plan refused.
    EXPECT_EQ(started.size(), 5u);
    const TReasonKind kinds[] = {TReasonKind::kOutputExists, TReasonKind::kInputMissing,
                                 TReasonKind::kVerificationFailed, TReasonKind::kOutputTaken,
                                 TReasonKind::kNone};
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].reason.kind, kinds[i]) << i << ": " << results[i].reason.text;
      EXPECT_EQ(results[i].succeeded, kinds[i] == TReasonKind::kNone) << i;
    }
    EXPECT_EQ(VerifyProtectedFile(out_ + "/a_Secure_Secure.pdf", options.protection, 1), "");
    EXPECT_EQ(testing::ReadFile(out_ + "/a_Secure.pdf"), "an earlier output");
    // Only the earlier output and the single verified output remain; the damaged output for b.pdf
    // is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 2);
    // Removed so the next pass meets the same folder and plans the same outcomes.
    fs::remove(out_ + "/a_Secure_Secure.pdf");
  }
}

TEST_F(BatchJobFiles, ACancelledRunStartsNoNewFileAndADryRunWritesNothing) {
  TBatchOptions options = Options(out_, TOutputNaming::kKeepOriginal, false);
  std::atomic<bool> cancel = false;
  TBatchJob::TCallbacks callbacks;
  callbacks.cancelled = [&] { return cancel.load(); };
  // The first file to finish turns on cancellation, so the second file is never started.
  callbacks.finished = [&](std::size_t) { cancel = true; };
  const std::vector<TFileResult> results =
      TBatchJob({in_ + "/a.pdf", in_ + "/a_Secure.pdf"}, options).Run(callbacks);
  EXPECT_TRUE(results[0].ran && results[0].succeeded) << results[0].reason.text;
  // A file that never started has ran false.
  EXPECT_FALSE(results[1].ran);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);

  options.dry_run = true;
  const std::vector<TFileResult> checked =
      TBatchJob({in_ + "/a_Secure.pdf", in_ + "/a.pdf"}, options).Run({});
  EXPECT_TRUE(checked[0].succeeded) << checked[0].reason.text;
  EXPECT_EQ(checked[1].reason.kind, TReasonKind::kOutputExists);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1)
      << "the dry run wrote nothing";
}

}  // namespace
}  // namespace kelvorn
