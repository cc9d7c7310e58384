// The writer: layout of a saved file, the table, and saving that never damages a target.
#include "pdf/pdf_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/tarvel_memory_stream.h"
#include "base/text_encoding.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "security/tarvel_random_source.h"
#include "support/child_process.h"
#include "support/document_io.h"
#include "support/files.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

using testing::MinimalBody;
using testing::PdfBuilder;

std::string Save(TPDFDocument& doc) { return testing::SaveToMemory(doc); }

// The table of a written file: (offset, generation, kind) per object number, the
// subsection headers (first, count) in order, and startxref.
struct WrittenTable {
  std::map<int, std::tuple<long long, int, char>> entries;
  std::vector<std::pair<int, int>> subsections;
  long long startxref = -1;
  long long xref_at = -1;
};

WrittenTable ReadTable(const std::string& file) {
  WrittenTable table;
  table.xref_at = static_cast<long long>(file.rfind("\nxref\n")) + 1;
  std::istringstream in(file.substr(static_cast<std::size_t>(table.xref_at)));
  std::string keyword;
  in >> keyword;
  int first = 0;
  int count = 0;
  while (in >> first >> count) {
    table.subsections.emplace_back(first, count);
    for (int i = 0; i < count; ++i) {
      long long offset;
      int generation;
      char kind;
      in >> offset >> generation >> kind;
      table.entries[first + i] = std::make_tuple(offset, generation, kind);
    }
  }
  const std::size_t sx = file.rfind("startxref\n");
  table.startxref = std::stoll(file.substr(sx + 10));
  return table;
}

TEST(Writer, BlankDocumentLayout) {
  TPDFDocument doc;
  doc.SetupBlankDocument();
  const std::string out = Save(doc);
  EXPECT_EQ(out.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  const WrittenTable table = ReadTable(out);
  EXPECT_EQ(table.startxref, table.xref_at);
  EXPECT_EQ(out.substr(static_cast<std::size_t>(table.xref_at), 5), "xref\n");
  ASSERT_EQ(table.entries.size(), 6u);  // 0, the four blank objects, the page's marked stream
  EXPECT_EQ(table.subsections, (std::vector<std::pair<int, int>>{{0, 6}}));
  EXPECT_EQ(table.entries.at(0), std::make_tuple(0LL, 65535, 'f'));
  for (int i = 1; i < 6; ++i) {
    const auto [offset, generation, kind] = table.entries.at(i);
    EXPECT_EQ(kind, 'n');
    EXPECT_EQ(out.substr(static_cast<std::size_t>(offset), std::to_string(i).size() + 6),
              std::to_string(i) + " 0 obj");
  }
  EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");
  // Every entry line is exactly 20 bytes.
  const std::size_t first_entry = out.find("0000000000 65535 f \n");
  EXPECT_NE(first_entry, std::string::npos);
  // The saved blank document opens again with one page.
  TPDFDocument reopened;
  ASSERT_TRUE(reopened.LoadFromBytes(out));
  EXPECT_EQ(reopened.PageTree().PageCount(), 1);
}

TEST(Writer, EachRunOfNumbersGetsASubsectionAndRawTextGetsALineEnd) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents [] >>");
  // Object 10 without a line break after "endobj", object 6 missing.
  const std::int64_t ten = b.Size();
  b.Raw("10 0 obj (ten) endobj");
  std::string file = b.FinishWithTable("/Root 1 0 R");
  // Patch the table by hand: add object 10 with its offset.
  const std::string entry10 = PdfBuilder::Pad(ten, 10) + " 00000 n \n";
  file.replace(file.find("trailer"), 0, "10 1\n" + entry10);
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(file));
  const std::string out = Save(doc);
  const WrittenTable table = ReadTable(out);
  // 0 to 3, then 10 and the page's marked stream 11: number 6 and the others between are
  // simply not listed.
  EXPECT_EQ(table.subsections, (std::vector<std::pair<int, int>>{{0, 4}, {10, 2}}));
  EXPECT_EQ(table.entries.count(6), 0u);
  const auto [offset10, gen10, kind10] = table.entries.at(10);
  EXPECT_EQ(kind10, 'n');
  EXPECT_EQ(out.substr(static_cast<std::size_t>(offset10), 22), "10 0 obj (ten) endobj\n");
  // Size follows the largest object added since loading (the page's marked stream).
  EXPECT_NE(out.find("/Size 12\n"), std::string::npos);
}

// A file that names a large object number next to a few small ones: the output keeps every
// number but lists only the objects it holds, and Size covers the largest. Numbers past
// the 8,388,607 that readers accept (ISO 32000-1, annex C) are refused rather than written.
TEST(Writer, LargeObjectNumbersCostOneEntryEach) {
  struct Case {
    const char* name;
    int number;
    bool xref_stream;
    bool saves;
  };
  // The page's marked stream takes the number after the largest.
  const Case cases[] = {
      {"classic table, 8,000,000", 8000000, false, true},
      {"cross-reference stream Index, 8,000,000", 8000000, true, true},
      {"the marked stream at the largest number readers accept", 8388606, false, true},
      {"the marked stream one past it", 8388607, false, false},
      {"classic table, 100,000,000", 100000000, false, false},
      {"cross-reference stream Index, 2,147,483,000", 2147483000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Big " + std::to_string(c.number) + " 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /Contents [] >>")
        .Object(c.number, "(big)");
    testing::XRefStreamLayout layout;
    layout.explicit_index = true;
    const std::string file = c.xref_stream
                                 ? b.FinishWithXRefStream(4, "/Root 1 0 R", {}, -1, layout)
                                 : b.FinishWithTable("/Root 1 0 R");
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(file));
    TTarvelMemoryStream stream;
    ASSERT_EQ(doc.SaveToStream(stream), c.saves);
    const std::string out = stream.TakeData();
    if (!c.saves) {
      EXPECT_NE(doc.LimitReason().find("8,388,607"), std::string::npos) << doc.LimitReason();
      continue;
    }
    EXPECT_LT(out.size(), 4 * file.size() + 2048);
    const WrittenTable table = ReadTable(out);
    EXPECT_EQ(table.subsections, (std::vector<std::pair<int, int>>{{0, 4}, {c.number, 2}}));
    const auto [offset, generation, kind] = table.entries.at(c.number);
    EXPECT_EQ(kind, 'n');
    EXPECT_EQ(out.substr(static_cast<std::size_t>(offset), std::to_string(c.number).size() + 6),
              std::to_string(c.number) + " 0 obj");
    EXPECT_NE(out.find("/Size " + std::to_string(static_cast<long long>(c.number) + 2)),
              std::string::npos);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(out));
    TPDFObject* big = reopened.ResolveNumber(c.number);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->WriteText(), "(big)");
  }
}

TEST(Writer, ObjectStreamsAndXRefStmAreNotWritten) {
  PdfBuilder b;
  b.Stream(4, "", "0 0 m")
      .ObjectStream(7, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"}});
  const std::string file =
      b.FinishWithXRefStream(8, "/Root 1 0 R /DecodeParms << /Columns 7 >> /XRefStm 999");
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(file));
  const std::string out = Save(doc);
  EXPECT_EQ(out.find("/ObjStm"), std::string::npos);
  EXPECT_EQ(out.find("/XRefStm"), std::string::npos);
  EXPECT_EQ(out.find("/Type /XRef"), std::string::npos);
  EXPECT_NE(out.find("/DecodeParms"), std::string::npos);  // kept from the newest section
  const WrittenTable table = ReadTable(out);
  EXPECT_EQ(table.entries.count(7), 0u);  // the object stream
  for (int n : {1, 2, 3}) {
    EXPECT_EQ(std::get<2>(table.entries.at(n)), 'n') << n;
  }
  TPDFDocument reopened;
  ASSERT_TRUE(reopened.LoadFromBytes(out));
  EXPECT_EQ(reopened.PageTree().PageCount(), 1);
}

// The written trailer's Size is one more than the largest number in the written table,
// whatever the input's trailer said, and whatever the input held that is not written (its
// object and cross-reference streams). The page's content is already the engine's own
// marked stream, so loading adds no object (which would set Size itself). qpdf, when
// installed, checks the result on its own.
TEST(Writer, TrailerSizeIsOneMoreThanTheLargestNumberWritten) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /Contents [4 0 R] >>";
  const std::string marked = "/LC /iXVT";
  auto with_size = [&](const std::string& size_entry) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, page)
        .Stream(4, marked, "0 0 m")
        .Object(6, "(six)");
    std::string text = b.FinishWithTable("/Root 1 0 R");
    const std::string written = "/Size " + std::to_string(b.SizeEntry());
    return text.replace(text.find(written), written.size(), size_entry);
  };
  PdfBuilder packed;
  packed.Stream(4, marked, "0 0 m")
      .ObjectStream(17, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, page}});
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"right", with_size("/Size 7")},
      {"missing", with_size("")},
      {"negative", with_size("/Size -3")},
      {"a name", with_size("/Size /Seven")},
      {"a string", with_size("/Size (7)")},
      {"a reference", with_size("/Size 6 0 R")},
      {"fractional", with_size("/Size 7.5")},
      {"too small", with_size("/Size 2")},
      {"too large", with_size("/Size 1000")},
      {"huge", with_size("/Size 99999999999999999999")},
      {"counting object and cross-reference streams",
       packed.FinishWithXRefStream(18, "/Root 1 0 R")},
  };
  const bool have_qpdf = testing::HaveProgram("qpdf");
  const testing::ScratchFolder scratch;
  const std::string path = scratch / "size.pdf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(c.text));
    const std::string out = Save(doc);
    const WrittenTable table = ReadTable(out);
    ASSERT_FALSE(table.entries.empty());
    const int largest = table.entries.rbegin()->first;
    EXPECT_EQ(largest, c.text.find("6 0 obj") != std::string::npos ? 6 : 4);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(out));
    const TPDFObject* size = reopened.Trailer()->GetValue("Size", false);
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->Kind(), TPDFKind::Numeric);
    EXPECT_EQ(static_cast<const TPDFNumeric*>(size)->GetValue(), largest + 1);
    if (have_qpdf) {
      ASSERT_TRUE(testing::WriteFile(path, out));
      EXPECT_EQ(testing::RunProcess({"qpdf", "--check", path}).exit_code, 0);
    }
  }
}

// The writer reads the document and changes nothing of it: the trailer is written with its
// Size and without XRefStm while the document's own stays as it was, and objects held
// decrypted are written as they are held (the document encrypts them before it writes).
TEST(Writer, WritesTheDocumentAsItStandsWithoutChangingIt) {
  struct Case {
    const char* name;
    bool drop_size;
    const char* trailer;  // as written
  };
  const Case cases[] = {
      {"Size in its place", false, "trailer\n<<\n/Size 6\n/Root 1 0 R\n/Note (kept)\n>>\n"},
      {"Size last when missing", true, "trailer\n<<\n/Root 1 0 R\n/Note (kept)\n/Size 6\n>>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R /XRefStm 4 0 R")));
    // An XRefStm that names no section and a Size that counts nothing are written otherwise.
    TPDFStructure& store = doc.Store();
    doc.Trailer()->SetValue("Size", store.NewNumber(1000));
    doc.Trailer()->SetValue("Note", store.NewString("kept", false));
    if (c.drop_size) {
      doc.Trailer()->RemoveKey("Size");
    }
    const std::string trailer_before = doc.Trailer()->WriteText();
    const std::size_t records_before = doc.Objects().size();
    TTarvelMemoryStream stream;
    TPDFWriter writer(doc, stream);
    ASSERT_TRUE(writer.Plan());
    writer.Write();
    const std::string out = stream.TakeData();
    EXPECT_EQ(out.substr(out.rfind("trailer\n"), std::string(c.trailer).size()), c.trailer);
    EXPECT_EQ(doc.Trailer()->WriteText(), trailer_before);
    EXPECT_EQ(doc.Objects().size(), records_before);
    // Planning and writing again give the same bytes.
    TTarvelMemoryStream again;
    TPDFWriter second(doc, again);
    ASSERT_TRUE(second.Plan());
    second.Write();
    EXPECT_EQ(again.TakeData(), out);
  }

  // A protected document opened with its password holds its objects decrypted: the writer
  // writes them as held, the document's save encrypts them first.
  TPDFDocument source;
  ASSERT_TRUE(source.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(source.SetupEncryption("o", "u", testing::Level(1), 0, 0));
  const std::string protected_file = Save(source);
  TPDFDocument opened;
  ASSERT_TRUE(opened.LoadFromBytes(protected_file));
  opened.SetPassword("u");
  opened.FindObject(4)->DecryptOnDemand();
  TTarvelMemoryStream raw;
  TPDFWriter writer(opened, raw);
  ASSERT_TRUE(writer.Plan());
  writer.Write();
  EXPECT_NE(raw.TakeData().find("(Hello) Tj"), std::string::npos);
  EXPECT_TRUE(opened.FindObject(4)->plain);
  EXPECT_EQ(Save(opened).find("(Hello) Tj"), std::string::npos);
  EXPECT_FALSE(opened.FindObject(4)->plain);
}

// The writer refuses before it writes anything.
TEST(Writer, RefusalsComeBeforeAnyByte) {
  TPDFDocument big;
  ASSERT_TRUE(
      big.LoadFromBytes(MinimalBody().Object(9000000, "(far)").FinishWithTable("/Root 1 0 R")));
  TTarvelMemoryStream stream;
  TPDFWriter writer(big, stream);
  EXPECT_FALSE(writer.Plan());
  EXPECT_EQ(writer.Failure(), TPDFWriter::TFailure::kObjectNumber);
  EXPECT_NE(writer.Reason().find("9000000"), std::string::npos);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(big.LimitReason().empty());  // the document says so only when it saves
  EXPECT_FALSE(big.SaveToStream(stream));
  EXPECT_EQ(big.LimitReason(), writer.Reason());
}

// Entry 0 heads the free list whatever the input says of object 0.
TEST(Writer, ObjectZeroIsAlwaysFree) {
  PdfBuilder b = MinimalBody();
  b.At(0, b.Offset(4));  // the input marks object 0 in use, at object 4's text
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  const WrittenTable table = ReadTable(Save(doc));
  ASSERT_FALSE(table.entries.empty());
  EXPECT_EQ(table.entries.at(0), std::make_tuple(0LL, 65535, 'f'));
}

// Numbers the input names (an object stream that is not there, a free entry) are never
// given to new objects: the Encrypt dictionary would otherwise be dropped with them.
TEST(Writer, NewObjectsTakeNumbersNoInputEntryUses) {
  const struct {
    const char* name;
    std::map<int, std::pair<int, int>> compressed;
    int free_number;
  } cases[] = {
      {"phantom object stream", {{5, {8, 0}}}, -1},
      {"freed number above the rest", {}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = MinimalBody();
    if (c.free_number > 0) {
      b.Free(c.free_number);
    }
    const std::string file = b.FinishWithXRefStream(7, "/Root 1 0 R", c.compressed, -1,
                                                    {{1, 4, 2}, false, false, true, false});
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(file));
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
    const TPDFObject* entry = doc.Trailer()->GetValue("Encrypt", false);
    ASSERT_NE(entry, nullptr);
    const std::int32_t number = entry->As<TPDFIndRef>()->TargetNumber();
    EXPECT_GT(number, 7);  // the largest object is the cross-reference stream, 7
    EXPECT_NE(number, 8);  // named by the input
    const std::string out = Save(doc);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(out));
    EXPECT_EQ(reopened.EncryptionStatus(), 1);
    EXPECT_TRUE(reopened.CheckUserPassword("u"));
    EXPECT_NE(reopened.ResolveNumber(number), nullptr);
  }
}

// An object deleted or replaced by an update is not copied as the tail of the object in
// front of it, whose text would otherwise run on to the next object in use.
TEST(Writer, HiddenObjectsAreNotCopiedWithTheirNeighbour) {
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted);
    PdfBuilder b = MinimalBody();
    b.Object(5, "(old text of five)");
    const std::int64_t first = b.TableSection("/Root 1 0 R");
    b.ForgetObjects();
    if (deleted) {
      b.Free(5);
    } else {
      b.Object(5, "(new text of five)");
    }
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R", first)));
    const std::string out = Save(doc);
    EXPECT_EQ(out.find("old text of five"), std::string::npos);
    EXPECT_EQ(out.find("new text of five") != std::string::npos, !deleted);
  }
}

TEST(Writer, SavingTwiceGivesTheSameBytes) {
  TTarvelFixedRandomSource random(std::string(16, '\x07'));
  TPDFDocument doc;
  doc.SetRandomSource(&random);
  ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  EXPECT_EQ(Save(doc), Save(doc));
}

class WriterFiles : public ::testing::Test {
 protected:
  std::u16string Path(const std::string& name) const { return DecodeUtf8OrUtf16(scratch_ / name); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  testing::ScratchFolder scratch_;
};

TEST_F(WriterFiles, WritesAndReplacesAtomically) {
  ASSERT_TRUE(testing::WriteFile(scratch_ / "out.pdf", "old contents"));
  TPDFDocument doc;
  doc.SetupBlankDocument();
  ASSERT_TRUE(doc.SaveToFile(Path("out.pdf")));
  const std::string written = testing::ReadFile(scratch_ / "out.pdf");
  EXPECT_EQ(written.substr(0, 8), "%PDF-1.4");
  EXPECT_EQ(Files(), std::vector<std::string>{"out.pdf"});  // no temporary file left
}

TEST_F(WriterFiles, FailureHalfWayLeavesTheTargetUntouched) {
  ASSERT_TRUE(testing::WriteFile(scratch_ / "out.pdf", "original"));
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  int calls = 0;
  doc.save_progress_hook = [&](std::int64_t) {
    if (++calls == 2) {
      throw std::runtime_error("disk full");
    }
  };
  EXPECT_FALSE(doc.SaveToFile(Path("out.pdf")));
  EXPECT_EQ(testing::ReadFile(scratch_ / "out.pdf"), "original");
  EXPECT_EQ(Files(), std::vector<std::string>{"out.pdf"});
}

TEST_F(WriterFiles, UnwritableFolderFails) {
  if (::geteuid() == 0) {
    // root ignores folder permissions; use a folder that does not exist instead.
    TPDFDocument doc;
    doc.SetupBlankDocument();
    EXPECT_FALSE(doc.SaveToFile(Path("missing/out.pdf")));
    return;
  }
  std::filesystem::permissions(
      scratch_.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TPDFDocument doc;
  doc.SetupBlankDocument();
  EXPECT_FALSE(doc.SaveToFile(Path("out.pdf")));
}

}  // namespace
}  // namespace kelvorn

namespace kelvorn {
namespace {

TEST(Writer, ProtectedObjectStreamsOpenOnlyWithAPassword) {
  // A file protected by another producer, with its objects in object streams.
  if (!testing::HaveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf is not installed";
  }
  const std::optional<std::string> made = testing::ProtectedByQpdf(
      MinimalBody().FinishWithTable("/Root 1 0 R"), "u", "o", {"--object-streams=generate"});
  ASSERT_TRUE(made.has_value());
  const std::string& locked_file = *made;

  // Without a password the catalog, inside an encrypted object stream, cannot be read:
  // the open fails as a locked file rather than as one without pages.
  TPDFDocument locked;
  EXPECT_FALSE(locked.LoadFromBytes(locked_file));
  EXPECT_TRUE(locked.NoPages());
  EXPECT_TRUE(locked.Locked());

  TPDFDocument opened;  // with the password every member is read and written
  opened.open_password = "u";
  ASSERT_TRUE(opened.LoadFromBytes(locked_file));
  TPDFDocument again;
  ASSERT_TRUE(again.LoadFromBytes(Save(opened)));
  EXPECT_EQ(again.PageTree().PageCount(), 1);
}

}  // namespace
}  // namespace kelvorn
