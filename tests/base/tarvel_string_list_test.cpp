/*
 * Tests the string list: appending strings with optional attached pointers, reading them back by
 * index, finding them with IndexOf and ordering them with Sort. The plain list ignores case and
 * the case-sensitive subclass does not, so several tests run the same steps on both and compare
 * the results. Strings holding NUL bytes are built with the s literal, so their full length
 * reaches the list and the tests can check that nothing stops at the NUL.
 */
#include "base/tarvel_string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/locale_compare.h"

namespace kelvorn {
namespace {

using namespace std::string_literals;

// Add and AddWithObject return the new entry's index, counting from zero, and an entry added
// without an object reads back as a null object.
TEST(TarvelStringList, AddKeepsOrderAndObjects) {
  TTarvelStringList list;
  int first_object = 1;
  int second_object = 2;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.CaseSensitive());
  EXPECT_EQ(list.AddWithObject("FlateDecode", &first_object), 0);
  EXPECT_EQ(list.Add("ASCII85Decode"), 1);
  // The s suffix keeps the embedded NUL; a plain C string literal would stop there and pass only
  // "with".
  EXPECT_EQ(list.AddWithObject("with\0nul"s, &second_object), 2);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Strings(0), "FlateDecode");
  EXPECT_EQ(list.Strings(2), "with\0nul"s);
  EXPECT_EQ(list.ObjectAs<int>(0), &first_object);
  EXPECT_EQ(list.Objects(1), nullptr);
  EXPECT_EQ(list.ObjectAs<int>(2), &second_object);
}

// Objects and SetObject quietly ignore a bad index, while Strings throws std::out_of_range, so
// code reading strings must stay within Count.
TEST(TarvelStringList, OutOfRangeIndexes) {
  TTarvelStringList list;
  int object = 0;
  list.Add("only");
  for (const int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(list.Objects(index), nullptr);
    list.SetObject(index, &object);  // ignored
    EXPECT_THROW((void)list.Strings(index), std::out_of_range);
  }
  // The ignored SetObject calls above must not have written into the one valid entry.
  EXPECT_EQ(list.Objects(0), nullptr);
  list.SetObject(0, &object);
  EXPECT_EQ(list.Objects(0), &object);
}

TEST(TarvelStringList, IndexOfIgnoresCaseOnlyInThePlainList) {
  TTarvelStringList plain;
  TTarvelCaseSensitiveStringList exact;
  EXPECT_TRUE(exact.CaseSensitive());
  for (TTarvelStringList* list :
       {static_cast<TTarvelStringList*>(&plain), static_cast<TTarvelStringList*>(&exact)}) {
    list->Add("LZWDecode");
    list->Add("flatedecode");
    list->Add("FlateDecode");
  }
  struct Case {
    const char* wanted;
    int plain;
    int exact;
  };
  // Each case gives the index expected from the plain list and from the case-sensitive list, with
  // -1 for absent. Both lists hold flatedecode before FlateDecode, so the case-insensitive search
  // for FlateDecode stops at index 1, the first match.
  const Case cases[] = {
      {"FlateDecode", 1, 2},  // the plain list finds the first, lower-case, entry
      {"flatedecode", 1, 1}, {"FLATEDECODE", 1, -1}, {"lzwdecode", 0, -1},
      {"LZWDecode", 0, 0},   {"Flate", -1, -1},      {"", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain.IndexOf(c.wanted), c.plain) << c.wanted;
    EXPECT_EQ(exact.IndexOf(c.wanted), c.exact) << c.wanted;
  }
  EXPECT_EQ(TTarvelStringList().IndexOf("x"), -1);
}

// Comparison covers the whole length: "key" equals both entries up to their NUL but must match
// neither.
TEST(TarvelStringList, IndexOfComparesPastNulBytes) {
  TTarvelCaseSensitiveStringList list;
  list.Add("key\0one"s);
  list.Add("key\0two"s);
  EXPECT_EQ(list.IndexOf("key\0two"s), 1);
  EXPECT_EQ(list.IndexOf("key"), -1);
}

TEST(TarvelStringList, SortMovesObjectsWithTheirStrings) {
  for (const bool case_sensitive : {false, true}) {
    SCOPED_TRACE(case_sensitive);
    TTarvelStringList plain;
    TTarvelCaseSensitiveStringList exact;
    TTarvelStringList& list = case_sensitive ? exact : plain;
    // Nine strings, among them an empty one, one with a NUL, a lone 0xFF byte and case variants;
    // each gets its input index as object so the loop below can trace where every pair went.
    const std::vector<std::string> input = {"cherry", "Banana", "apple", "a\0z"s, "\xFF"s,
                                            "",       "banana", "a",     "Cherry"};
    std::vector<int> objects(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      objects[i] = static_cast<int>(i);
      list.AddWithObject(input[i], &objects[i]);
    }
    list.Sort();
    ASSERT_EQ(list.Count(), static_cast<int>(input.size()));
    std::vector<bool> seen(input.size(), false);
    for (int i = 0; i < list.Count(); ++i) {
      const int original = *list.ObjectAs<int>(i);
      // After sorting, each object must still belong to its own string, each pair must appear
      // once, and neighbours must be in order under CompareLocaleBytes with the same case flag.
      EXPECT_EQ(list.Strings(i), input[static_cast<std::size_t>(original)]);
      EXPECT_FALSE(seen[static_cast<std::size_t>(original)]) << "pair duplicated";
      seen[static_cast<std::size_t>(original)] = true;
      if (i > 0) {
        EXPECT_LE(CompareLocaleBytes(list.Strings(i - 1), list.Strings(i), case_sensitive), 0)
            << "at " << i;
      }
    }
  }
}

TEST(TarvelStringList, SortIgnoringCaseInterleavesUpperAndLower) {
  TTarvelStringList list;
  for (const char* text : {"cherry", "Banana", "apple"}) {
    list.Add(text);
  }
  list.Sort();
  EXPECT_EQ(list.Strings(0), "apple");
  EXPECT_EQ(list.Strings(1), "Banana");
  EXPECT_EQ(list.Strings(2), "cherry");
}

TEST(TarvelStringList, SortOfManyEqualAndPresortedStrings) {
  // Equal and already ordered input is where a naive quicksort degrades; the list must come
  // out ordered with every pair intact, equal strings in their original order.
  TTarvelStringList list;
  // The first half is one repeated string and the second half ascends, so a correct sort leaves
  // insertion order intact and each object equals its index.
  constexpr int kCount = 20000;
  std::vector<int> objects(kCount);
  for (int i = 0; i < kCount; ++i) {
    objects[static_cast<std::size_t>(i)] = i;
    list.AddWithObject(i < kCount / 2 ? "same" : "zz" + std::to_string(100000 + i),
                       &objects[static_cast<std::size_t>(i)]);
  }
  list.Sort();
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(*list.ObjectAs<int>(i), i) << "at " << i;
  }
  // A one-entry list must come through Sort unchanged.
  TTarvelStringList single;
  single.Add("one");
  single.Sort();
  EXPECT_EQ(single.Strings(0), "one");
}

}  // namespace
}  // namespace kelvorn
