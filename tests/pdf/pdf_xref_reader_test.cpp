// The cross-reference reader on its own: finding the newest section, reading classic tables
// with sloppy line ends, cross-reference streams of every width and predictor, and the
// chains between sections, judged by the events it raises.
#include "pdf/pdf_xref_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

using testing::PdfBuilder;

struct Seen {
  std::int32_t number;
  std::int64_t second;
  std::int32_t third;
  char kind;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& e) {
  return out << "{" << e.number << ", " << e.second << ", " << e.third << ", '" << e.kind << "'}";
}

// Runs one read over text and records every event.
struct Recording {
  std::vector<Seen> entries;
  std::vector<std::string> trailers;
  std::vector<std::int64_t> sections;
  bool ok = false;
};

Recording Read(const std::string& text, std::int64_t offset) {
  Recording r;
  TPDFXRefReader reader(text);
  reader.OnEntry = [&](std::int32_t n, std::int64_t second, std::int32_t third, char kind) {
    r.entries.push_back({n, second, third, kind});
  };
  reader.OnTrailer = [&](std::string_view trailer) { r.trailers.emplace_back(trailer); };
  reader.OnSection = [&](std::int64_t value) { r.sections.push_back(value); };
  r.ok = reader.ReadSection(offset);
  return r;
}

Recording ReadFile(const std::string& text) {
  return Read(text, TPDFXRefReader(text).FindStartXRef());
}

TEST(XRefFindStart, TakesTheNumberInFrontOfTheLastEof) {
  const std::string pad(300, 'x');
  const struct {
    const char* name;
    std::string text;
    std::int64_t expected;
  } cases[] = {
      {"CR LF around", pad + "startxref\r\n1234\r\n%%EOF", 1234},
      {"space only", pad + "1234 %%EOF\n", 1234},
      {"no keyword needed", pad + "trailer<<>>\n77\n%%EOF", 77},
      {"comment after EOF", pad + "startxref\n88\n%%EOF\n% written by a tool\n", 88},
      {"last EOF counts", pad + "startxref\n10\n%%EOF\nstartxref\n20\n%%EOF\r\n", 20},
      {"no digits", pad + "startxref\n\n%%EOF", 0},
      {"no EOF", pad + "startxref\n99\n", 0},
      {"EOF beyond the last 1024 bytes", "startxref\n99\n%%EOF\n" + std::string(1024, ' '), 0},
      {"EOF just inside the last 1024 bytes", "startxref\n99\n%%EOF" + std::string(1024 - 5, ' '),
       99},
      {"short file", "5 %%EOF", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPDFXRefReader(c.text).FindStartXRef(), c.expected) << c.name;
  }
}

TEST(XRefReadAt, ClampsToTheSource) {
  const std::string text = "0123456789";
  TPDFXRefReader reader(text);
  EXPECT_EQ(reader.ReadAt(-5, 3), "012");
  EXPECT_EQ(reader.ReadAt(8, 10), "89");
  EXPECT_EQ(reader.ReadAt(10, 1), "");
  EXPECT_EQ(reader.ReadAt(3, 0), "");
}

TEST(XRefTable, ReadsEntriesWhateverTheirLineEnd) {
  // 20-, 19- and 18-byte entries. (Longer ones are read only while the subsection's entries
  // fit in count x 20 bytes, the most that is read for them.)
  for (const char* end : {"\r\n", " \n", " \r", "\n", ""}) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog >>").Object(2, "(two)").Object(3, "(three)");
    const std::string text = b.FinishWithTable("/Root 1 0 R", -1, end);
    const Recording r = ReadFile(text);
    ASSERT_TRUE(r.ok) << "[" << end << "]";
    const std::vector<Seen> expected = {{0, 0, 65535, 'f'},
                                        {1, b.Offset(1), 0, 'n'},
                                        {2, b.Offset(2), 0, 'n'},
                                        {3, b.Offset(3), 0, 'n'}};
    EXPECT_EQ(r.entries, expected) << "[" << end << "]";
    ASSERT_EQ(r.trailers.size(), 1u);
    EXPECT_NE(r.trailers[0].find("/Root 1 0 R"), std::string::npos);
  }
}

TEST(XRefTable, FindsTheKeywordNearTheGivenOffset) {
  // The window starts 10 bytes in front of the offset and is 40 bytes long: "xref" is found
  // from 10 bytes before to 26 bytes after the offset, and not one byte further.
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>" + std::string(40, ' '));
  const std::string text = b.FinishWithTable("/Root 1 0 R");
  const std::int64_t xref = b.LastXRef();
  for (int delta : {-26, -10, 0, 5, 10}) {
    const Recording r = Read(text, xref + delta);
    EXPECT_TRUE(r.ok) << delta;
    EXPECT_EQ(r.entries.size(), 2u) << delta;
  }
  EXPECT_FALSE(Read(text, xref - 27).ok);
  EXPECT_FALSE(Read(text, xref + 11).ok);
}

// An offset that falls into the white space in front of its section (Acrobat pads in front
// of the sections of incremental saves) finds the section behind it; an offset into other
// bytes, or into more padding than any writer leaves, does not.
TEST(XRefChains, OffsetShortOfItsSectionSkipsWhiteSpace) {
  const struct {
    const char* name;
    std::string padding;
    bool stream;
    int short_by;
    bool ok;
  } cases[] = {
      {"table behind 25 blanks", std::string(60, ' '), false, 25, true},
      {"table behind line ends and blanks", "\r\n" + std::string(40, ' ') + "\r\n", false, 44,
       true},
      {"stream section behind blanks", std::string(60, ' '), true, 30, true},
      {"table behind more padding than allowed", std::string(5000, ' '), false, 4097, false},
      {"offset into other bytes", "% not white space, a comment\n", false, 28, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog >>").Raw(c.padding);
    const std::int64_t at =
        c.stream ? b.XRefStreamSection(2, "/Root 1 0 R") : b.TableSection("/Root 1 0 R");
    const std::string text = b.Finish(at - c.short_by);
    const Recording r = ReadFile(text);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_NE(std::find(r.entries.begin(), r.entries.end(), Seen{1, b.Offset(1), 0, 'n'}),
                r.entries.end());
    }
  }
}

// A table numbered from 1 that starts with the free-list head of object 0 is read from 0
// (a known writer fault); any other subsection from 1 is taken as written.
TEST(XRefTable, SubsectionFromOneStartingWithTheFreeHeadIsReadFromZero) {
  const std::string head = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
  const struct {
    const char* name;
    std::string first_entry;
    std::vector<Seen> expected;
  } cases[] = {
      {"free-list head first", "0000000000 65535 f \n", {{0, 0, 65535, 'f'}, {1, 9, 0, 'n'}}},
      {"another free entry first", "0000000000 00001 f \n", {{1, 0, 1, 'f'}, {2, 9, 0, 'n'}}},
      {"an object first", "0000000009 00000 n \n", {{1, 9, 0, 'n'}, {2, 9, 0, 'n'}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = head + "xref\n1 2\n" + c.first_entry +
                             "0000000009 00000 n \ntrailer\n<< >>\nstartxref\n" +
                             std::to_string(head.size()) + "\n%%EOF\n";
    const Recording r = ReadFile(text);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.entries, c.expected);
  }
}

TEST(XRefTable, SubsectionHeadersAndTrailerEdges) {
  const std::string head = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
  const std::string entry = "0000000009 00000 n \n";
  const struct {
    const char* name;
    std::string table;
    bool ok;
    int entries;  // -1: not checked
  } cases[] = {
      {"plain", "xref\n1 1\n" + entry + "trailer\n<< /Size 2 >>\n", true, 1},
      {"junk around the header", "xref \r\n  1   1 \r\n" + entry + "trailer<</Size 2>>", true, 1},
      {"two subsections", "xref\n1 1\n" + entry + "5 2\n" + entry + entry + "trailer<<>>", true, 3},
      {"0 0 ends the list at once", "xref\n0 0\ntrailer\n<< /Size 1 >>\n", true, 0},
      {"0 0 hides later subsections", "xref\n0 0\n1 1\n" + entry + "trailer<<>>", true, 0},
      {"comment ends the list", "xref\n% nothing here\n1 1\n" + entry + "trailer<<>>", true, 0},
      {"no trailer", "xref\n1 1\n" + entry, false, 1},
      {"trailer without a dictionary", "xref\n1 1\n" + entry + "trailer\n[1 2]", false, 1},
      {"trailer not a dictionary", "xref\n1 1\n" + entry + "trailer\n(x) << >>", false, 1},
      {"trailer of 2040 bytes",
       "xref\n1 1\n" + entry + "trailer\n<</A(" + std::string(2030, 'a') + ")>>", true, 1},
      {"trailer of 6000 bytes read whole",
       "xref\n1 1\n" + entry + "trailer\n<</A(" + std::string(6000, 'a') + ")/Size 2>>", true, 1},
      // The entries swallow the trailer, and the table is not read past its end.
      {"count beyond the data", "xref\n1 999999999\n" + entry + entry + "trailer<<>>", false, -1},
  };
  for (const auto& c : cases) {
    const std::string text =
        head + c.table + "\nstartxref\n" + std::to_string(head.size()) + "\n%%EOF\n";
    const Recording r = ReadFile(text);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.entries >= 0) {
      EXPECT_EQ(r.entries.size(), static_cast<std::size_t>(c.entries)) << c.name;
    }
    if (!c.ok) {
      EXPECT_EQ(r.sections.back(), -static_cast<std::int64_t>(head.size())) << c.name;
    }
  }
}

TEST(XRefTable, MalformedEntryNumbersReadAsZeroAndAreStillReported) {
  const std::string head = "%PDF-1.4\n";
  const std::string text = head + "xref\n4 2\n00000x0009 0000z n \n0000000009 00000 q \n" +
                           "trailer<<>>\nstartxref\n9\n%%EOF";
  const Recording r = ReadFile(text);
  ASSERT_TRUE(r.ok);
  const std::vector<Seen> expected = {{4, 0, 0, 'n'}, {5, 9, 0, 'q'}};
  EXPECT_EQ(r.entries, expected);
}

// Cross-reference streams: one file per option set, compared entry by entry.
TEST(XRefStream, ReadsEveryWidthIndexAndPredictor) {
  const struct {
    const char* name;
    PdfBuilder::XRefStreamOptions options;
  } cases[] = {
      {"W 1 4 2", {}},
      {"W 1 2 1", {{1, 2, 1}, false, false, false, false}},
      {"W 1 3 2 Flate", {{1, 3, 2}, true, false, false, false}},
      {"PNG Up", {{1, 4, 2}, true, true, false, false}},
      {"explicit Index", {{1, 2, 2}, false, false, true, false}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog >>").Object(2, "(two)").Object(5, "(five)");
    b.ObjectStream(6, {{7, "(seven)"}, {8, "(eight)"}});
    const std::string text = b.FinishWithXRefStream(9, "/Root 1 0 R", {}, -1, c.options);
    const Recording r = ReadFile(text);
    ASSERT_TRUE(r.ok) << c.name;
    std::vector<Seen> expected;
    if (!c.options.explicit_index) {
      expected.push_back({0, 0, 65535 & ((1 << (8 * c.options.widths[2])) - 1), 'f'});
    }
    expected.push_back({1, b.Offset(1), 0, 'n'});
    expected.push_back({2, b.Offset(2), 0, 'n'});
    if (!c.options.explicit_index) {
      expected.push_back({3, 0, 0, 'f'});
      expected.push_back({4, 0, 0, 'f'});
    }
    expected.push_back({5, b.Offset(5), 0, 'n'});
    expected.push_back({6, b.Offset(6), 0, 'n'});
    expected.push_back({7, 6, 0, 'c'});
    expected.push_back({8, 6, 1, 'c'});
    expected.push_back({9, b.Offset(9), 0, 'n'});
    EXPECT_EQ(r.entries, expected) << c.name;
    ASSERT_EQ(r.trailers.size(), 1u);
    EXPECT_NE(r.trailers[0].find("/Root 1 0 R"), std::string::npos) << c.name;
  }
}

// A stream section written by hand: dictionary entries and raw entry bytes.
std::string StreamFile(const std::string& entries, const std::string& data) {
  const std::string head = "%PDF-1.5\n";
  return head + "9 0 obj\n<< /Type /XRef " + entries + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(head.size()) +
         "\n%%EOF\n";
}

TEST(XRefStream, FieldWidthsAndEntryTypes) {
  using std::string;
  const struct {
    const char* name;
    string entries;
    string data;
    bool ok;
    std::vector<Seen> expected;
  } cases[] = {
      {"W 0 2 0: all in use, generation 0",
       "/Size 2 /W [0 2 0]",
       string("\0\x10\0\x20", 4),
       true,
       {{0, 16, 0, 'n'}, {1, 32, 0, 'n'}}},
      {"type 1 without a third field",
       "/Size 1 /W [1 2 0]",
       string("\1\0\x10", 3),
       true,
       {{0, 16, 0, 'n'}}},
      {"unknown type gives a space",
       "/Size 2 /W [1 1 1]",
       string("\7\5\5\1\x10\0", 6),
       true,
       {{0, 0, 0, ' '}, {1, 16, 0, 'n'}}},
      {"width 5 reads 0 and consumes nothing",
       "/Size 1 /W [1 5 1]",
       string("\2\3", 2),
       true,
       {{0, 0, 3, 'c'}}},
      {"entries stop where the data ends",
       "/Size 5 /W [1 1 1]",
       string("\1\x10\0\1\x11", 5),
       true,
       {{0, 16, 0, 'n'}}},
      {"odd Index element ignored",
       "/Size 9 /Index [4 1 7] /W [1 1 1]",
       string("\1\x10\0\1\x11\0", 6),
       true,
       {{4, 16, 0, 'n'}}},
      // Entries promised but unreadable: the section fails rather than being skipped.
      {"no W fails", "/Size 3", string("\1\1\1", 3), false, {}},
      {"W too short fails", "/Size 3 /W [1 1]", string("\1\1\1", 3), false, {}},
      {"Flate data that do not decode fail",
       "/Size 3 /W [1 1 1] /Filter /FlateDecode",
       string("\x78\x9c\xff\xff", 4),
       false,
       {}},
      {"Index start at 2^31 fails",
       "/Size 1 /Index [2147483648 1] /W [1 1 1]",
       string("\1\x10\0", 3),
       false,
       {}},
      {"negative Index count fails",
       "/Size 1 /Index [0 -1] /W [1 1 1]",
       string("\1\x10\0", 3),
       false,
       {}},
      {"Index start 2^31 - 1 is valid",
       "/Size 1 /Index [2147483647 1] /W [1 1 1]",
       string("\1\x10\0", 3),
       true,
       {{2147483647, 16, 0, 'n'}}},
      {"no entries promised, none needed", "/Size 0 /W [1 1 1]", string(), true, {}},
      {"Size missing", "/W [1 1 1]", string("\1\1\1", 3), false, {}},
      {"Size not a number", "/Size /Three /W [1 1 1]", string("\1\1\1", 3), false, {}},
  };
  for (const auto& c : cases) {
    const Recording r = ReadFile(StreamFile(c.entries, c.data));
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.entries, c.expected) << c.name;
  }
}

TEST(XRefStream, NotAnXRefStreamFails) {
  const std::string head = "%PDF-1.5\n";
  const std::string text = head +
                           "9 0 obj\n<< /Type /ObjStm /Size 1 /W [1 1 1] /Length 3 >>\nstream\n" +
                           std::string("\1\1\0", 3) + "\nendstream\nendobj\nstartxref\n9\n%%EOF";
  const Recording r = ReadFile(text);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_TRUE(r.trailers.empty());
}

// Chains of sections: newest first, loops fail without hanging.
TEST(XRefChains, PrevChainReportsNewestFirst) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>").Object(2, "(old)");
  const std::int64_t first = b.TableSection("/Root 1 0 R");
  b.ForgetObjects();
  b.Object(2, "(new)").Free(3);
  const std::int64_t second = b.XRefStreamSection(4, "/Prev " + std::to_string(first));
  b.ForgetObjects();
  b.Object(5, "(newest)");
  const std::string text = b.FinishWithTable("/Root 1 0 R", second);
  const Recording r = ReadFile(text);
  ASSERT_TRUE(r.ok);
  const std::vector<std::int64_t> sections = {b.LastXRef(), second, first};
  EXPECT_EQ(r.sections, sections);
  EXPECT_EQ(r.trailers.size(), 3u);
  // Newest first: 5 from the last table, then 2 and 3 from the stream, then the oldest.
  ASSERT_GE(r.entries.size(), 6u);
  EXPECT_EQ(r.entries[1], (Seen{5, b.Offset(5), 0, 'n'}));
  bool new_two_before_old_two = false;
  for (const Seen& e : r.entries) {
    if (e.number == 2) {
      new_two_before_old_two = e.second == b.Offset(2);
      break;
    }
  }
  EXPECT_TRUE(new_two_before_old_two);
}

TEST(XRefChains, PrevLoopFailsTheRead) {
  // Two tables whose Prev entries name each other, and a table naming itself.
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  const std::int64_t first_at = b.Size();
  const std::int64_t second_at = first_at + 200;
  std::string first = "xref\n1 1\n" + PdfBuilder::Pad(b.Offset(1), 10) +
                      " 00000 n \ntrailer<</Prev " + std::to_string(second_at) + ">>\n";
  first.resize(200, ' ');
  b.Raw(first);
  b.Raw("xref\n1 1\n" + PdfBuilder::Pad(b.Offset(1), 10) + " 00000 n \ntrailer<</Prev " +
        std::to_string(first_at) + ">>\n");
  const std::string text = b.Finish(second_at);
  const Recording r = ReadFile(text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.sections.front(), second_at);
  EXPECT_EQ(r.sections.back(), -second_at);

  PdfBuilder self;
  self.Object(1, "<< >>");
  const std::int64_t at = self.Size();
  const std::string self_text = self.FinishWithTable("/Prev " + std::to_string(at));
  EXPECT_FALSE(ReadFile(self_text).ok);
}

TEST(XRefChains, HybridStreamEntriesFollowTheTablesAndItsFailureFailsTheTable) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>").Object(2, "(in the table)");
  b.ObjectStream(3, {{2, "(in the stream)"}, {4, "(only in the stream)"}});
  const std::int64_t stm = b.XRefStreamSection(5, "", {{1, 4, 2}, false, false, false, true});
  const std::string text = b.FinishWithTable("/Root 1 0 R /XRefStm " + std::to_string(stm));
  const Recording r = ReadFile(text);
  ASSERT_TRUE(r.ok);
  const std::vector<std::int64_t> sections = {b.LastXRef(), stm};
  EXPECT_EQ(r.sections, sections);
  // The table's entries in use come first, then the stream's, then the table's free ones
  // (which must not hide the stream's).
  ASSERT_FALSE(r.entries.empty());
  const auto stream_entry = std::find(r.entries.begin(), r.entries.end(), Seen{4, 3, 1, 'c'});
  ASSERT_NE(stream_entry, r.entries.end());
  EXPECT_EQ(r.entries.back(), (Seen{0, 0, 65535, 'f'}));
  for (auto it = r.entries.begin(); it != stream_entry; ++it) {
    EXPECT_NE(it->kind, 'f');
  }
  EXPECT_EQ(r.trailers.size(), 2u);

  // An XRefStm pointing nowhere fails the stream and the table that names it: the objects
  // listed only by the stream are lost. The table's own entries are still raised.
  std::string broken = text;
  const std::size_t at = broken.find("/XRefStm " + std::to_string(stm));
  broken.replace(at, 9 + std::to_string(stm).size(), "/XRefStm 1");
  const Recording rb = ReadFile(broken);
  EXPECT_FALSE(rb.ok);
  const std::vector<std::int64_t> failed = {b.LastXRef(), 1, -1, -b.LastXRef()};
  EXPECT_EQ(rb.sections, failed);
  EXPECT_NE(std::find(rb.entries.begin(), rb.entries.end(), Seen{2, b.Offset(2), 0, 'n'}),
            rb.entries.end());
}

TEST(XRefChains, XRefStmLoopEndsWithoutHanging) {
  // A table whose XRefStm names a stream whose Prev names the table again.
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  const std::int64_t table_at = b.Size() + 200;
  const std::int64_t stm = b.XRefStreamSection(2, "/Prev " + std::to_string(table_at));
  b.Raw(std::string(static_cast<std::size_t>(table_at - b.Size()), ' '));
  const std::string text = b.FinishWithTable("/Root 1 0 R /XRefStm " + std::to_string(stm));
  ASSERT_EQ(b.LastXRef(), table_at);
  const Recording r = ReadFile(text);
  EXPECT_FALSE(r.ok);  // the table's stream failed, and so the table
  // The stream's chain came back to the table and failed.
  EXPECT_NE(std::find(r.sections.begin(), r.sections.end(), -stm), r.sections.end());
  EXPECT_EQ(r.sections.back(), -table_at);
}

TEST(XRefChains, XRefStmNestingIsBounded) {
  // Tables chained only through XRefStm, each listing one object. kMaxNesting + 1 tables
  // are read whole; one more lies past the bound, is not read, and fails the read (the
  // entries it would list are lost), though every table in front of it is still raised.
  for (const int tables : {TPDFXRefReader::kMaxNesting + 1, TPDFXRefReader::kMaxNesting + 2}) {
    SCOPED_TRACE(tables);
    std::string text = "%PDF-1.4\n";
    std::vector<std::int64_t> at(static_cast<std::size_t>(tables));
    // Fixed-size sections so that each one can name the next before it is written.
    const std::int64_t section_size = 120;
    for (std::size_t i = 0; i < at.size(); ++i) {
      at[i] = static_cast<std::int64_t>(text.size());
      std::string section =
          "xref\n" + std::to_string(100 + i) + " 1\n0000000009 00000 n \ntrailer<<" +
          (i + 1 < at.size() ? "/XRefStm " + std::to_string(at[i] + section_size) : "") + ">>\n";
      section.resize(section_size, ' ');
      text += section;
    }
    text += "startxref\n" + std::to_string(at[0]) + "\n%%EOF";
    const Recording r = ReadFile(text);
    EXPECT_EQ(r.ok, tables == TPDFXRefReader::kMaxNesting + 1);
    ASSERT_EQ(r.entries.size(), static_cast<std::size_t>(TPDFXRefReader::kMaxNesting + 1));
    EXPECT_EQ(r.entries.back().number, 100 + TPDFXRefReader::kMaxNesting);
  }
}

TEST(XRefChains, EntryBytesScannedByOneReadAreBounded) {
  // A chain of stream sections, each decoding to 8 MiB (W [0 0 0]: no entries at all). The
  // read may scan kScanBudgetFloor plus a few times the file size: 8 such sections fit,
  // a 9th fails the read.
  const std::string section_data = testing::Deflate(std::string(8 << 20, '\0'));
  static_assert(TPDFXRefReader::kScanBudgetFloor == std::int64_t{64} << 20);
  for (int sections : {8, 9}) {
    std::string text = "%PDF-1.5\n";
    std::int64_t prev = -1;
    for (int i = 0; i < sections; ++i) {
      const std::int64_t at = static_cast<std::int64_t>(text.size());
      text += std::to_string(10 + i) +
              " 0 obj\n<< /Type /XRef /Size 1 /W [0 0 0] /Filter /FlateDecode /Length " +
              std::to_string(section_data.size()) +
              (prev >= 0 ? " /Prev " + std::to_string(prev) : "") + " >>\nstream\n" + section_data +
              "\nendstream\nendobj\n";
      prev = at;
    }
    text += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
    ASSERT_LT(TPDFXRefReader::kScanBudgetPerByte * static_cast<std::int64_t>(text.size()), 8 << 20);
    const Recording r = ReadFile(text);
    EXPECT_EQ(r.ok, sections == 8) << sections;
    EXPECT_EQ(r.trailers.size(), 8u) << sections;
  }
}

TEST(XRefChains, SectionWindowWithObjInFrontOfXrefFails) {
  const std::string head = "%PDF-1.4\n";
  const std::string text =
      head + "1 0 obj xref\n1 1\n0000000009 00000 n \ntrailer<<>>\nstartxref\n9\n%%EOF";
  EXPECT_FALSE(ReadFile(text).ok);
}

}  // namespace
}  // namespace kelvorn
