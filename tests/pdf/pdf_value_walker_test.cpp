// The value walker: order, places, steps, signatures, references and its bounds.
#include "pdf/pdf_value_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

// One line per value visited: depth, key (or -), marks, and the value's text for leaves or
// its kind tag for containers.
std::string Describe(const TPDFWalkItem& item) {
  // The line reads as depth, key or "-", then any marks, then a kind tag or text. For example, the
  // Length entry of a stream's dictionary gives "1 Length in-sd 4". The tests below expect D for a
  // dictionary, A for an array and S for a stream.
  std::string line = std::to_string(item.depth) + " " +
                     (item.key == nullptr ? std::string("-") : std::string(item.KeyText()));
  if (item.stream_dictionary) {
    line += " sd";
  }
  if (item.in_stream_dictionary) {
    line += " in-sd";
  }
  if (item.signature_contents) {
    line += " sig";
  }
  const TPDFKind kind = item.value->Kind();
  // A container gives only its kind tag, because its parts show up as lines of their own at the
  // next depth.
  if (kind == TPDFKind::Array || kind == TPDFKind::Dictionary || kind == TPDFKind::Stream) {
    line += std::string(" ") + item.value->KindTag();
  } else {
    line += " " + item.value->WriteText();
  }
  return line;
}

// The visitor always answers kEnter, so every nested value is listed. The end the walk reports is
// checked against the expected one, which is kComplete unless the caller says otherwise.
std::vector<std::string> Trace(TPDFValueWalker& walker, TPDFObject* value,
                               TPDFWalkEnd expected = TPDFWalkEnd::kComplete) {
  std::vector<std::string> lines;
  const TPDFWalkEnd end = walker.Walk(value, [&](const TPDFWalkItem& item) {
    lines.push_back(Describe(item));
    return TPDFWalkStep::kEnter;
  });
  EXPECT_EQ(end, expected);
  return lines;
}

TEST(ValueWalker, VisitsInWrittenOrderWithPlaces) {
  TPDFStructure store;
  // Dictionary entries carry their key and array elements carry "-". "2 0 R" is listed as a leaf
  // because this walker was built without a resolver.
  TPDFObject* value = store.ParseObject("<< /A [1 (s) << /B /N >>] /C 2 0 R /D [] >>");
  TPDFValueWalker walker;
  const std::vector<std::string> expected = {"0 - D", "1 A A",  "2 - 1",     "2 - (s)",
                                             "2 - D", "3 B /N", "1 C 2 0 R", "1 D A"};
  EXPECT_EQ(Trace(walker, value), expected);
}

TEST(ValueWalker, StreamBeforeItsDictionaryAtItsOwnDepthUnlessLeftOut) {
  TPDFStructure store;
  TPDFStream* stream = store.NewStream("data");
  stream->Dict()->SetValue("Note", store.NewString("n", false));
  TPDFValueWalker walker;
  // The stream comes first, then its dictionary at the same depth 0. The dictionary's entries
  // follow at depth 1. Length is 4 because "data" holds four bytes.
  const std::vector<std::string> with = {"0 - S", "0 - sd D", "1 Length in-sd 4",
                                         "1 Note in-sd (n)"};
  EXPECT_EQ(Trace(walker, stream), with);

  // With stream_dictionaries off, neither the dictionary nor its entries reach the visitor.
  TPDFValueWalker without({.stream_dictionaries = false});
  EXPECT_EQ(Trace(without, stream), std::vector<std::string>{"0 - S"});
}

TEST(ValueWalker, SkipLeavesThePartsOutAndStopEndsTheWalk) {
  TPDFStructure store;
  TPDFObject* value = store.ParseObject("[ [1 2] (a) [3] (b) ]");
  TPDFValueWalker walker;
  std::vector<std::string> seen;
  EXPECT_EQ(walker.Walk(value,
                        [&](const TPDFWalkItem& item) {
                          seen.push_back(Describe(item));
                          // A skipped item is still shown to the visitor, but its parts are not.
                          // So [1 2] gives one line and its numbers never appear.
                          return item.depth == 1 ? TPDFWalkStep::kSkip : TPDFWalkStep::kEnter;
                        }),
            TPDFWalkEnd::kComplete);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 - A", "1 - A", "1 - (a)", "1 - A", "1 - (b)"}));

  seen.clear();
  EXPECT_EQ(walker.Walk(value,
                        [&](const TPDFWalkItem& item) {
                          seen.push_back(Describe(item));
                          // The visitor stops at the first string. "(a)" is still reported, then
                          // the walk ends, and "[3]" and "(b)" are never reached.
                          return item.value->Kind() == TPDFKind::String ? TPDFWalkStep::kStop
                                                                        : TPDFWalkStep::kEnter;
                        }),
            TPDFWalkEnd::kStopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 - A", "1 - A", "2 - 1", "2 - 2", "1 - (a)"}));
  // A stopped walk leaves nothing behind for the next one.
  EXPECT_EQ(Trace(walker, store.NewNumber(7)), std::vector<std::string>{"0 - 7"});
}

TEST(ValueWalker, SignatureContentsAreMarkedAndCounted) {
  TPDFStructure store;
  struct Case {
    const char* text;
    bool marked;
  };
  // Type Sig or DocTimeStamp marks Contents, and so does ByteRange with no Type. A ByteRange under
  // another Type does not, and neither does a dictionary with neither key.
  const Case cases[] = {
      {"<< /Type /Sig /Contents <0102> >>", true},
      {"<< /Type /DocTimeStamp /Contents (x) >>", true},
      {"<< /ByteRange [0 1 2 3] /Contents <00> >>", true},
      {"<< /Type /Annot /ByteRange [0 1 2 3] /Contents (note) >>", false},
      {"<< /Contents (plain) >>", false},
  };
  for (const Case& c : cases) {
    // A new walker is made for each case, so SignaturesMet counts only that case's single
    // dictionary.
    TPDFValueWalker walker({.signatures = true});
    bool marked = false;
    bool dictionary = false;
    walker.Walk(store.ParseObject(c.text), [&](const TPDFWalkItem& item) {
      marked = marked || item.signature_contents;
      // The dictionary is told before its parts.
      dictionary = dictionary || (item.signature_dictionary && item.depth == 0 && !marked);
      return TPDFWalkStep::kEnter;
    });
    EXPECT_EQ(marked, c.marked) << c.text;
    EXPECT_EQ(dictionary, c.marked) << c.text;
    EXPECT_EQ(walker.SignaturesMet(), c.marked ? 1u : 0u) << c.text;
  }
  // Without the option nothing is looked for.
  TPDFValueWalker plain;
  bool marked = false;
  plain.Walk(store.ParseObject("<< /Type /Sig /Contents <01> >>"), [&](const TPDFWalkItem& item) {
    marked = marked || item.signature_contents;
    return TPDFWalkStep::kEnter;
  });
  EXPECT_FALSE(marked);
  EXPECT_EQ(plain.SignaturesMet(), 0u);
}

TEST(ValueWalker, FollowsEachReferenceOnceAndEndsLoops) {
  TPDFStructure store;
  std::map<std::int32_t, TPDFObject*> objects = {
      {1, store.ParseObject("<< /Kids [2 0 R 3 0 R] /Self 1 0 R >>")},
      {2, store.ParseObject("[3 0 R 9 0 R -4 0 R]")},  // 9 is missing, -4 never looked up
      {3, store.ParseObject("<< /Back 1 0 R /Leaf (x) >>")},
  };
  std::vector<std::int32_t> resolved;
  // The resolver records each number it is asked for and returns nullptr when the map lacks the
  // number, as it does for 9.
  TPDFValueWalker walker({}, [&](std::int32_t number) -> TPDFObject* {
    resolved.push_back(number);
    const auto it = objects.find(number);
    return it != objects.end() ? it->second : nullptr;
  });
  std::size_t strings = 0;
  EXPECT_EQ(walker.WalkObject(1,
                              [&](const TPDFWalkItem& item) {
                                strings += item.value->Kind() == TPDFKind::String ? 1U : 0U;
                                return TPDFWalkStep::kEnter;
                              }),
            TPDFWalkEnd::kComplete);
  // Object 3 is reached through 1's Kids, through 2, and object 1 is reached again through 3's
  // Back. Its one string is still counted once.
  EXPECT_EQ(strings, 1u);  // object 3 is walked once although three references lead to it
  std::sort(resolved.begin(), resolved.end());
  // After sorting, each number appears once. The walk asks the resolver once per object number,
  // even though 1 and 3 are each named more than once.
  EXPECT_EQ(resolved, (std::vector<std::int32_t>{1, 2, 3, 9}));
  // Without a resolver references are leaves.
  TPDFValueWalker leaves;
  EXPECT_EQ(Trace(leaves, objects[3]),
            (std::vector<std::string>{"0 - D", "1 Back 1 0 R", "1 Leaf (x)"}));
}

TEST(ValueWalker, ACycleMadeThroughTheApiEndsAtTheDepthBound) {
  TPDFStructure store;
  TPDFArray* outer = store.NewArray();
  TPDFArray* inner = store.NewArray();
  // The two arrays hold each other directly, with no reference between them. Only the depth bound
  // can end this walk.
  outer->Add(inner);
  inner->Add(outer);
  TPDFValueWalker walker;
  std::size_t visits = 0;
  int deepest = 0;
  EXPECT_EQ(walker.Walk(outer,
                        [&](const TPDFWalkItem& item) {
                          ++visits;
                          deepest = std::max(deepest, item.depth);
                          return TPDFWalkStep::kEnter;
                        }),
            TPDFWalkEnd::kTooDeep);
  EXPECT_EQ(deepest, TPDFValueWalker::kMaxDepth);
  // Each array has one element, so depths 0 through kMaxDepth give one visit each, which is
  // kMaxDepth + 1 visits.
  EXPECT_EQ(visits, static_cast<std::size_t>(TPDFValueWalker::kMaxDepth) + 1);
}

TEST(ValueWalker, WalksTwoValuesSideBySide) {
  TPDFStructure store;
  TPDFObject* first = store.ParseObject("<< /A [1 2 3] /B (x) /C 5 >>");
  TPDFObject* second = store.ParseObject("<< /B (y) /A [7 8] /Z 1 >>");
  TPDFValueWalker walker;
  std::vector<std::string> pairs;
  // item.other holds the counterpart from the second value. Dictionary entries pair by key,
  // whatever their order, and array elements pair by index. Z exists only in the second dictionary
  // and is never visited.
  EXPECT_EQ(walker.WalkPair(first, second,
                            [&](const TPDFWalkItem& item) {
                              pairs.push_back(Describe(item) + " | " +
                                              (item.other == nullptr
                                                   ? std::string("none")
                                                   : (item.other->Kind() == TPDFKind::Array
                                                          ? std::string("A")
                                                          : item.other->WriteText().substr(0, 2))));
                              return TPDFWalkStep::kEnter;
                            }),
            TPDFWalkEnd::kComplete);
  // Array element 3 has no counterpart, and C is missing from the second dictionary, so both show
  // "none". substr(0, 2) cuts "(y)" to "(y".
  const std::vector<std::string> expected = {"0 - D | <<",  "1 A A | A",    "2 - 1 | 7",
                                             "2 - 2 | 8",   "2 - 3 | none", "1 B (x) | (y",
                                             "1 C 5 | none"};
  EXPECT_EQ(pairs, expected);

  // A stream's dictionary pairs with the other stream's.
  TPDFStream* a = store.NewStream("aa");
  TPDFStream* b = store.NewStream("bbb");
  std::vector<std::string> lengths;
  // The Length values come from the two stream bodies: "aa" gives 2 and "bbb" gives 3.
  walker.WalkPair(a, b, [&](const TPDFWalkItem& item) {
    if (item.KeyText() == "Length") {
      lengths.push_back(item.value->WriteText() + "/" + item.other->WriteText());
    }
    return TPDFWalkStep::kEnter;
  });
  EXPECT_EQ(lengths, std::vector<std::string>{"2/3"});
}

}  // namespace
}  // namespace kelvorn
