// Opening documents and reading their objects: header check and the junk retry, which entry
// wins across sections, object text boundaries, lazy loading with its header checks,
// stream data delimiting (and its repairs), object streams, lookups and changes, the blank
// document, and chains deep enough to overflow the stack of a recursive reader.
#include "pdf/pdf_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/decode_budget.h"
#include "pdf/pdf_page_tree.h"
#include "security/tarvel_random_source.h"
#include "support/document_io.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

using testing::Deflate;
using testing::MinimalBody;
using testing::PdfBuilder;

constexpr const char* kCatalogAndPages = "<< /Type /Catalog /Pages 2 0 R >>";

// Catalog 1, pages 2 with one page 3: what every document below needs to open.
PdfBuilder WithPageTree() {
  PdfBuilder b;
  b.Object(1, kCatalogAndPages)
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  return b;
}

std::unique_ptr<TPDFDocument> Load(const std::string& text) {
  auto doc = std::make_unique<TPDFDocument>();
  if (!doc->LoadFromBytes(text)) {
    return nullptr;
  }
  return doc;
}

// The written text of object n, or "<none>".
std::string ValueText(TPDFDocument& doc, int n) {
  TPDFIndObj* record = doc.FindObject(n);
  if (record == nullptr) {
    return "<none>";
  }
  TPDFObject* value = record->LoadedValue();
  return value != nullptr ? value->WriteText() : "<nothing>";
}

TEST(DocumentSmoke, OpensClassicTable) {
  std::string file = MinimalBody().FinishWithTable("/Root 1 0 R");
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(file));
  EXPECT_EQ(doc.Version(), "1.4");
  EXPECT_EQ(doc.PageTree().PageCount(), 1);
  auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Data(), "BT /F1 12 Tf (Hello) Tj ET");
}

// ---------------------------------------------------------------------------------------
// Header and junk

TEST(DocumentOpen, HeaderVersionsAndJunkInFront) {
  const std::string junk200(200, 'j');
  const std::string junk1500(1500, 'j');
  auto built_with_header = [](const std::string& header) {
    PdfBuilder b = PdfBuilder(header);
    b.Object(1, kCatalogAndPages)
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R >>");
    return b.FinishWithTable("/Root 1 0 R");
  };
  const struct {
    const char* name;
    std::string text;
    bool opens;
    std::string version;
    bool junk_kept;  // offsets counted from the file's first byte: opened at the first attempt
  } cases[] = {
      {"1.7", built_with_header("%PDF-1.7\n"), true, "1.7", false},
      {"two points", built_with_header("%PDF-1.4.1\n"), false, "", false},
      {"PostScript first line", built_with_header("%!PS-Adobe-3.0 PDF-1.2\n"), true, "1.2", false},
      {"no header", built_with_header("%PDX-1.4\n"), false, "", false},
      {"junk, offsets from the header", junk200 + built_with_header("%PDF-1.4\n"), true, "1.4",
       false},
      {"junk, offsets from the file start", built_with_header(junk200 + "%PDF-1.4\n"), true, "1.4",
       true},
      {"header past 1024 bytes, offsets from it", junk1500 + built_with_header("%PDF-1.5\n"), true,
       "1.5", false},
      // Offsets that fit neither: the file is repaired from the header on.
      {"header past 1024 bytes, offsets from the file start",
       built_with_header(junk1500 + "%PDF-1.5\n"), true, "1.5", false},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(c.text), c.opens) << c.name;
    if (!c.opens) {
      EXPECT_TRUE(doc.Objects().empty()) << c.name;
      EXPECT_EQ(doc.Trailer()->PairCount(), 0u) << c.name;
      continue;
    }
    EXPECT_EQ(doc.Version(), c.version) << c.name;
    EXPECT_EQ(doc.PageTree().PageCount(), 1) << c.name;
    EXPECT_EQ(doc.FileText().starts_with("jjj"), c.junk_kept) << c.name;
    EXPECT_EQ(ValueText(doc, 2).substr(0, 2), "<<") << c.name;
  }
}

TEST(DocumentOpen, NoPageTreeRootFailsWithTheNoPagesFlag) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  TPDFDocument doc;
  EXPECT_FALSE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R")));
  EXPECT_TRUE(doc.NoPages());
  EXPECT_TRUE(doc.Objects().empty());
}

TEST(DocumentOpen, StartXRefOffByAFewBytesKeepsTheLastObjectWhole) {
  // The last object in front of the table is a stream: a boundary taken from the sloppy
  // startxref value instead of the table's real position would cut its "endstream".
  for (int delta : {-26, -20, -9, 0, 4, 10}) {
    PdfBuilder b = WithPageTree();
    b.Stream(4, "", "0123456789");
    std::string text = b.FinishWithTable("/Root 1 0 R");
    const std::string tail = "startxref\n" + std::to_string(b.LastXRef()) + "\n";
    text.replace(text.rfind(tail), tail.size(),
                 "startxref\n" + std::to_string(b.LastXRef() + delta) + "\n");
    auto doc = Load(text);
    ASSERT_NE(doc, nullptr) << delta;
    auto* stream = doc->ResolveNumber(4)->As<TPDFStream>();
    ASSERT_NE(stream, nullptr) << delta;
    EXPECT_EQ(stream->Data(), "0123456789") << delta;
  }
}

// ---------------------------------------------------------------------------------------
// Which entry wins

TEST(DocumentXRef, HybridFileTableFirstThenStream) {
  PdfBuilder b = WithPageTree();
  b.Object(4, "(four in the table)");
  b.Free(5);
  b.ObjectStream(6, {{4, "(four in the stream)"}, {5, "(five in the stream)"}, {7, "(seven)"}});
  const std::int64_t stm = b.XRefStreamSection(8, "", {{1, 4, 2}, true, false, false, true});
  auto doc = Load(b.FinishWithTable("/Root 1 0 R /XRefStm " + std::to_string(stm)));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ValueText(*doc, 4), "(four in the table)");   // in use in the table wins
  EXPECT_EQ(ValueText(*doc, 5), "(five in the stream)");  // free in the table: the stream's
  EXPECT_EQ(ValueText(*doc, 7), "(seven)");
  // The stream's dictionary does not replace the table's trailer.
  EXPECT_GE(doc->Trailer()->IndexOfKey("XRefStm"), 0);
  EXPECT_EQ(doc->Trailer()->GetValue("Type"), nullptr);
}

TEST(DocumentXRef, IncrementalUpdatesNewestWinsFreedIsGoneTrailerIsNewest) {
  PdfBuilder b = WithPageTree();
  b.Object(4, "(old four)").Object(7, "(seven)").Object(8, "<< /Title (old) >>");
  b.Object(11, "(eleven)");
  const std::int64_t first = b.TableSection("/Root 1 0 R /Info 8 0 R");
  b.ForgetObjects();
  b.Object(4, "(new four)").Free(7);
  const std::int64_t second = b.XRefStreamSection(9, "/Root 1 0 R /Prev " + std::to_string(first),
                                                  {{1, 4, 2}, true, true, true, false});
  b.ForgetObjects();
  b.Object(10, "(ten)").Free(11);
  auto doc = Load(b.FinishWithTable("/Root 1 0 R", second));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ValueText(*doc, 4), "(new four)");
  // Deleted by an update, in a stream section and in a table: the older objects stay gone.
  EXPECT_EQ(doc->ResolveNumber(7), nullptr);
  EXPECT_EQ(doc->ResolveNumber(11), nullptr);
  EXPECT_EQ(ValueText(*doc, 10), "(ten)");
  // Only the newest trailer: no Info, although an older one named it.
  EXPECT_EQ(doc->Trailer()->GetValue("Info"), nullptr);
  EXPECT_EQ(doc->Trailer()->GetValue("Prev"), nullptr);
  const std::vector<std::int64_t> sections = {b.LastXRef(), second, first};
  EXPECT_EQ(doc->SectionOffsets(), sections);
}

TEST(DocumentXRef, XRefStreamTrailerLosesItsStreamKeys) {
  PdfBuilder b = WithPageTree();
  auto doc = Load(b.FinishWithXRefStream(4, "/Root 1 0 R /ID [<01> <02>]", {}, -1,
                                         {{1, 4, 2}, true, true, true, false}));
  ASSERT_NE(doc, nullptr);
  for (const char* key : {"Type", "W", "Index", "Length", "Filter", "Prev"}) {
    EXPECT_LT(doc->Trailer()->IndexOfKey(key), 0) << key;
  }
  EXPECT_GE(doc->Trailer()->IndexOfKey("ID"), 0);
  EXPECT_GE(doc->Trailer()->IndexOfKey("Size"), 0);
}

TEST(DocumentXRef, ScatteredObjectNumbersStillTakeTheNewestEntry) {
  // Numbers 65536 apart each sit on a page of their own in the set of numbers already seen;
  // beyond a few pages such numbers are kept apart (memory grows with the entries, not
  // with the pages), and some of their pages are granted later, when more entries have
  // been stored. Wherever a number is kept, its newest entry must win.
  constexpr int kScattered = 40;
  PdfBuilder b = WithPageTree();
  for (int k = 1; k <= kScattered; ++k) {
    b.Object(65536 * k, "(old " + std::to_string(k) + ")");
  }
  const std::int64_t first = b.TableSection("/Root 1 0 R");
  b.ForgetObjects();
  for (int k = 1; k <= kScattered; ++k) {
    b.Object(65536 * k, "(new " + std::to_string(k) + ")");
  }
  // Dense numbers on one more page, enough to earn several more pages.
  for (int i = 0; i < 8 * static_cast<int>(TPDFObjectTable::kEntriesPerSeenPage); ++i) {
    b.Object(65536 * (kScattered + 1) + i, "null");
  }
  auto doc = Load(b.FinishWithTable("/Root 1 0 R", first));
  ASSERT_NE(doc, nullptr);
  for (int k = 1; k <= kScattered; ++k) {
    EXPECT_EQ(ValueText(*doc, 65536 * k), "(new " + std::to_string(k) + ")") << k;
  }
  // One record per number.
  EXPECT_EQ(doc->Objects().size(), 3u + kScattered + 8 * TPDFObjectTable::kEntriesPerSeenPage + 1);
}

TEST(DocumentXRef, PrevLoopIsRepaired) {
  PdfBuilder b = WithPageTree();
  const std::int64_t at = b.Size();
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R /Prev " + std::to_string(at))));
  EXPECT_TRUE(doc.Repaired());
  EXPECT_EQ(doc.PageTree().PageCount(), 1);
  EXPECT_EQ(doc.Trailer()->GetValue("Prev"), nullptr);
}

TEST(DocumentXRef, AnEntryWhoseTextNamesAnotherObjectIsNoObject) {
  PdfBuilder b = WithPageTree();
  b.Object(4, "(four)").Object(5, "(five)");
  const std::int64_t first = b.TableSection("/Root 1 0 R");
  b.ForgetObjects();
  b.At(7, b.Offset(4));  // a broken update lists 7 where 4 stands
  auto doc = Load(b.FinishWithTable("/Root 1 0 R", first));
  ASSERT_NE(doc, nullptr);
  std::string scratch;
  EXPECT_TRUE(doc->FindObject(4)->GetText(scratch).starts_with("4 0 obj\n(four)\nendobj"));
  EXPECT_EQ(doc->FindObject(7), nullptr);  // its text names another object
  EXPECT_EQ(ValueText(*doc, 4), "(four)");
  EXPECT_EQ(ValueText(*doc, 5), "(five)");
}

// ---------------------------------------------------------------------------------------
// Object text and lazy loading

TEST(DocumentLoad, ObjectHeaderMustMatchTheEntry) {
  const struct {
    const char* name;
    std::string text;  // listed as object 5, generation 0
    std::string value;
  } cases[] = {
      {"plain", "5 0 obj\n(x)\nendobj\n", "(x)"},
      {"obj<<", "5 0 obj<< /A 1 >>\nendobj\n", "<<\n/A 1\n>>\n"},
      {"obj[", "5 0 obj[1 2]\nendobj\n", "[ 1 2 ]"},
      {"obj/", "5 0 obj/Name\nendobj\n", "/Name"},
      {"obj(", "5 0 obj(x)\nendobj\n", "null"},
      {"objx", "5 0 objx (x)\nendobj\n", "null"},
      // Text that does not open with the entry's number and generation holds no object.
      {"generation 1 in the header", "5 1 obj\n(x)\nendobj\n", "<none>"},
      {"another number in the header", "6 0 obj\n(x)\nendobj\n", "<none>"},
      {"blank lines in front", "\r\n\r\n5 0 obj\n(x)\nendobj\n", "(x)"},
      {"tabs between the numbers", "5\t0\tobj\t42\nendobj\n", "42"},
      {"text that is no header", "hello world", "<none>"},
      // The object is then looked for by its number: found behind the junk.
      {"junk of more than 256 bytes in front", std::string(300, '%') + "5 0 obj\n(x)\nendobj\n",
       "(x)"},
  };
  for (const auto& c : cases) {
    PdfBuilder b = WithPageTree();
    b.Raw(c.text, 5);
    b.Object(6, "(after)");
    auto doc = Load(b.FinishWithTable("/Root 1 0 R"));
    ASSERT_NE(doc, nullptr) << c.name;
    EXPECT_EQ(ValueText(*doc, 5), c.value) << c.name;
    EXPECT_EQ(ValueText(*doc, 6), "(after)") << c.name;
  }
}

TEST(DocumentLoad, NothingIsParsedAtOpenAndValuesAreBuiltOnce) {
  PdfBuilder b = WithPageTree();
  b.Object(4, "<< /A 1 >>");
  auto doc = Load(b.FinishWithTable("/Root 1 0 R"));
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->FindObject(4)->loaded);
  TPDFObject* first = doc->FindObject(4)->LoadedValue();
  EXPECT_TRUE(doc->FindObject(4)->loaded);
  EXPECT_EQ(doc->FindObject(4)->LoadedValue(), first);
  EXPECT_EQ(first->ObjectNumber(), 4);
  EXPECT_TRUE(first->Indirect());
  EXPECT_EQ(doc->FindObject(99), nullptr);
  EXPECT_EQ(doc->ResolveNumber(99), nullptr);
}

// Stream data: a Length that is right, short, too long, missing or unusable.
TEST(DocumentLoad, StreamDataIsDelimitedAndLengthRepaired) {
  const std::string data20 = "01234567890123456789";
  const struct {
    const char* name;
    std::string object;  // body of object 5
    bool is_stream;
    std::string data;
  } cases[] = {
      {"exact", "<< /Length 20 >>\nstream\n" + data20 + "\nendstream", true, data20},
      {"stream CR LF", "<< /Length 20 >>\nstream\r\n" + data20 + "\r\nendstream", true, data20},
      {"blanks after the keyword", "<< /Length 20 >>\nstream \t\n" + data20 + "\nendstream", true,
       data20},
      {"10 short: extended up to endstream, EOL included",
       "<< /Length 10 >>\nstream\n" + data20 + "\nendstream", true, data20 + "\n"},
      {"past endstream, LF", "<< /Length 100 >>\nstream\n" + data20 + "\nendstream", true, data20},
      {"past endstream, CR LF", "<< /Length 100 >>\nstream\n" + data20 + "\r\nendstream", true,
       data20},
      {"past endstream, CR", "<< /Length 100 >>\nstream\n" + data20 + "\rendstream", true, data20},
      {"past endstream, no EOL", "<< /Length 100 >>\nstream\n" + data20 + "endstream", true,
       data20},
      {"past endstream by a few bytes", "<< /Length 23 >>\nstream\n" + data20 + "\nendstream", true,
       data20},
      {"missing", "<< /Filter /None >>\nstream\n" + data20 + "\nendstream", true, data20},
      {"a name", "<< /Length /Twenty >>\nstream\n" + data20 + "\nendstream", true, data20},
      {"negative", "<< /Length -4 >>\nstream\n" + data20 + "\nendstream", true, data20},
      {"unresolvable reference", "<< /Length 99 0 R >>\nstream\n" + data20 + "\nendstream", true,
       data20},
      {"indirect", "<< /Length 7 0 R >>\nstream\n" + data20 + "\nendstream", true, data20},
      {"indirect and wrong", "<< /Length 8 0 R >>\nstream\n" + data20 + "\nendstream", true,
       data20},
      {"empty data, Length missing", "<< >>\nstream\n\nendstream", true, ""},
      {"endstream inside the data, Length right",
       "<< /Length 23 >>\nstream\nab\nendstream\ncd 0123456\nendstream", true,
       "ab\nendstream\ncd 0123456"},
      {"no endstream at all", "<< /Length 20 >>\nstream\n" + data20 + "\nend", false, ""},
      {"no endstream, no Length", "<< /Type /X >>\nstream\n" + data20, false, ""},
      {"no line end after stream", "<< /Length 20 >>\nstream" + data20 + "\nendstream", false, ""},
  };
  for (const auto& c : cases) {
    PdfBuilder b = WithPageTree();
    b.Object(5, c.object).Object(6, "(after)").Object(7, "20").Object(8, "2000");
    auto doc = Load(b.FinishWithTable("/Root 1 0 R"));
    ASSERT_NE(doc, nullptr) << c.name;
    TPDFObject* value = doc->ResolveNumber(5);
    ASSERT_NE(value, nullptr) << c.name;
    auto* stream = value->As<TPDFStream>();
    ASSERT_EQ(stream != nullptr, c.is_stream) << c.name << ": " << value->WriteText();
    if (stream != nullptr) {
      EXPECT_EQ(stream->Data(), c.data) << c.name;
      EXPECT_EQ(stream->Dict()->GetValue("Length")->WriteText(), std::to_string(c.data.size()))
          << c.name;
    } else {
      EXPECT_NE(value->As<TPDFDictionary>(), nullptr) << c.name;
    }
    EXPECT_EQ(ValueText(*doc, 6), "(after)") << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Object streams

TEST(DocumentObjectStreams, MembersLoadFromTheDecodedData) {
  for (bool flate : {false, true}) {
    PdfBuilder b = WithPageTree();
    b.ObjectStream(10, {{11, "(eleven)"}, {12, "<< /A [1 2] >>"}, {13, "[1 2 3 4 5 6 7 8 9]"}},
                   flate);
    auto doc = Load(
        b.FinishWithXRefStream(20, "/Root 1 0 R", {}, -1, {{1, 4, 2}, flate, false, false, false}));
    ASSERT_NE(doc, nullptr) << flate;
    EXPECT_EQ(ValueText(*doc, 11), "(eleven)") << flate;
    EXPECT_EQ(ValueText(*doc, 12), "<<\n/A [ 1 2 ]\n>>\n") << flate;
    // The last member runs to the end of the decoded data.
    EXPECT_EQ(ValueText(*doc, 13), "[ 1 2 3 4 5 6 7 8 9 ]") << flate;
    EXPECT_TRUE(doc->FindObject(12)->compressed);
    EXPECT_TRUE(doc->FindObject(12)->plain);
    EXPECT_EQ(doc->FindObject(12)->LoadedValue()->ObjectNumber(), 12);
  }
}

// A member that no object stream lists where its entry says is no object at all.
TEST(DocumentObjectStreams, BrokenEntriesAndStreamsGiveNoObject) {
  const struct {
    const char* name;
    std::map<int, std::pair<int, int>> override_entries;
    bool untyped;
    std::vector<std::pair<int, std::string>> expected;
  } cases[] = {
      // A wrong index is no loss: the stream's header says where each number is.
      {"wrong number at the index", {{12, {10, 0}}}, false, {{11, "(eleven)"}, {12, "(twelve)"}}},
      {"index beyond N", {{12, {10, 5}}}, false, {{11, "(eleven)"}, {12, "(twelve)"}}},
      {"index 65535", {{12, {10, 0xFFFF}}}, false, {{12, "(twelve)"}}},
      {"index wrapped in a 2-byte field",
       {{11, {10, 1}}, {12, {10, 0}}},
       false,
       {{11, "(eleven)"}, {12, "(twelve)"}}},
      {"number not in the header", {{14, {10, 1}}}, false, {{14, "<none>"}}},
      {"holder is not an object stream", {}, true, {{11, "<none>"}, {12, "<none>"}}},
      {"holder missing", {{12, {30, 1}}}, false, {{11, "(eleven)"}, {12, "<none>"}}},
      {"holder is the object itself", {{12, {12, 0}}}, false, {{12, "<none>"}}},
  };
  for (const auto& c : cases) {
    PdfBuilder b = WithPageTree();
    if (c.untyped) {
      const std::string data = "11 0 12 9 (eleven)\n(twelve)\n";
      b.Stream(10, "/N 2 /First 10", data);
      b.FinishWithXRefStream(20, "/Root 1 0 R", {{11, {10, 0}}, {12, {10, 1}}});
    } else {
      b.ObjectStream(10, {{11, "(eleven)"}, {12, "(twelve)"}});
      b.FinishWithXRefStream(20, "/Root 1 0 R", c.override_entries);
    }
    auto doc = Load(b.Text());
    ASSERT_NE(doc, nullptr) << c.name;
    for (const auto& [number, text] : c.expected) {
      EXPECT_EQ(ValueText(*doc, number), text) << c.name << " object " << number;
    }
  }
}

TEST(DocumentObjectStreams, HeaderOffsetsOutsideTheDataStayBounded) {
  const std::string bodies = "(a)\n(b)\n";
  const struct {
    const char* name;
    int n;
    std::string header;
    std::string b_value;
  } cases[] = {
      {"offset past the data", 2, "1 0 2 9999999 ", "null"},
      // Members must follow each other: one whose offset does not pass the offsets before
      // it has no data.
      {"offsets out of order", 2, "1 4 2 0 ", "null"},
      {"the same offset twice", 2, "1 0 2 0 ", "null"},
      // The largest numbers the parser reads (2^63 as a double) and their negatives.
      {"huge offset", 2, "1 0 2 9223372036854775807 ", "null"},
      {"huge negative offset", 2, "1 0 2 -9223372036854775807 ", "null"},
      {"negative offset", 2, "1 0 2 -50 ", "null"},
      {"huge next offset", 3, "1 0 2 4 3 9223372036854775807 ", "(b)"},
      {"header shorter than 2 N", 3, "1 0 2 4 ", "<none>"},
      {"header longer than 2 N", 2, "1 0 2 4 " + std::string(3000, '9') + " 7 8 9 ", "(b)"},
      {"a name where the number stands", 2, "1 0 /Two 4 ", "<none>"},
      {"a name where the offset stands", 2, "1 0 2 /Four ", "null"},
      {"a comment in the header", 2, "1 0 % two follows\n2 4 ", "(b)"},
      {"fractional offset", 2, "1 0 2 4.5 ", "(b)"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.Object(3, "<< /Type /Catalog /Pages 4 0 R >>")
        .Object(4, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Stream(10,
                "/Type /ObjStm /N " + std::to_string(c.n) + " /First " +
                    std::to_string(c.header.size()),
                c.header + bodies);
    auto doc = Load(b.FinishWithXRefStream(20, "/Root 3 0 R", {{1, {10, 0}}, {2, {10, 1}}}));
    ASSERT_NE(doc, nullptr) << c.name;
    EXPECT_EQ(ValueText(*doc, 2), c.b_value) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// What one document may decode and declare, whatever numbers its file holds.

// An object stream holding object 11 (the string "(x" followed by pad bytes and ")"),
// Flate-compressed: a few kilobytes of file for `decoded` bytes of data.
void AddPaddedObjectStream(PdfBuilder& b, int number, std::size_t decoded) {
  const std::string header = "11 0 ";
  std::string data = header + "(x" + std::string(decoded - header.size() - 3, ' ') + ")";
  b.Stream(number,
           "/Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Filter /FlateDecode",
           testing::Deflate(data));
}

TEST(DocumentLimits, DecodedBytesPerDocumentAreBounded) {
  // The files here hold less than 64 KB: their budget is the floor and at most 512 KB more.
  const std::size_t floor = TDecodeBudget::kFloor;
  const struct {
    const char* name;
    std::vector<std::size_t> object_streams;  // decoded sizes
    bool opens;
  } cases[] = {
      {"one object stream within the budget", {floor / 2}, true},
      {"one object stream past the budget", {floor + (std::size_t{1} << 20)}, false},
      {"three streams that each fit, past the budget together",
       {floor / 2, floor / 2, floor / 2},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = WithPageTree();
    std::map<int, std::pair<int, int>> members;
    for (std::size_t i = 0; i < c.object_streams.size(); ++i) {
      AddPaddedObjectStream(b, 20 + static_cast<int>(i), c.object_streams[i]);
    }
    members[11] = {20, 0};  // every stream claims object 11; the table names the first
    for (std::size_t i = 1; i < c.object_streams.size(); ++i) {
      // Further members, listed so that each stream is decoded.
      members[30 + static_cast<int>(i)] = {20 + static_cast<int>(i), 0};
    }
    TPDFDocument doc;
    const bool opened = doc.LoadFromBytes(b.FinishWithXRefStream(40, "/Root 1 0 R", members));
    EXPECT_EQ(opened, c.opens);
    if (c.opens) {
      EXPECT_TRUE(doc.LimitReason().empty());
      EXPECT_TRUE(ValueText(doc, 11).starts_with("(x")) << ValueText(doc, 11).substr(0, 10);
    } else {
      EXPECT_NE(doc.LimitReason().find("expand to more than"), std::string::npos)
          << doc.LimitReason();
    }
  }
}

TEST(DocumentLimits, CrossReferenceStreamPastTheBudgetIsRefused) {
  // W [0 1 0]: one byte per entry, all zero, Flate-compressed: each decoded byte would be
  // an in-use entry at offset 0.
  PdfBuilder b = WithPageTree();
  const std::int64_t xref = b.Size();
  const std::string data =
      testing::Deflate(std::string(TDecodeBudget::kFloor + (std::size_t{1} << 20), '\0'));
  b.Text() +=
      "9 0 obj\n<< /Type /XRef /Size 9 /W [0 1 0] /Root 1 0 R /Filter /FlateDecode /Length " +
      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  TPDFDocument doc;
  EXPECT_FALSE(doc.LoadFromBytes(b.Finish(xref)));
  EXPECT_NE(doc.LimitReason().find("expand to more than"), std::string::npos) << doc.LimitReason();
}

TEST(DocumentLimits, ObjectStreamMembersAreCountedAgainstTheFileSize) {
  // A Flate-compressed stream table naming more members than a file of its size can hold
  // is refused; one naming as many as it may is read.
  const std::size_t floor = TPDFObjectTable::kUncheckedEntriesFloor;
  for (const std::size_t count : {floor / 2, floor + 70000}) {
    SCOPED_TRACE(count);
    PdfBuilder b = WithPageTree();
    b.ObjectStream(10, {{11, "(eleven)"}});
    std::map<int, std::pair<int, int>> members;
    for (std::size_t i = 0; i < count; ++i) {
      members[100 + static_cast<int>(i)] = {10, 1 + static_cast<int>(i % 200)};
    }
    testing::XRefStreamLayout layout;
    layout.widths = {1, 1, 1};  // three bytes an entry, which Flate packs into next to nothing
    layout.flate = true;
    layout.explicit_index = true;
    const std::string file = b.FinishWithXRefStream(20, "/Root 1 0 R", members, -1, layout);
    ASSERT_LT(file.size(), 2 * 70000u);  // so that the count is past what the file may hold
    TPDFDocument doc;
    const bool opened = doc.LoadFromBytes(file);
    EXPECT_EQ(opened, count < floor);
    if (!opened) {
      EXPECT_NE(doc.LimitReason().find("objects in object streams"), std::string::npos)
          << doc.LimitReason();
    } else {
      EXPECT_EQ(ValueText(doc, 11), "(eleven)");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Chains that a recursive reader would follow until its stack ran out.

TEST(DocumentDepth, LengthChainOf100000References) {
  // Object k is a stream whose Length is object k + 1, itself such a stream; the last one
  // is the number 3.
  constexpr int kChain = 100000;
  PdfBuilder b = WithPageTree();
  for (int k = 10; k < 10 + kChain; ++k) {
    b.Object(k, "<< /Length " + std::to_string(k + 1) + " 0 R >>\nstream\nabc\nendstream");
  }
  b.Object(10 + kChain, "3");
  auto doc = Load(b.FinishWithTable("/Root 1 0 R"));
  ASSERT_NE(doc, nullptr);
  for (int k : {10, 5000, 10 + kChain - 1}) {
    auto* stream = doc->ResolveNumber(k)->As<TPDFStream>();
    ASSERT_NE(stream, nullptr) << k;
    EXPECT_EQ(stream->Data(), "abc") << k;
  }
}

TEST(DocumentDepth, ReachableWalkOver100000References) {
  constexpr int kChain = 100000;
  PdfBuilder b = WithPageTree();
  for (int k = 10; k < 10 + kChain; ++k) {
    b.Object(k, "[ " + std::to_string(k + 1) + " 0 R << /Back " + std::to_string(k) + " 0 R >> ]");
  }
  auto doc = Load(b.FinishWithTable("/Root 1 0 R"));
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->FindObject(10 + kChain - 1)->loaded);
  doc->DecryptReachable(10);
  EXPECT_TRUE(doc->FindObject(10 + kChain - 1)->loaded);
}

TEST(DocumentDepth, ObjectStreamsNestedInEachOtherEndWithoutOverflow) {
  // Object stream k is itself a member of object stream k + 1, 100,000 deep. Loading the
  // member at the bottom gives up long before the stack does; as no stream of the chain
  // lists the member it holds, none of them is an object.
  constexpr int kChain = 100000;
  PdfBuilder b = WithPageTree();
  std::map<int, std::pair<int, int>> compressed;
  for (int k = 10; k < 10 + kChain; ++k) {
    compressed[k] = {k + 1, 0};
  }
  b.Stream(10 + kChain, "/Type /ObjStm /N 1 /First 2", "9 (bottom)");
  compressed[9] = {10, 0};
  auto doc = Load(b.FinishWithXRefStream(5, "/Root 1 0 R", compressed));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->ResolveNumber(9), nullptr);
  EXPECT_EQ(doc->FindObject(10 + kChain - 1), nullptr);
}

// ---------------------------------------------------------------------------------------
// Lookups and changes

TEST(DocumentChanges, AddIndirectObjectNumbersAfterTheLargestAndSetsSize) {
  PdfBuilder b = WithPageTree();
  b.Object(41, "(forty-one)").Object(7, "(seven)");
  auto doc = Load(b.FinishWithTable("/Root 1 0 R /Size 100"));
  ASSERT_NE(doc, nullptr);
  // Opening selected page 1, which added the engine's content stream as object 42.
  const std::int32_t marked = doc->PageTree().ContentStreams().back()->ObjectNumber();
  EXPECT_EQ(marked, 42);
  EXPECT_EQ(doc->Trailer()->GetInteger("Size", 0), 43);
  TPDFIndObj* added = doc->AddIndirectObject(doc->Store().NewString("new", false));
  EXPECT_EQ(added->number, 43);
  EXPECT_EQ(added->generation, 0);
  EXPECT_EQ(doc->Trailer()->GetInteger("Size", 0), 44);
  EXPECT_EQ(doc->FindObject(43), added);
  EXPECT_EQ(ValueText(*doc, 43), "(new)");
  EXPECT_EQ(ValueText(*doc, 41), "(forty-one)");
  TPDFIndRef* ref = doc->AddIndirectRef(doc->Store().NewNumber(5));
  EXPECT_EQ(ref->TargetNumber(), 44);
  EXPECT_EQ(ref->Resolve()->WriteText(), "5");

  doc->RemoveObject(43, 1);  // wrong generation: nothing happens
  EXPECT_NE(doc->FindObject(43), nullptr);
  doc->RemoveObject(43, 0);
  EXPECT_EQ(doc->FindObject(43), nullptr);
  EXPECT_EQ(ValueText(*doc, 44), "5");
  EXPECT_EQ(ValueText(*doc, 7), "(seven)");
}

TEST(DocumentChanges, AddIndirectObjectWithoutSizeStartsFromOne) {
  TPDFDocument doc;
  EXPECT_EQ(doc.AddIndirectObject(doc.Store().NewNull())->number, 1);
  EXPECT_EQ(doc.Trailer()->GetInteger("Size", 0), 2);
}

TEST(DocumentChanges, BlankDocument) {
  TPDFDocument doc;
  doc.SetupBlankDocument();
  EXPECT_EQ(doc.Version(), "1.4");
  // Objects 1 to 4 (page tree root, page, catalog, information) and Size 5; selecting
  // page 1 then added the marked content stream 5, so Size is 6.
  ASSERT_EQ(doc.Objects().size(), 5u);
  EXPECT_EQ(doc.ResolveNumber(1)->As<TPDFDictionary>()->GetType(), "Pages");
  EXPECT_EQ(doc.ResolveNumber(2)->As<TPDFDictionary>()->GetType(), "Page");
  EXPECT_EQ(doc.ResolveNumber(3)->As<TPDFDictionary>()->GetType(), "Catalog");
  EXPECT_EQ(doc.ResolveNumber(4)->As<TPDFDictionary>()->PairCount(), 0u);
  auto* marked = doc.ResolveNumber(5)->As<TPDFStream>();
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked->Dict()->GetValue("LC")->WriteText(), "/iXVT");
  EXPECT_EQ(doc.Trailer()->GetInteger("Size", 0), 6);
  std::vector<std::string> keys;
  for (const auto& pair : doc.Trailer()->Pairs()) {
    keys.push_back(pair.first->Value());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Size", "Root", "Info", "ID"}));
  auto* id = doc.Trailer()->GetValue("ID")->As<TPDFArray>();
  ASSERT_NE(id, nullptr);
  ASSERT_EQ(id->Count(), 2u);
  EXPECT_EQ(id->Get(0)->As<TPDFString>()->Value().size(), 16u);
  EXPECT_EQ(id->Get(0)->As<TPDFString>()->Value(), id->Get(1)->As<TPDFString>()->Value());
  auto* page = doc.ResolveNumber(2)->As<TPDFDictionary>();
  EXPECT_EQ(page->GetValue("Contents")->WriteText(), "[ 5 0 R ]");
  EXPECT_EQ(page->GetValue("MediaBox")->WriteText(), "[ 0 0 612 792 ]");
  EXPECT_EQ(doc.PageTree().PageCount(), 1);
  EXPECT_EQ(doc.PageTree().CurrentPageNumber(), 1);
  // Two blank documents do not share an identifier.
  TPDFDocument other;
  other.SetupBlankDocument();
  EXPECT_NE(other.Trailer()->GetValue("ID")->WriteText(),
            doc.Trailer()->GetValue("ID")->WriteText());
}

TEST(DocumentChanges, LinearizationDictionaryIsEmptiedAtOpen) {
  PdfBuilder b;
  b.Object(7, "<< /Linearized 1 /L 4000 /H [ 100 20 ] /O 3 /E 900 /N 1 /T 300 >>");
  b.Object(1, kCatalogAndPages)
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R >>")
      .Object(8, "<< /Linearized 1 >>");
  auto doc = Load(b.FinishWithTable("/Root 1 0 R"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->ResolveNumber(7)->As<TPDFDictionary>()->PairCount(), 0u);
  // Only the first object of the file is the linearisation dictionary.
  EXPECT_EQ(doc->ResolveNumber(8)->As<TPDFDictionary>()->PairCount(), 1u);
}

TEST(DocumentChanges, RootAndInfoAreCreatedWhenMissing) {
  PdfBuilder b = WithPageTree();
  b.Object(4, "<< /Title (Old title) /Author 5 0 R /Subject 6 0 R /Count 3 >>")
      .Object(5, "(Indirect author)")
      .Stream(6, "", "stream subject");
  auto doc = Load(b.FinishWithTable("/Root 1 0 R /Info 4 0 R"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetInfoText("Title"), "Old title");
  EXPECT_EQ(doc->GetInfoText("Author"), "Indirect author");
  EXPECT_EQ(doc->GetInfoText("Subject"), "stream subject");
  EXPECT_EQ(doc->GetInfoText("Count"), "");
  EXPECT_EQ(doc->GetInfoText("Missing"), "");

  doc->SetInfoText("Author", "New author");  // the indirect string takes the text
  EXPECT_EQ(ValueText(*doc, 5), "(New author)");
  doc->SetInfoText("Title", "");
  EXPECT_LT(doc->GetInfo()->IndexOfKey("Title"), 0);
  doc->SetInfoText("Creator", "Kelvorn test");
  EXPECT_EQ(doc->GetInfo()->GetValue("Creator")->WriteText(), "(Kelvorn test)");
  doc->SetInfoText("Subject", "replaced");
  EXPECT_EQ(doc->GetInfoText("Subject"), "replaced");
  EXPECT_EQ(doc->ResolveNumber(6)->As<TPDFStream>()->Data(), "");  // the old stream is emptied

  // Without Info in the trailer a new dictionary is added and named there.
  PdfBuilder plain = WithPageTree();
  auto bare = Load(plain.FinishWithTable("/Root 1 0 R"));
  ASSERT_NE(bare, nullptr);
  TPDFDictionary* info = bare->GetInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(bare->Trailer()->GetValue("Info")->Kind(), TPDFKind::IndRef);
  EXPECT_EQ(bare->GetInfo(), info);
}

TEST(DocumentChanges, RaiseVersion) {
  const struct {
    const char* current;
    const char* raise;
    const char* expected;
  } cases[] = {
      {"1.4", "1.6", "1.6"}, {"1.7", "1.6", "1.7"}, {"1.4", "1.60", "1.4"},
      {"1.4", "16", "1.4"},  {"", "1.5", "1.5"},    {"1.4", "2.0", "2.0"},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    doc.SetVersion(c.current);
    doc.RaiseVersion(c.raise);
    EXPECT_EQ(doc.Version(), c.expected) << c.current << " " << c.raise;
  }
}

TEST(DocumentChanges, FailedLoadLeavesTheDocumentReset) {
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  EXPECT_FALSE(doc.LoadFromBytes("%PDF-1.4\nnothing else"));
  EXPECT_TRUE(doc.Objects().empty());
  EXPECT_EQ(doc.Trailer()->PairCount(), 0u);
  EXPECT_EQ(doc.PageTree().PageCount(), 0);
  EXPECT_TRUE(doc.FileText().empty());
  // And it loads again afterwards.
  EXPECT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
}

}  // namespace
}  // namespace kelvorn

namespace kelvorn {
namespace {

TEST(DocumentValues, IndirectNumbersAndNamesKeepTheirOwnObjectNumbers) {
  // Objects 5 and 6 hold the same number and 7 and 8 the same name: each keeps its own
  // object number, though the parser shares equal numbers and names elsewhere.
  testing::PdfBuilder b = testing::MinimalBody();
  b.Object(5, "42").Object(6, "42").Object(7, "/Same").Object(8, "/Same");
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R")));
  for (int n : {5, 6, 7, 8}) {
    TPDFObject* value = doc.ResolveNumber(n);
    ASSERT_NE(value, nullptr) << n;
    EXPECT_EQ(value->ObjectNumber(), n);
    EXPECT_TRUE(value->Indirect());
  }
  EXPECT_NE(doc.ResolveNumber(5), doc.ResolveNumber(6));
}

}  // namespace
}  // namespace kelvorn

namespace kelvorn {
namespace {

// ---------------------------------------------------------------------------------------
// Damaged files: objects away from their entries, cross-reference data missing or
// unreadable. Each is rebuilt from the file's own bytes, says so, and saves into a file
// that opens without repair and holds the same content.

const char kHello[] = "BT /F1 12 Tf (Hello) Tj ET";

std::string Shifted(std::string text, std::size_t at, const std::string& inserted) {
  return text.insert(at, inserted);
}

TEST(DocumentRepair, DamagedCrossReferenceDataIsRebuilt) {
  const std::string body_end_marker = "xref\n";
  auto objects_only = [] {
    PdfBuilder b = MinimalBody();
    return b.Text();
  };
  PdfBuilder packed;
  packed.ObjectStream(
      5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>"}});
  packed.Stream(4, "", kHello);
  std::string packed_text =
      packed.FinishWithXRefStream(6, "/Root 1 0 R", {}, -1, {{1, 4, 2}, true, false, false, false});
  // The cross-reference stream's data damaged: the section cannot be read.
  const std::size_t data_at = packed_text.find("stream\n", packed_text.find("/Type /XRef")) + 7;
  packed_text[data_at + 2] = static_cast<char>(packed_text[data_at + 2] ^ 0x55);
  packed_text[data_at + 3] = static_cast<char>(packed_text[data_at + 3] ^ 0x55);

  const struct {
    const char* name;
    std::string text;
    bool repaired = true;
  } cases[] = {
      // Reading from an entry skips blanks and junk in front of the object's header.
      {"every offset 7 bytes short",
       Shifted(MinimalBody().FinishWithTable("/Root 1 0 R"), 15, "%junk!\n"), false},
      {"every offset 7 bytes long",
       [] {
         PdfBuilder b("%PDF-1.4\n%abcde\n");
         b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
             .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
             .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>")
             .Stream(4, "", kHello);
         return b.FinishWithTable("/Root 1 0 R").erase(9, 7);
       }()},
      {"no table, a trailer",
       objects_only() + "trailer\n<< /Root 1 0 R /Size 5 >>\nstartxref\n0\n%%EOF\n"},
      {"no table, no trailer: the catalog is found", objects_only() + "%%EOF\n"},
      {"startxref into an object",
       [] {
         PdfBuilder b = MinimalBody();
         b.TableSection("/Root 1 0 R");
         return b.Finish(b.Offset(2));
       }()},
      {"table entries all zero",
       [] {
         std::string t = MinimalBody().FinishWithTable("/Root 1 0 R");
         std::size_t at = t.find("xref\n0 5\n") + 9;
         for (int i = 0; i < 5; ++i, at += 20) {
           t.replace(at, 10, "0000000000");
         }
         return t;
       }()},
      {"unreadable xref stream, objects in an object stream", packed_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(c.text));
    EXPECT_EQ(doc.PageTree().PageCount(), 1);
    auto* content =
        doc.ResolveNumber(4) != nullptr ? doc.ResolveNumber(4)->As<TPDFStream>() : nullptr;
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->Decoded(), kHello);
    EXPECT_EQ(doc.Repaired(), c.repaired);

    const std::string out = testing::SaveToMemory(doc);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(out));
    EXPECT_FALSE(reopened.Repaired());
    auto* again = reopened.ResolveNumber(4) != nullptr ? reopened.ResolveNumber(4)->As<TPDFStream>()
                                                       : nullptr;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Decoded(), kHello);
    EXPECT_EQ(out.find("trailer", out.find("trailer") + 1), std::string::npos);
  }
}

// A trailer rebuilt from a cross-reference stream's dictionary is a copy: protection
// encrypts the stream object's strings, and an identifier shared with it would be written
// encrypted in the trailer, where readers take it as it stands.
TEST(DocumentRepair, TrailerTakenFromACrossReferenceStreamSharesNothingWithIt) {
  PdfBuilder packed;
  packed.ObjectStream(
      5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>"}});
  packed.Stream(4, "", kHello);
  std::string text = packed.FinishWithXRefStream(
      6, "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]",
      {}, -1, {{1, 4, 2}, true, false, false, false});
  const std::size_t data_at = text.find("stream\n", text.find("/Type /XRef")) + 7;
  text[data_at + 2] = static_cast<char>(text[data_at + 2] ^ 0x55);
  text[data_at + 3] = static_cast<char>(text[data_at + 3] ^ 0x55);

  for (const int strength : {0, 1, 2}) {
    SCOPED_TRACE(strength);
    TTarvelFixedRandomSource random(std::string(16, '\x42'));
    TPDFDocument doc;
    doc.SetRandomSource(&random);
    ASSERT_TRUE(doc.LoadFromBytes(text));
    ASSERT_TRUE(doc.Repaired());
    auto* xref = doc.ResolveNumber(6) != nullptr ? doc.ResolveNumber(6)->As<TPDFStream>() : nullptr;
    ASSERT_NE(xref, nullptr);
    EXPECT_NE(xref->Dict(), doc.Trailer());
    ASSERT_TRUE(doc.SetupEncryption("owner", "user", testing::Level(strength), 0, 0));
    const std::string out = testing::SaveToMemory(doc);

    for (const char* password : {"user", "owner"}) {
      TPDFDocument reopened;
      reopened.open_password = password;
      ASSERT_TRUE(reopened.LoadFromBytes(out)) << password;
      EXPECT_EQ(reopened.EncryptionStatus(), 0) << password;
      auto* content = reopened.ResolveNumber(4) != nullptr
                          ? reopened.ResolveNumber(4)->As<TPDFStream>()
                          : nullptr;
      ASSERT_NE(content, nullptr);
      EXPECT_EQ(content->Decoded(), kHello);
    }
  }
}

// A rebuilt file takes the newest trailer that names a catalog, however many "trailer"
// keywords follow it, and keeps none of the values of those it passes over.
TEST(DocumentRepair, ManyTrailerKeywordsStillGiveTheNewestTrailerWithACatalog) {
  constexpr int kDecoys = 3000;
  PdfBuilder b = MinimalBody();
  b.Object(5, "<< /Title (older) >>").Raw("trailer\n<< /Root 1 0 R /Info 5 0 R /Size 7 >>\n");
  b.Object(6, "<< /Title (newer) >>").Raw("trailer\n<< /Root 1 0 R /Info 6 0 R /Size 7 >>\n");
  // Keywords with no catalog behind them: plain dictionaries, one that would run on into
  // the next keyword, strings that never close, and strings nested around later keywords.
  for (int k = 0; k < kDecoys; ++k) {
    b.Raw(k % 4 == 0   ? "trailer\n<< /Size 7 /Junk [1 2 3] >>\n"
          : k % 4 == 1 ? "trailer << /Size 7\n"
          : k % 4 == 2 ? "trailer (never closed\n"
                       : "trailer << /A (");
  }
  b.Raw(std::string(kDecoys / 2, ')') + "\n%%EOF\n");  // every string closes at the end
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(b.Text()));
  EXPECT_TRUE(doc.Repaired());
  auto* info = doc.Trailer()->GetValue("Info", false);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->Kind(), TPDFKind::IndRef);
  EXPECT_EQ(static_cast<TPDFIndRef*>(info)->TargetNumber(), 6);
  EXPECT_EQ(doc.GetInfoText("Title"), "newer");
  EXPECT_LT(doc.Store().LiveCount(), std::size_t{kDecoys});
}

// A hybrid file lists the objects it keeps in object streams only in its XRefStm stream:
// when that stream cannot be read the table is as damaged as a missing one, and the file is
// rebuilt, which finds the object stream and its members.
TEST(DocumentRepair, HybridFileWhoseStreamCannotBeReadIsRebuilt) {
  auto hybrid = [](const std::function<std::string(const std::string&, std::int64_t)>& damage) {
    PdfBuilder b = WithPageTree();
    b.Object(4, "(four in the table)");
    b.ObjectStream(6, {{5, "(five in the stream)"}, {7, "(seven in the stream)"}}, true);
    const std::int64_t stm = b.XRefStreamSection(8, "", {{1, 4, 2}, true, false, false, true});
    return damage(b.FinishWithTable("/Root 1 0 R /XRefStm " + std::to_string(stm)), stm);
  };
  auto point_at = [](std::string text, std::int64_t stm, const std::string& where) {
    const std::string entry = "/XRefStm " + std::to_string(stm);
    return text.replace(text.find(entry), entry.size(), "/XRefStm " + where);
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"XRefStm at bytes that are no section",
       hybrid([&](const std::string& text, std::int64_t stm) {
         return point_at(text, stm, std::to_string(text.find("four in the table")));
       })},
      {"XRefStm past the end of the file", hybrid([&](const std::string& text, std::int64_t stm) {
         return point_at(text, stm, "99999999");
       })},
      {"XRefStm stream data damaged", hybrid([](std::string text, std::int64_t stm) {
         const std::size_t data = text.find("stream\n", static_cast<std::size_t>(stm)) + 7;
         text[data + 2] = static_cast<char>(text[data + 2] ^ 0x55);
         text[data + 3] = static_cast<char>(text[data + 3] ^ 0x55);
         return text;
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(c.text));
    EXPECT_TRUE(doc.Repaired());
    EXPECT_EQ(ValueText(doc, 4), "(four in the table)");
    EXPECT_EQ(ValueText(doc, 5), "(five in the stream)");
    EXPECT_EQ(ValueText(doc, 7), "(seven in the stream)");
    EXPECT_EQ(doc.PageTree().PageCount(), 1);
  }
}

// Entries of a damaged table that led to no object are no loss once the file is rebuilt
// from its bytes: the counts of rejected entries describe the table, and go with it.
TEST(DocumentRepair, RejectedEntriesOfTheReplacedTableAreForgotten) {
  auto wrong_generation = [](int number, const std::string& trailer_entries) {
    PdfBuilder b = MinimalBody();
    b.Object(5, "(five)");
    b.At(number, b.Offset(number), 3);  // no "n 3 obj" anywhere: the entry is rejected
    return b.FinishWithTable(trailer_entries);
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"an entry rejected, then a section that cannot be read",
       wrong_generation(5, "/Root 1 0 R /Prev 999999")},
      {"the catalog's entry rejected: no page tree", wrong_generation(1, "/Root 1 0 R")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(c.text));
    EXPECT_TRUE(doc.Repaired());
    EXPECT_EQ(doc.RejectedEntryCount(), 0u);
    EXPECT_EQ(doc.FirstRejectedNumber(), -1);
    EXPECT_EQ(ValueText(doc, 5), "(five)");
    EXPECT_EQ(doc.PageTree().PageCount(), 1);
  }
  // Without a repair the rejected entry is still told.
  TPDFDocument whole;
  ASSERT_TRUE(whole.LoadFromBytes(wrong_generation(5, "/Root 1 0 R")));
  EXPECT_FALSE(whole.Repaired());
  EXPECT_EQ(whole.RejectedEntryCount(), 1u);
  EXPECT_EQ(whole.FirstRejectedNumber(), 5);
}

// What a repair cannot bring back is refused: a copy would silently lack it.
TEST(DocumentRepair, FileCutBeforeItsPagesIsRefused) {
  const std::string whole = MinimalBody().FinishWithTable("/Root 1 0 R");
  for (const char* cut_before : {"3 0 obj", "4 0 obj", "xref"}) {
    SCOPED_TRACE(cut_before);
    const std::string cut = whole.substr(0, whole.find(cut_before));
    TPDFDocument doc;
    // Without its page the file is refused; cut after the page, it is repaired.
    EXPECT_EQ(doc.LoadFromBytes(cut), std::string(cut_before) != "3 0 obj");
  }
}

// An object a little away from its entry is found where it really is, not read as null.
TEST(DocumentRepair, ObjectAwayFromItsEntryIsFound) {
  for (const int delta : {-7, -1, 1, 7}) {
    SCOPED_TRACE(delta);
    PdfBuilder b = MinimalBody();
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.At(5, b.Offset(5) + delta);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R")));
    auto* font =
        doc.ResolveNumber(5) != nullptr ? doc.ResolveNumber(5)->As<TPDFDictionary>() : nullptr;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetType(), "Font");
    EXPECT_EQ(doc.Repaired(), delta > 0);  // blanks in front of a header are skipped anyway
    // Saved without being asked for first: written from the object found, not the bytes at
    // the entry.
    TPDFDocument unread;
    ASSERT_TRUE(unread.LoadFromBytes(b.Text()));
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(testing::SaveToMemory(unread)));
    auto* kept = reopened.ResolveNumber(5) != nullptr
                     ? reopened.ResolveNumber(5)->As<TPDFDictionary>()
                     : nullptr;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetType(), "Font");
  }
}

// A cross-reference stream written with a sync flush and no final block (macOS Preview)
// is read: its update is not lost to the older revision.
TEST(DocumentRepair, SyncFlushedCrossReferenceStreamIsRead) {
  PdfBuilder b = MinimalBody();
  b.Object(5, "(Old revision)");
  const std::int64_t first = b.TableSection("/Root 1 0 R");
  b.ForgetObjects();
  b.Object(5, "(New revision)");
  testing::XRefStreamLayout layout;
  layout.explicit_index = true;
  layout.sync_flush = true;
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithXRefStream(6, "/Root 1 0 R", {}, first, layout)));
  EXPECT_EQ(ValueText(doc, 5), "(New revision)");
  EXPECT_FALSE(doc.Repaired());
}

}  // namespace
}  // namespace kelvorn
