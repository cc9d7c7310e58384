/*
 * Tests how per-file tasks are planned, checked, written and committed. Plan fills a TNamingPlan
 * and calls PlanTasks, which gives one TFileTask per input with its output path, a refusal text
 * (empty when allowed) and the input's size. ProtectTask writes and verifies an output without
 * giving it its final name, leaving the result staged. CommitTasks then renames each listed staged
 * result into place, so the tests always plan, protect, then commit. CheckTask admits or refuses
 * an input and writes nothing.
 */
#include "cli/file_task.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/sample_pdfs.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

// Trailing slashes are removed, but a lone "/" stays as it is, because removing it would leave an
// empty path rather than the root.
TEST(OutputFolderText, DropsTrailingSlashes) {
  EXPECT_EQ(OutputFolderText("out/"), "out");
  EXPECT_EQ(OutputFolderText("out//"), "out");
  EXPECT_EQ(OutputFolderText("/"), "/");
  EXPECT_EQ(OutputFolderText("a/b"), "a/b");
}

// Before each test the scratch folder holds in/a.pdf, in/a_Secure.pdf, other/a.pdf and an empty
// out folder.
class FileTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = scratch_ / "in";
    out_ = scratch_ / "out";
    // in/a_Secure.pdf is exactly what adding the suffix to in/a.pdf produces, so one input's
    // output can land on another input.
    testing::WriteFile(in_ + "/a.pdf", testing::GoodPdf(1));
    testing::WriteFile(in_ + "/a_Secure.pdf", testing::GoodPdf(1));
    // other/a.pdf shares its name with in/a.pdf but has two pages, so keeping original names in
    // one folder sends two different inputs to one output.
    testing::WriteFile(scratch_ / "other/a.pdf", testing::GoodPdf(2));
    fs::create_directories(out_);
  }

  // The suffix is always "_Secure", so a.pdf becomes a_Secure.pdf under kAddSuffix.
  std::vector<TFileTask> Plan(const std::vector<std::string>& inputs, const std::string& folder,
                              TOutputNaming naming, bool overwrite) {
    TNamingPlan plan;
    plan.output_dir = folder;
    plan.naming = naming;
    plan.suffix = "_Secure";
    plan.overwrite = overwrite;
    return PlanTasks(inputs, plan);
  }

  testing::ScratchFolder scratch_;
  std::string in_;
  std::string out_;
};

TEST_F(FileTasks, PlanNamesOutputsAndRefusesConflicts) {
  const std::string a = in_ + "/a.pdf";
  const std::string a_secure = in_ + "/a_Secure.pdf";
  const std::string other_a = scratch_ / "other/a.pdf";
  // This file makes out/a_Secure.pdf exist at planning time, so the first case is refused unless
  // overwrite is set.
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
  // Worked case: in "output is another input", in/a.pdf maps to in/a_Secure.pdf, which is the
  // second input, so the first task is refused even with overwrite. in/a_Secure.pdf maps to
  // a_Secure_Secure.pdf and is allowed. When two inputs share an output, the first keeps it and
  // only the later one gets the "same output" refusal. Folder "out/" still yields
  // out/a_Secure.pdf, with one slash.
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
    // Refused inputs still get a task, so the task list always lines up index by index with the
    // inputs.
    ASSERT_EQ(tasks.size(), c.inputs.size()) << c.name;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      EXPECT_EQ(tasks[i].input, c.inputs[i]) << c.name;
      EXPECT_EQ(tasks[i].output, c.outputs[i]) << c.name;
      EXPECT_EQ(tasks[i].refusal, c.refusals[i]) << c.name << " #" << i;
      // The size is read from the input file even when the task is refused.
      EXPECT_EQ(tasks[i].size, static_cast<std::int64_t>(fs::file_size(c.inputs[i]))) << c.name;
    }
  }
}

TEST_F(FileTasks, ProtectWritesOnlyVerifiedOutputs) {
  TRunSettings settings;
  settings.protection.user_password = "user";
  settings.protection.owner_password = "owner";
  std::vector<TFileTask> tasks = Plan({in_ + "/a.pdf"}, out_, TOutputNaming::kAddSuffix, false);
  ASSERT_EQ(tasks[0].refusal, "");

  // A hook that damages the written file: the output is refused and nothing stays behind.
  std::string seen_path;
  // The hook runs after the output is written and before it is verified; cutting the file to 200
  // bytes makes verification fail.
  settings.before_verify = [&](const TFileTask& task, const std::string& path) {
    EXPECT_EQ(task.input, in_ + "/a.pdf");
    seen_path = path;
    testing::WriteFile(path, testing::ReadFile(path).substr(0, 200));
  };
  const TFileResult damaged = ProtectTask(tasks[0], settings, 0);
  EXPECT_FALSE(damaged.succeeded);
  EXPECT_EQ(damaged.reason, "verification failed (the output does not open)");
  // rfind with start 0 is a prefix test: the file under verification lies inside the output
  // folder, not somewhere else.
  EXPECT_EQ(seen_path.rfind(out_ + "/", 0), 0u) << "written in the output folder first";
  // A failed verification removes the written file, so the output folder is empty again.
  EXPECT_TRUE(fs::is_empty(out_));

  // A hook that leaves the file alone changes nothing.
  settings.before_verify = [](const TFileTask&, const std::string&) {};
  std::vector<TFileResult> staged = {ProtectTask(tasks[0], settings, 0)};
  ASSERT_TRUE(staged[0].staged) << staged[0].reason;
  EXPECT_FALSE(fs::exists(tasks[0].output)) << "only the commit gives the output its name";
  // CommitTasks takes indices into the results vector and changes those results in place.
  const std::size_t first[] = {0};
  CommitTasks(first, staged);
  const TFileResult& good = staged[0];
  EXPECT_TRUE(good.succeeded) << good.reason;
  EXPECT_FALSE(good.staged);
  EXPECT_EQ(good.pages, 1);
  EXPECT_EQ(VerifyProtectedFile(tasks[0].output, settings.protection, 1), "");
  // Exactly one entry remains, the named output, so no unnamed file from writing is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);

  // The output appeared after planning: without overwrite the rename refuses to replace it.
  const std::string before = testing::ReadFile(tasks[0].output);
  // The task was planned when no output existed, so its refusal is empty; the existing file is
  // caught at rename time and stays unchanged.
  const TFileResult again = ProtectTask(tasks[0], settings, 1);
  EXPECT_FALSE(again.succeeded);
  EXPECT_EQ(again.reason, "the output file already exists (use --overwrite to replace it)");
  EXPECT_EQ(testing::ReadFile(tasks[0].output), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

// Stands in for the folder sync step: it sets errno to EIO and reports failure, and the expected
// warning is built from that same errno.
bool FailingFolderSync(const std::string&) {
  errno = EIO;
  return false;
}

TEST_F(FileTasks, AFolderSyncFailingAfterTheRenamesLeavesTheFilesSucceededWithAWarning) {
  TRunSettings settings;
  settings.protection.user_password = "user";
  // The two outputs, out/a_Secure.pdf and out/a_Secure_Secure.pdf, differ, and the inputs lie in
  // another folder, so neither task is refused.
  const std::vector<TFileTask> tasks =
      Plan({in_ + "/a.pdf", in_ + "/a_Secure.pdf"}, out_, TOutputNaming::kAddSuffix, false);
  std::vector<TFileResult> results = {ProtectTask(tasks[0], settings, 0),
                                      ProtectTask(tasks[1], settings, 1)};
  ASSERT_TRUE(results[0].staged) << results[0].reason;
  ASSERT_TRUE(results[1].staged) << results[1].reason;
  const std::size_t group[] = {0, 1};
  // A single sync failure after the renames adds the same warning to every result in the group,
  // and the files stay in place.
  CommitTasks(group, results, FailingFolderSync);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(tasks[i].output);
    EXPECT_TRUE(results[i].succeeded) << results[i].reason;
    EXPECT_EQ(results[i].warnings, std::vector<std::string>{FolderSyncWarning(EIO)});
    EXPECT_EQ(VerifyProtectedFile(tasks[i].output, settings.protection, 1), "")
        << "the output stays in place";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 2)
      << "the outputs and nothing else";
}

TEST_F(FileTasks, CheckTaskAdmitsAsTheWindowsList) {
  testing::WriteFile(in_ + "/protected.pdf", testing::ProtectedPdf());
  // A document whose page tree is empty is admitted, with a page count of 0.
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
    const std::vector<TFileTask> tasks = Plan({c.input}, out_, TOutputNaming::kAddSuffix, false);
    const TFileResult result = CheckTask(tasks[0]);
    EXPECT_EQ(result.succeeded, c.admitted) << c.input;
    EXPECT_EQ(result.pages, c.pages) << c.input;
    EXPECT_EQ(result.reason, c.reason) << c.input;
  }
  // Checking never writes into the output folder.
  EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
}  // namespace kelvorn
