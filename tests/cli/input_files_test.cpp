/*
 * Tests the choice of input files: HasPdfExtension judges a name by its last extension in any
 * letter case. CollectInputFiles turns command-line paths into an ordered file list plus a list of
 * problems, expanding folders and optionally recursing.
 */
#include "cli/input_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace kelvorn {
namespace {

// Only a final ".pdf" counts, in any case. ".pdf" alone qualifies, while "a.pdf.txt" and "a.pdfx"
// do not.
TEST(HasPdfExtension, AnyLetterCase) {
  const std::pair<const char*, bool> cases[] = {
      {"a.pdf", true}, {"SCAN.PDF", true}, {"x.Pdf", true}, {".pdf", true},       {"a.pdfx", false},
      {"pdf", false},  {"a_pdf", false},   {"a.pd", false}, {"a.pdf.txt", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(HasPdfExtension(name), expected) << name;
  }
}

TEST(CollectInputFiles, FoldersGivePdfFilesInNameOrder) {
  const testing::ScratchFolder scratch;
  for (const char* name : {"b.pdf", "A.PDF", "a.pdf", "notes.txt", "c.Pdf", "sub/z.pdf",
                           "sub/deeper/y.pdf", "m/x.pdf"}) {
    testing::WriteFile(scratch / name, "%PDF-");
  }
  // A folder whose name ends in .pdf is never listed, since only files are collected from folders.
  std::filesystem::create_directories(scratch / "folder.pdf");  // a folder, not a file
  std::filesystem::create_symlink(scratch / "sub", scratch / "link-to-sub");
  // A link to a file is listed like a file; the link to a folder is not followed.
  std::filesystem::create_symlink(scratch / "b.pdf", scratch / "link.pdf");
  const std::string root = scratch.Path().string();

  // Without recursion, sub-folders are skipped. The order puts "A.PDF" before "a.pdf" before
  // "b.pdf", which is byte order with capitals first.
  const TInputList flat = CollectInputFiles({root}, false);
  EXPECT_EQ(flat.files, (std::vector<std::string>{root + "/A.PDF", root + "/a.pdf", root + "/b.pdf",
                                                  root + "/c.Pdf", root + "/link.pdf"}));
  EXPECT_TRUE(flat.problems.empty());

  // Depth first, each sub-folder at the place of its name; links to folders not followed.
  const TInputList deep = CollectInputFiles({root + "/"}, true);
  EXPECT_EQ(deep.files,
            (std::vector<std::string>{root + "/A.PDF", root + "/a.pdf", root + "/b.pdf",
                                      root + "/c.Pdf", root + "/link.pdf", root + "/m/x.pdf",
                                      root + "/sub/deeper/y.pdf", root + "/sub/z.pdf"}));

  // Files named on the command line are taken whatever their name, missing ones too (the
  // run refuses them with a reason), in the order given.
  const TInputList named =
      CollectInputFiles({root + "/notes.txt", root + "/missing.pdf", root + "/m"}, false);
  EXPECT_EQ(named.files, (std::vector<std::string>{root + "/notes.txt", root + "/missing.pdf",
                                                   root + "/m/x.pdf"}));
}

TEST(CollectInputFiles, StopsAtTheDepthLimit) {
  const testing::ScratchFolder scratch;
  std::filesystem::path folder = scratch.Path();
  // The loop creates kMaxFolderDepth + 1 nested "d" folders, one level past the limit. That gives
  // one problem, while the top file is still collected.
  for (int depth = 0; depth <= kMaxFolderDepth; ++depth) {
    folder /= "d";
  }
  testing::WriteFile(folder / "too-deep.pdf", "%PDF-");
  testing::WriteFile(scratch / "top.pdf", "%PDF-");
  const TInputList list = CollectInputFiles({scratch.Path().string()}, true);
  EXPECT_EQ(list.files, std::vector<std::string>{scratch / "top.pdf"});
  ASSERT_EQ(list.problems.size(), 1u);
  EXPECT_NE(list.problems[0].find("nested too deep"), std::string::npos);
}

}  // namespace
}  // namespace kelvorn
