// The page tree over loaded documents: page count, the flat shortcut and the counted
// descent, page selection with the engine's marked content stream, resources, page size,
// and trees that loop or are deep enough to overflow a recursive walk.
#include "pdf/pdf_page_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_document.h"
#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

using testing::PdfBuilder;

// A document whose catalog (object 1) names root 2; the caller adds the tree's objects.
std::unique_ptr<TPDFDocument> Open(PdfBuilder& b) {
  auto doc = std::make_unique<TPDFDocument>();
  // The trailer names object 1 as the catalog, which matches the builder from Catalog; a load that
  // fails yields null, so every caller asserts non-null before dereferencing.
  if (!doc->LoadFromBytes(b.FinishWithTable("/Root 1 0 R"))) {
    return nullptr;
  }
  return doc;
}

// Every test adds object 2 itself as the tree root, since this catalog only points /Pages at 2.
PdfBuilder Catalog() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  return b;
}

// The object number of the page found for n, or 0.
std::int32_t PageObject(TPDFDocument& doc, std::int32_t n) {
  // No page object here is numbered 0 (the catalog is 1 and the root is 2), so 0 cannot be
  // mistaken for a found page.
  TPDFDictionary* page = doc.PageTree().FindPage(n);
  return page != nullptr ? page->ObjectNumber() : 0;
}

// The extra entries are spliced in before the closing brackets, so Page(6) gives "<< /Type /Page
// /Parent 6 0 R  >>" and Page(2, "/Annots [9 0 R]") adds that key to a child of the root.
std::string Page(int parent = 2, const std::string& extra = "") {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + extra + " >>";
}

TEST(PageTreeLookup, FlatShortcutCountedDescentAndTheirEdges) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> objects;  // besides catalog 1
    std::int32_t count;
    std::vector<std::int32_t> pages;  // object of page 1, 2, ... (0: none)
  } cases[] = {
      {"flat",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>"},
        {3, Page()},
        {4, Page()},
        {5, Page()}},
       3,
       {3, 4, 5}},
      // Kids count equals Count, so the shortcut answers entry n - 1 when it is a page,
      // although the descent would have counted the subtree's two pages first.
      {"shortcut trusts the position",
       {{2, "<< /Type /Pages /Count 3 /Kids [6 0 R 4 0 R 5 0 R] >>"},
        {6, "<< /Type /Pages /Count 2 /Kids [7 0 R 8 0 R] >>"},
        {7, Page(6)},
        {8, Page(6)},
        {4, Page()},
        {5, Page()}},
       3,
       {7, 4, 5}},
      {"counted descent skips whole subtrees",
       {{2, "<< /Type /Pages /Count 5 /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Pages /Count 2 /Kids [5 0 R 6 0 R] >>"},
        {4, "<< /Type /Pages /Count 3 /Kids [7 0 R 8 0 R 9 0 R] >>"},
        {5, Page(3)},
        {6, Page(3)},
        {7, Page(4)},
        {8, Page(4)},
        {9, Page(4)}},
       5,
       {5, 6, 7, 8, 9}},
      {"shortcut meets Pages nodes and falls back",
       {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Pages /Count 1 /Kids [5 0 R] >>"},
        {4, "<< /Type /Pages /Count 1 /Kids [6 0 R] >>"},
        {5, Page(3)},
        {6, Page(4)}},
       2,
       {5, 6}},
      {"Count larger than the pages",
       {{2, "<< /Type /Pages /Count 5 /Kids [3 0 R 4 0 R] >>"}, {3, Page()}, {4, Page()}},
       5,
       {3, 4, 0, 0, 0}},
      {"negative Count", {{2, "<< /Type /Pages /Count -3 /Kids [3 0 R] >>"}, {3, Page()}}, 0, {}},
      {"Count missing", {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, Page()}}, 0, {}},
      {"Count a name", {{2, "<< /Type /Pages /Count /One /Kids [3 0 R] >>"}, {3, Page()}}, 0, {}},
      {"indirect Count",
       {{2, "<< /Type /Pages /Count 9 0 R /Kids [3 0 R] >>"}, {9, "1"}, {3, Page()}},
       1,
       {3}},
      {"indirect Kids",
       {{2, "<< /Type /Pages /Count 1 /Kids 9 0 R >>"}, {9, "[3 0 R]"}, {3, Page()}},
       1,
       {3}},
      // (Three kids for a Count of 2: no shortcut, so the descent shows what it counts.)
      {"direct kid never found nor counted",
       {{2, "<< /Type /Pages /Count 2 /Kids [<< /Type /Page >> 3 0 R 4 0 R] >>"},
        {3, Page()},
        {4, Page()}},
       2,
       {3, 4}},
      {"page without Type",
       {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R 5 0 R] >>"},
        {3, "<< /Parent 2 0 R >>"},
        {4, Page()},
        {5, Page()}},
       2,
       {4, 5}},
      {"type names compare exactly",
       {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R 5 0 R] >>"},
        {3, "<< /Type /page >>"},
        {4, Page()},
        {5, Page()}},
       2,
       {4, 5}},
      {"subtree whose Kids is no array is skipped uncounted",
       {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R 5 0 R] >>"},
        {3, "<< /Type /Pages /Count 5 /Kids 7 >>"},
        {4, Page()},
        {5, Page()}},
       2,
       {4, 5}},
      {"subtree Count too small: later pages unreachable",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
        {3, "<< /Type /Pages /Count 1 /Kids [4 0 R 5 0 R] >>"},
        {4, Page(3)},
        {5, Page(3)},
        {6, Page()}},
       3,
       {4, 6, 0}},
      {"subtree Count too large: no later sibling",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
        {3, "<< /Type /Pages /Count 5 /Kids [4 0 R] >>"},
        {4, Page(3)},
        {6, Page()}},
       3,
       {4, 0, 0}},
      {"Kids come back to a node on the path",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R] >>"},
        {3, "<< /Type /Pages /Count 3 /Kids [4 0 R 3 0 R] >>"},
        {4, Page(3)}},
       3,
       {4, 0, 0}},
      {"Kids come back to the root",
       {{2, "<< /Type /Pages /Count 4 /Kids [2 0 R 3 0 R] >>"}, {3, Page()}},
       4,
       {0, 0, 0, 0}},
  };
  // Each case builds a fresh document, so no selection or added object carries over between cases.
  for (const auto& c : cases) {
    PdfBuilder b = Catalog();
    for (const auto& [number, text] : c.objects) {
      b.Object(number, text);
    }
    auto doc = Open(b);
    ASSERT_NE(doc, nullptr) << c.name;
    // PageCount takes the root's Count as it stands, even when it is too large (5 for two pages).
    // A negative, missing or non-number Count gives 0, and an indirect Count is resolved (9 0 R
    // holding 1 gives 1).
    EXPECT_EQ(doc->PageTree().PageCount(), c.count) << c.name;
    // Entry i of pages is the expected object for page i + 1, so {7, 4, 5} means page 1 is object
    // 7.
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      EXPECT_EQ(PageObject(*doc, static_cast<std::int32_t>(i + 1)), c.pages[i])
          << c.name << " page " << i + 1;
    }
    // Page numbers are 1-based and capped by PageCount, so 0 and count + 1 must find nothing. For
    // a Count of 5 this checks page 6 even though only pages 3 and 4 exist.
    EXPECT_EQ(PageObject(*doc, 0), 0) << c.name;
    EXPECT_EQ(PageObject(*doc, c.count + 1), 0) << c.name;
  }
}

// A root with a Count but no Kids reports that Count and yet yields no page.
TEST(PageTreeLookup, RootWithoutKidsOrNoRootHasNoPages) {
  PdfBuilder b = Catalog();
  b.Object(2, "<< /Type /Pages /Count 2 >>");
  auto doc = Open(b);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->PageTree().PageCount(), 2);
  EXPECT_EQ(doc->PageTree().FindPage(1), nullptr);
  // With no page found, no page is current: the number stays 0 rather than 1.
  EXPECT_EQ(doc->PageTree().CurrentPageNumber(), 0);

  // A document that never loaded anything still answers every query, with null for pages and
  // resources.
  TPDFDocument empty;
  EXPECT_EQ(empty.PageTree().PageCount(), 0);
  EXPECT_EQ(empty.PageTree().FindPage(1), nullptr);
  EXPECT_EQ(empty.PageTree().PageResources(), nullptr);
  // The width falls back to 612 even with no current page.
  EXPECT_EQ(empty.PageTree().PageWidth(), 612);
}

TEST(PageTreeDepth, HundredThousandLevelsDeep) {
  // Node k (k = 10 ...) has the single kid k + 1; the last one is the page, whose size is
  // inherited from the root at the top of its Parent chain.
  constexpr int kDepth = 100000;
  // Only the root carries a MediaBox, so the page's size must come from walking 100001 Parent
  // links upward.
  PdfBuilder b = Catalog();
  b.Object(2, "<< /Type /Pages /Count 1 /Kids [10 0 R] /MediaBox [0 0 300 400] >>");
  for (int k = 10; k < 10 + kDepth; ++k) {
    // Node 10 hangs from the root 2, and every later node k hangs from k - 1, so the Parent chain
    // mirrors the Kids chain exactly.
    const int parent = k == 10 ? 2 : k - 1;
    b.Object(k, "<< /Type /Pages /Count 1 /Parent " + std::to_string(parent) + " 0 R /Kids [" +
                    std::to_string(k + 1) + " 0 R] >>");
  }
  // The page's Parent is the last Pages node, 10 + kDepth - 1.
  b.Object(10 + kDepth, Page(10 + kDepth - 1));
  auto doc = Open(b);
  ASSERT_NE(doc, nullptr);
  // The lookup has to pass 100000 single-kid nodes; each has Count 1, so the descent never skips a
  // subtree.
  EXPECT_EQ(PageObject(*doc, 1), 10 + kDepth);
  // Page 1 is current without any SelectPage call; the later tests that read CurrentPage right
  // after Open rely on this too.
  EXPECT_EQ(doc->PageTree().CurrentPageNumber(), 1);
  // Reversed or not, the box [0 0 300 400] gives a width of 300 - 0 and a height of 400 - 0.
  EXPECT_EQ(doc->PageTree().PageWidth(), 300);
  EXPECT_EQ(doc->PageTree().PageHeight(), 400);
}

// ---------------------------------------------------------------------------------------
// Selecting a page: the marked content stream

struct ContentsCase {
  const char* name;
  // The text is spliced into the page dictionary by Page, so "" leaves the page with no Contents
  // at all.
  std::string contents;  // the page's Contents entry text ("" for none)
  std::vector<std::pair<int, std::string>> objects;
  std::string expected;  // Contents afterwards, with M for the new marked stream's number
  // Whether PageReady is true once the document has loaded, before any SelectPage call.
  bool ready;
};

TEST(PageTreeSelect, ContentsArePreparedWithTheMarkedStream) {
  const std::string big(500000, 'x');
  const ContentsCase cases[] = {
      {"missing", "", {}, "[ M 0 R ]", true},
      {"one stream reference", "/Contents 5 0 R", {{5, "S"}}, "[ 5 0 R M 0 R ]", true},
      {"array of streams",
       "/Contents [5 0 R 6 0 R]",
       {{5, "S"}, {6, "S"}},
       "[ 5 0 R 6 0 R M 0 R ]",
       true},
      {"indirect array (kept indirect)",
       "/Contents 7 0 R",
       {{5, "S"}, {7, "[5 0 R]"}},
       "[ 5 0 R M 0 R ]",
       true},
      {"last already marked and small",
       "/Contents [5 0 R 6 0 R]",
       {{5, "S"}, {6, "MARKED"}},
       "[ 5 0 R 6 0 R ]",
       true},
      {"marked with 500000 bytes", "/Contents [6 0 R]", {{6, "MARKED500000"}}, "[ 6 0 R ]", true},
      {"marked with 500001 bytes",
       "/Contents [6 0 R]",
       {{6, "MARKED500001"}},
       "[ 6 0 R M 0 R ]",
       true},
      {"marker with another value",
       "/Contents [6 0 R]",
       {{6, "OTHERMARK"}},
       "[ 6 0 R M 0 R ]",
       true},
      {"reference to a dictionary",
       "/Contents 8 0 R",
       {{8, "<< /A 1 >>"}},
       "[ N 0 R M 0 R ]",
       true},
      {"array with a non-stream entry",
       "/Contents [5 0 R 42 99 0 R]",
       {{5, "S"}},
       "[ 5 0 R N 0 R N 0 R M 0 R ]",
       true},
      {"direct dictionary: nothing prepared", "/Contents << /A 1 >>", {}, "<<\n/A 1\n>>\n", false},
  };
  for (const auto& c : cases) {
    PdfBuilder b = Catalog();
    b.Object(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    b.Object(3, Page(2, c.contents));
    for (const auto& [number, text] : c.objects) {
      // Object texts are codes for how to build the object: "S" is a plain stream, "MARKED"
      // optionally followed by a size is a stream with /LC /iXVT, "OTHERMARK" carries /iXVU
      // instead, and any other text becomes an ordinary object.
      if (text == "S") {
        b.Stream(number, "", "q 1 0 0 1 0 0 cm Q");
      } else if (text.starts_with("MARKED")) {
        // "MARKED" alone gives 3 bytes and "MARKED500001" gives 500001. The cases show that a
        // marked last stream of up to 500000 bytes is reused, while one byte more gets a new
        // marked stream appended.
        const std::size_t size = text.size() > 6 ? std::stoul(text.substr(6)) : 3;
        b.Stream(number, "/LC /iXVT", std::string(size, 'x'));
      } else if (text == "OTHERMARK") {
        b.Stream(number, "/LC /iXVU", "abc");
      } else {
        b.Object(number, text);
      }
    }
    auto doc = Open(b);
    ASSERT_NE(doc, nullptr) << c.name;
    TPDFPageTree& tree = doc->PageTree();
    EXPECT_EQ(tree.PageReady(), c.ready) << c.name;
    auto* page = doc->ResolveNumber(3)->As<TPDFDictionary>();
    // Passing true resolves an indirect Contents value. Without it the entry reads "7 0 R", which
    // is how the indirect-array case shows that the array object itself was extended while the
    // page still refers to it.
    const std::string contents = page->GetValue("Contents", true)->WriteText();
    if (c.contents == "/Contents 7 0 R") {
      EXPECT_EQ(page->GetValue("Contents")->WriteText(), "7 0 R");
    }
    // Objects added by the selection have no text: M is the marked stream, N stands for
    // the empty streams put in place of entries that were no streams, in order.
    std::string expected = c.expected;
    // The last content stream is the one the selection marked; -1 stands for none, as for a direct
    // dictionary, which gets nothing prepared.
    const std::int32_t marked =
        tree.ContentStreams().empty() ? -1 : tree.ContentStreams().back()->ObjectNumber();
    for (const auto& record : doc->Objects()) {
      // Objects read from the file have a text offset or sit compressed in an object stream, so
      // only objects created during selection pass this filter.
      if (record->text_offset != 0 || record->compressed) {
        continue;
      }
      // Added objects consume placeholders in the order Objects() lists them. With "[ 5 0 R N 0 R
      // N 0 R M 0 R ]", the first non-marked addition replaces the first N, and so on. An added
      // object with no placeholder left fails at once, and a placeholder left unused fails the
      // comparison below.
      const std::size_t at = expected.find(record->number == marked ? "M 0 R" : "N 0 R");
      ASSERT_NE(at, std::string::npos) << c.name << " added " << record->number;
      // Only the single letter is replaced, so "M 0 R" with marked stream 12 becomes "12 0 R".
      expected.replace(at, 1, std::to_string(record->number));
    }
    EXPECT_EQ(contents, expected) << c.name;
    if (c.ready) {
      ASSERT_FALSE(tree.ContentStreams().empty()) << c.name;
      const TPDFStream* last = tree.ContentStreams().back();
      // A ready page always ends with a stream whose LC is /iXVT, whether it was reused or newly
      // added.
      EXPECT_EQ(last->Dict()->GetValue("LC")->WriteText(), "/iXVT") << c.name;
      // The painter starts from the decoded text of that marked stream, so whatever was drawn
      // earlier stays in place.
      EXPECT_EQ(tree.Painter().Text(), last->Decoded()) << c.name;
    }
    // Selecting the page again adds nothing more.
    const std::size_t objects = doc->Objects().size();
    // A second selection finds the last stream already marked and small enough, so it must neither
    // append a stream nor rewrite Contents.
    tree.SelectPage(1);
    EXPECT_EQ(doc->Objects().size(), objects) << c.name;
    EXPECT_EQ(page->GetValue("Contents", true)->WriteText(), contents) << c.name;
  }
}

TEST(PageTreeSelect, OutOfRangeKeepsTheCurrentPage) {
  PdfBuilder b = Catalog();
  b.Object(2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>")
      .Object(3, Page())
      .Object(4, Page(2, "/Annots [9 0 R]"))
      .Object(5, Page());
  auto doc = Open(b);
  ASSERT_NE(doc, nullptr);
  TPDFPageTree& tree = doc->PageTree();
  // Page 2 (object 4) is the only page with Annots, so selecting it must fill the annotation list.
  tree.SelectPage(2);
  EXPECT_EQ(tree.CurrentPageNumber(), 2);
  EXPECT_EQ(tree.CurrentPage()->ObjectNumber(), 4);
  ASSERT_NE(tree.Annots().Annots(), nullptr);
  // A page number of 0, a negative one, or one above the Count of 3 is ignored. The previous page
  // stays current and ready, with its annotations intact.
  for (std::int32_t bad : {0, -1, 4, 1000}) {
    tree.SelectPage(bad);
    EXPECT_EQ(tree.CurrentPageNumber(), 2) << bad;
    EXPECT_TRUE(tree.PageReady()) << bad;
  }
  tree.SelectPage(3);
  EXPECT_EQ(tree.CurrentPage()->ObjectNumber(), 5);
  // Selecting a page without Annots clears the list instead of keeping page 2's.
  EXPECT_EQ(tree.Annots().Annots(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Size, resources and references

TEST(PageTreeSize, MediaBoxOfThePageItsParentsOrTheDefault) {
  const struct {
    const char* name;
    std::string root_extra;
    std::string page;  // object 3
    std::vector<std::pair<int, std::string>> objects;
    double width, height;
    // This shows whether a size was written back into the page: the default and the root's box
    // reached without a Parent are stored in the page, while a box inherited through Parent is
    // not.
    std::string box_after;  // the page's MediaBox afterwards ("" if it has none)
  } cases[] = {
      {"own box", "", Page(2, "/MediaBox [0 0 200 100]"), {}, 200, 100, "[ 0 0 200 100 ]"},
      {"reversed corners",
       "",
       Page(2, "/MediaBox [300 500 100 100]"),
       {},
       200,
       400,
       "[ 300 500 100 100 ]"},
      {"indirect box", "", Page(2, "/MediaBox 9 0 R"), {{9, "[0 0 10 20]"}}, 10, 20, "9 0 R"},
      {"non-number entries count as 0",
       "",
       Page(2, "/MediaBox [0 /x 50 (y)]"),
       {},
       50,
       0,
       "[ 0 /x 50 (y) ]"},
      {"inherited from the root", "/MediaBox [0 0 500 600]", Page(), {}, 500, 600, ""},
      {"a box that is no array is passed over",
       "/MediaBox [0 0 500 600]",
       Page(2, "/MediaBox 5"),
       {},
       500,
       600,
       "5"},
      {"none anywhere: default, and the page gets it", "", Page(), {}, 612, 792, "[ 0 0 612 792 ]"},
      {"no Parent: the root's direct box",
       "/MediaBox [0 0 300 400]",
       "<< /Type /Page >>",
       {},
       300,
       400,
       "[ 0 0 300 400 ]"},
      {"Parent loop: default",
       "",
       Page(7),
       {{7, "<< /Type /Pages /Parent 8 0 R >>"}, {8, "<< /Type /Pages /Parent 7 0 R >>"}},
       612,
       792,
       "[ 0 0 612 792 ]"},
      {"Parent is the page itself", "", Page(3), {}, 612, 792, "[ 0 0 612 792 ]"},
  };
  for (const auto& c : cases) {
    PdfBuilder b = Catalog();
    // Each case's root extras (such as an inherited MediaBox) are spliced into the single-kid root
    // before the page object.
    b.Object(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] " + c.root_extra + " >>").Object(3, c.page);
    for (const auto& [number, text] : c.objects) {
      b.Object(number, text);
    }
    auto doc = Open(b);
    ASSERT_NE(doc, nullptr) << c.name;
    TPDFPageTree& tree = doc->PageTree();
    // Width and height are the absolute differences of the corners: [300 500 100 100] gives 200
    // and 400, and [0 /x 50 (y)] reads the non-numbers as 0, giving 50 and 0.
    EXPECT_EQ(tree.PageWidth(), c.width) << c.name;
    EXPECT_EQ(tree.PageHeight(), c.height) << c.name;
    // An indirect box stays a reference and a non-array box stays as written. When no Parent chain
    // leads to a box, whether because of a loop or a page that is its own Parent, the default box
    // is written into the page.
    const TPDFObject* box = tree.CurrentPage()->GetValue("MediaBox");
    EXPECT_EQ(box != nullptr ? box->WriteText() : "", c.box_after) << c.name;
  }
}

TEST(PageTreeResources, OwnParentsOrNew) {
  PdfBuilder b = Catalog();
  b.Object(2,
           "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] /Resources << /ProcSet [/PDF] >> >>")
      .Object(3, Page(2, "/Resources 9 0 R"))
      .Object(4, Page())
      .Object(5, Page(2, "/Resources 42"))
      .Object(9, "<< /Font << /F1 10 0 R >> >>");
  auto doc = Open(b);
  ASSERT_NE(doc, nullptr);
  TPDFPageTree& tree = doc->PageTree();
  // Page 1: its own, indirect.
  EXPECT_EQ(tree.PageResources(), doc->ResolveNumber(9));
  // Font entries: added, replaced when another object, kept otherwise.
  TPDFIndRef* f1 = doc->Store().NewReference(11, 0);
  tree.AddFontResource("F1", f1);
  tree.AddFontResource("F2", doc->Store().NewReference(12, 0));
  // The fonts are written into object 9 itself, so the change is visible through the document and
  // not only through the tree.
  EXPECT_EQ(doc->ResolveNumber(9)->WriteText(), "<<\n/Font <<\n/F1 11 0 R\n/F2 12 0 R\n>>\n>>\n");
  // Adding a reference with the same number and generation again leaves a single F2 entry that
  // still reads 12 0 R.
  tree.AddFontResource("F2", doc->Store().NewReference(12, 0));
  EXPECT_EQ(tree.PageResources()->GetValue("Font")->WriteText(),
            "<<\n/F1 11 0 R\n/F2 12 0 R\n>>\n");
  // Page 2: the parent's dictionary itself.
  tree.SelectPage(2);
  TPDFDictionary* root = doc->ResolveNumber(2)->As<TPDFDictionary>();
  // An inherited Resources is the parent's own dictionary object, not a copy, so font additions on
  // page 2 would land in the root.
  EXPECT_EQ(tree.PageResources(), root->GetValue("Resources"));
  // Page 3: not a dictionary, replaced by a new empty one.
  tree.SelectPage(3);
  TPDFDictionary* fresh = tree.PageResources();
  ASSERT_NE(fresh, nullptr);
  // The non-dictionary value 42 is dropped, not merged, and the new dictionary is stored in the
  // page so that later additions persist.
  EXPECT_EQ(fresh->PairCount(), 0u);
  EXPECT_EQ(tree.CurrentPage()->GetValue("Resources"), fresh);
}

TEST(PageTreeReferences, PageNumberOfAndPageReference) {
  // Both layouts place objects 3, 4 and 5 as pages 1 to 3; in the nested one, pages 2 and 3 sit
  // under node 6.
  for (bool flat : {true, false}) {
    PdfBuilder b = Catalog();
    if (flat) {
      b.Object(2,
               "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] /Resources << /R /Root >> >>");
    } else {
      b.Object(2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] /Resources << /R /Root >> >>")
          .Object(6, "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] /Resources << /R /Six >> >>");
    }
    b.Object(3, Page()).Object(4, Page(flat ? 2 : 6)).Object(5, Page(flat ? 2 : 6));
    auto doc = Open(b);
    ASSERT_NE(doc, nullptr) << flat;
    TPDFPageTree& tree = doc->PageTree();
    tree.SelectPage(2);
    // PageReference gives the page's object and generation numbers, and (-1, -1) for a number
    // beyond the Count.
    EXPECT_EQ(tree.PageReference(3), std::make_pair(5, 0)) << flat;
    EXPECT_EQ(tree.PageReference(9), std::make_pair(-1, -1)) << flat;
    for (int n = 1; n <= 3; ++n) {
      // Page n is object n + 2, generation 0, in both layouts.
      TPDFIndRef* ref = doc->Store().NewReference(n + 2, 0);
      EXPECT_EQ(tree.PageNumberOf(ref), n) << flat;
    }
    // A matching object number with another generation gives 0, as does a reference to the Pages
    // root.
    EXPECT_EQ(tree.PageNumberOf(doc->Store().NewReference(4, 1)), 0) << flat;
    EXPECT_EQ(tree.PageNumberOf(doc->Store().NewReference(2, 0)), 0) << flat;
    // Page 2 has no resources of its own: those of the node that holds it serve.
    EXPECT_EQ(tree.CurrentPageNumber(), 2);
    // Resources are inherited from the nearest ancestor, so page 2 sees node 6's /Six in the
    // nested tree and the root's /Root in the flat one.
    EXPECT_EQ(tree.PageResources()->GetValue("R")->WriteText(), flat ? "/Root" : "/Six");
  }
}

}  // namespace
}  // namespace kelvorn
