// The object store: ownership, release rules, shared names and dictionary behaviour.
#include "pdf/pdf_structure.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "pdf/pdf_object.h"

namespace kelvorn {
namespace {

// Whether the store still owns a value, without touching the value itself (it may be gone).
bool IsLive(const TPDFStructure& store, const void* value) {
  bool found = false;
  store.ForEachObject([&](const TPDFObject* object) { found = found || object == value; });
  return found;
}

TEST(Store, ReleaseDestroysOnlyUnheldValues) {
  TPDFStructure store;
  auto* dict = store.ParseObject("<</Type/Page/Kids[1 0 R]/Count 1>>")->As<TPDFDictionary>();
  ASSERT_NE(dict, nullptr);
  TPDFObject* kids = dict->GetValue("Kids");
  TPDFObject* count = dict->GetValue("Count");
  const std::size_t before = store.LiveCount();

  // Parts held by the dictionary survive being offered.
  store.ReleaseObject(kids);
  EXPECT_TRUE(IsLive(store, kids));

  // Release of the top-level dictionary destroys the container only.
  dict->Release();
  EXPECT_FALSE(IsLive(store, dict));
  EXPECT_TRUE(IsLive(store, kids));
  EXPECT_TRUE(IsLive(store, count));
  EXPECT_EQ(store.LiveCount(), before - 1);

  // Now nothing holds them: they go when offered.
  store.ReleaseObject(count);
  EXPECT_FALSE(IsLive(store, count));
}

TEST(Store, StreamReleaseTakesItsDictionaryButNeverLeavesItDangling) {
  TPDFStructure store;
  TPDFStream* lone = store.NewStream("abc");
  TPDFDictionary* lone_dict = lone->Dict();
  lone->Release();
  EXPECT_FALSE(IsLive(store, lone));
  EXPECT_FALSE(IsLive(store, lone_dict));

  // A stream that is still held by an array keeps both itself and its dictionary.
  TPDFStream* held = store.NewStream("xyz");
  TPDFArray* array = store.NewArray();
  array->Add(held);
  held->Release();
  ASSERT_TRUE(IsLive(store, held));
  ASSERT_TRUE(IsLive(store, held->Dict()));
  EXPECT_EQ(held->Dict()->GetInteger("Length", 0), 3);
  EXPECT_EQ(array->WriteText(), "[ <<\n/Length 3\n>>\nstream\nxyz\nendstream ]");
}

TEST(Store, SetDictionaryReleasesThePreviousOne) {
  TPDFStructure store;
  TPDFStream* stream = store.NewStream("abc");
  TPDFDictionary* old_dict = stream->Dict();
  TPDFDictionary* shared = store.NewDictionary();
  TPDFArray* holder = store.NewArray();
  holder->Add(shared);
  stream->SetDictionary(shared);
  EXPECT_FALSE(IsLive(store, old_dict));
  // Replacing a dictionary that is also held elsewhere keeps it.
  stream->SetDictionary(store.NewDictionary());
  EXPECT_TRUE(IsLive(store, shared));
}

TEST(Store, SharedNamesAreReusedForCommonNamesOnly) {
  TPDFStructure store;
  TPDFName* type1 = store.SharedName("Type");
  TPDFName* type2 = store.SharedName("Type");
  EXPECT_EQ(type1, type2);
  EXPECT_TRUE(type1->Shared());
  TPDFName* custom1 = store.SharedName("Custom");
  TPDFName* custom2 = store.SharedName("Custom");
  EXPECT_NE(custom1, custom2);
  EXPECT_TRUE(custom1->Shared());
  // Shared names are never destroyed.
  store.ReleaseObject(custom1);
  EXPECT_TRUE(IsLive(store, custom1));
  // The oldest name with common bytes is reused, even one the parser made.
  TPDFStructure other;
  auto* dict = other.ParseObject("<</Length 3>>")->As<TPDFDictionary>();
  EXPECT_EQ(other.SharedName("Length"), dict->PairAt(0).first);

  EXPECT_TRUE(TPDFStructure::IsCommonName("MediaBox"));
  EXPECT_TRUE(TPDFStructure::IsCommonName("Tarvel"));
  EXPECT_FALSE(TPDFStructure::IsCommonName("Media"));
  EXPECT_FALSE(TPDFStructure::IsCommonName("Encrypt"));
}

TEST(Store, ParsedNamesAreMadeOnceAndForgottenWhenGone) {
  TPDFStructure store;
  auto* first = store.ParseObject("<</Type/Page/Kids[/Page]>>")->As<TPDFDictionary>();
  auto* second = store.ParseObject("<</Type/Page>>")->As<TPDFDictionary>();
  TPDFName* page = first->GetValue("Type")->As<TPDFName>();
  EXPECT_EQ(second->GetValue("Type"), page);
  EXPECT_EQ(first->GetValue("Kids")->As<TPDFArray>()->Get(0), page);
  EXPECT_FALSE(page->Shared());
  // Renaming one takes it out of the table: the next parse makes a fresh name.
  page->SetValue("Renamed");
  auto* third = store.ParseObject("<</Type/Page>>")->As<TPDFDictionary>();
  EXPECT_NE(third->GetValue("Type"), page);
  EXPECT_EQ(third->GetValue("Type")->As<TPDFName>()->Value(), "Page");
  // Long names are not pooled.
  const std::string long_name = "/" + std::string(100, 'x');
  EXPECT_NE(store.ParseObject(long_name), store.ParseObject(long_name));
}

TEST(Store, ParsedNumbersAreSharedAndNeverChangedInPlace) {
  TPDFStructure store;
  auto* box = store.ParseObject("[0 0 612 792]")->As<TPDFArray>();
  auto* other = store.ParseObject("<</W 612 /Length 0>>")->As<TPDFDictionary>();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(box->Get(0), box->Get(1));
  EXPECT_EQ(box->Get(2), other->GetValue("W"));
  auto* shared = box->Get(2)->As<TPDFNumeric>();
  ASSERT_TRUE(shared->Parsed());
  EXPECT_THROW(shared->SetValue(1), std::logic_error);
  // A stream whose Length is a shared number gets a number of its own.
  TPDFStream* stream = store.NewStream("");
  stream->SetDictionary(other);
  stream->SetRawData("12345");
  EXPECT_EQ(other->GetInteger("Length", -1), 5);
  EXPECT_EQ(box->WriteText(), "[ 0 0 612 792 ]");
  // Numbers made through the API stay private and changeable.
  TPDFNumeric* own = store.NewNumber(3);
  own->SetValue(4);
  EXPECT_EQ(own->WriteText(), "4");
}

TEST(Dictionary, EntriesKeepPositionAndIgnoreSelf) {
  TPDFStructure store;
  TPDFDictionary* dict = store.NewDictionary();
  dict->SetValue("A", store.NewNumber(1));
  dict->SetValue("B", store.NewNumber(2));
  dict->SetValue("A", store.NewNumber(3));
  dict->SetValue("C", dict);  // ignored
  EXPECT_EQ(dict->WriteText(), "<<\n/A 3\n/B 2\n>>\n");
  EXPECT_EQ(dict->IndexOfKey("B"), 1);
  EXPECT_EQ(dict->IndexOfKey("b"), -1);
  dict->RemoveKey("A");
  EXPECT_EQ(dict->WriteText(), "<<\n/B 2\n>>\n");
  dict->DeleteKey("B");
  EXPECT_EQ(dict->PairCount(), 0u);
  auto [key, value] = dict->PairAt(5);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(value, nullptr);
}

TEST(Dictionary, GetIntegerRoundsHalfToEvenAndResolves) {
  TPDFStructure store;
  auto* dict =
      store.ParseObject("<</A 2.5 /B 3.5 /C -2.5 /D (x) /E 7 0 R /F 1e9>>")->As<TPDFDictionary>();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->GetInteger("A", 0), 2);
  EXPECT_EQ(dict->GetInteger("B", 0), 4);
  EXPECT_EQ(dict->GetInteger("C", 0), -2);
  EXPECT_EQ(dict->GetInteger("D", -9), -9);
  EXPECT_EQ(dict->GetInteger("Missing", 42), 42);
  // Unresolvable reference: no hook installed.
  EXPECT_EQ(dict->GetInteger("E", -1), -1);
  store.SetResolveHook([&](TPDFIndRef*, std::int32_t number, std::int32_t) -> TPDFObject* {
    return number == 7 ? store.NewNumber(99) : nullptr;
  });
  EXPECT_EQ(dict->GetInteger("E", -1), 99);
}

TEST(Dictionary, LargeDictionaryIndexFollowsChanges) {
  TPDFStructure store;
  TPDFDictionary* dict = store.NewDictionary();
  for (int i = 0; i < 100; ++i) {
    dict->SetValue("K" + std::to_string(i), store.NewNumber(i));
  }
  EXPECT_EQ(dict->GetInteger("K77", -1), 77);
  dict->RemoveKey("K10");
  EXPECT_EQ(dict->IndexOfKey("K77"), 76);
  EXPECT_EQ(dict->IndexOfKey("K10"), -1);
  // Renaming a key is seen by the index.
  dict->PairAt(0).first->SetValue("Renamed");
  EXPECT_EQ(dict->IndexOfKey("Renamed"), 0);
  EXPECT_EQ(dict->IndexOfKey("K0"), -1);
}

TEST(Dictionary, AssignCopiesPairsWithinAndAcrossStores) {
  TPDFStructure store;
  auto* source = store.ParseObject("<</A 1 /B [2 3]>>")->As<TPDFDictionary>();
  TPDFDictionary* copy = store.NewDictionary();
  copy->Assign(*source);
  EXPECT_EQ(copy->GetValue("B"), source->GetValue("B"));  // same objects
  TPDFStructure other;
  TPDFDictionary* foreign = other.NewDictionary();
  foreign->Assign(*source);
  EXPECT_EQ(foreign->WriteText(), source->WriteText());
  EXPECT_NE(foreign->GetValue("B"), source->GetValue("B"));
}

TEST(Stream, RawDataSetsLengthAndSetDataDropsFilter) {
  TPDFStructure store;
  auto* dict = store.ParseObject("<</Length 9 0 R /Filter /FlateDecode /DecodeParms <<>> >>")
                   ->As<TPDFDictionary>();
  TPDFStream* stream = store.NewStream("");
  stream->SetDictionary(dict);
  stream->SetRawData("12345");
  EXPECT_EQ(dict->GetValue("Length")->WriteText(), "5");  // the reference is replaced
  EXPECT_NE(dict->GetValue("Filter"), nullptr);
  stream->SetData("abc");
  EXPECT_EQ(dict->GetValue("Filter"), nullptr);
  EXPECT_NE(dict->GetValue("DecodeParms"), nullptr);
  EXPECT_EQ(dict->GetInteger("Length", 0), 3);
}

TEST(Values, ShiftAndReferences) {
  TPDFStructure store;
  auto* dict = store.ParseObject("<</P 3 0 R /K [4 0 R 5 0 R] /N 6>>")->As<TPDFDictionary>();
  dict->ShiftObjectNumbers(10);
  EXPECT_EQ(dict->WriteText(), "<<\n/P 13 0 R\n/K [ 14 0 R 15 0 R ]\n/N 6\n>>\n");
  auto* kids = dict->GetValue("K")->As<TPDFArray>();
  EXPECT_TRUE(dict->References(kids));
  EXPECT_FALSE(dict->References(kids->Get(0)));  // only direct membership counts
  EXPECT_TRUE(kids->References(kids->Get(1)));
}

TEST(Values, CyclesMadeThroughTheApiWriteWithoutRecursingForever) {
  TPDFStructure store;
  TPDFArray* a = store.NewArray();
  TPDFDictionary* d = store.NewDictionary();
  d->SetValue("Loop", a);
  d->SetValue("Ok", store.NewNumber(1));
  a->Add(d);
  const std::string text = d->WriteText();
  EXPECT_NE(text.find("% bug \n"), std::string::npos);
  EXPECT_NE(text.find("/Ok 1\n>>\n"), std::string::npos);
}

TEST(Store, ClearResetsEverything) {
  TPDFStructure store;
  store.SetDecimalPlaces(2);
  store.ParseObject("[1 2 3 <</A (b)>>]");
  EXPECT_GT(store.LiveCount(), 0u);
  store.Clear();
  EXPECT_EQ(store.LiveCount(), 0u);
  EXPECT_EQ(store.DecimalPlaces(), 4);
  EXPECT_EQ(store.NewNumber(0.12345)->WriteText(), "0.12345");
}

TEST(Store, ManyReleasesStayCheap) {
  // 300,000 values released one by one: a scan of the store per release would take
  // minutes; the held-count makes each release constant time.
  TPDFStructure store;
  std::vector<TPDFObject*> values;
  values.reserve(300000);
  for (int i = 0; i < 300000; ++i) {
    values.push_back(store.ParseObject("<</Type/Font/Size 12>>"));
  }
  for (TPDFObject* value : values) {
    value->Release();
  }
  // Each dictionary goes; the three names and the number, which the parser makes once and
  // reuses, stay until Clear.
  EXPECT_EQ(store.LiveCount(), 4u);
}

}  // namespace
}  // namespace kelvorn
