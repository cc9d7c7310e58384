// Parsing and writing typical object text: page, font and resource dictionaries, and
// arrays of references.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdf/pdf_object.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

// Built once on first call and returned by reference, so the pointers kept in Corpus stay valid.
const std::string& PageDictionary() {
  static const std::string text =
      "<</Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /CropBox [0 0 612 792]\n"
      "/Resources <</Font <</F1 12 0 R /F2 13 0 R /F3 14 0 R>> /XObject <</Im1 20 0 R>>\n"
      "/ProcSet [/PDF /Text /ImageB /ImageC /ImageI] /ExtGState <</GS1 30 0 R>> >>\n"
      "/Contents [40 0 R 41 0 R] /Annots [50 0 R 51 0 R 52 0 R] /Rotate 0\n"
      "/Group <</S /Transparency /CS /DeviceRGB /I true>> /Tabs /S /StructParents 7>>";
  return text;
}

const std::string& FontDictionary() {
  // Mixes a name with a #2C escape and a long Widths array of integers.
  static const std::string text =
      "<</Type /Font /Subtype /TrueType /BaseFont /ABCDEE+Calibri#2CBold /FirstChar 32\n"
      "/LastChar 122 /Encoding /WinAnsiEncoding /FontDescriptor 15 0 R\n"
      "/Widths [226 0 0 0 0 0 0 0 312 312 0 0 258 306 267 0 507 507 507 507 507 507 507\n"
      "507 507 507 276 0 0 0 0 0 0 606 561 529 630 488 459 637 631 267 331 547 423 874\n"
      "659 676 532 686 563 473 495 653 591 906 551 520 478 0 0 0 0 0 0 494 537 418 537\n"
      "503 316 474 537 246 255 480 246 813 537 538 537 537 355 399 347 537 473 745 459 474 397]\n"
      "/ToUnicode 16 0 R>>";
  return text;
}

const std::string& DescriptorDictionary() {
  // Adds negative numbers, a literal string with escaped parentheses and an octal escape, and a
  // hex string.
  static const std::string text =
      "<</Type /FontDescriptor /FontName /ABCDEE+Calibri#2CBold /Flags 32 /ItalicAngle 0\n"
      "/Ascent 750 /Descent -250 /CapHeight 750 /AvgWidth 536 /MaxWidth 1781\n"
      "/FontWeight 700 /XHeight 250 /StemV 53 /FontBBox [-519 -250 1263 750]\n"
      "/FontFile2 17 0 R /Info (Some \\(info\\) text \\251 here) /ID <4E6F2A7B9C>>>";
  return text;
}

const std::string& KidsArray() {
  // Lambda run once yields "[100 0 R 103 0 R ... 1597 0 R ]": 500 references, numbered 100 + 3i.
  static const std::string text = [] {
    std::string kids = "[";
    for (int i = 0; i < 500; ++i) {
      kids += std::to_string(100 + 3 * i) + " 0 R ";
    }
    kids += "]";
    return kids;
  }();
  return text;
}

const std::vector<const std::string*>& Corpus() {
  static const std::vector<const std::string*> corpus = {&PageDictionary(), &FontDictionary(),
                                                         &DescriptorDictionary(), &KidsArray()};
  return corpus;
}

void BM_ParseObjects(benchmark::State& state) {
  // Accumulates the text parsed across all iterations, so the reported rate is parsed bytes per
  // second.
  std::size_t bytes = 0;
  TPDFStructure store;
  int rounds = 0;
  for (auto _ : state) {
    for (const std::string* text : Corpus()) {
      benchmark::DoNotOptimize(store.ParseObject(*text));
      bytes += text->size();
    }
    // Every 1000 rounds (4000 parsed objects) the store is emptied so it does not grow over
    // millions of iterations. The Clear time falls inside the timed loop.
    if (++rounds == 1000) {  // keep the store the size of a real document
      store.Clear();
      rounds = 0;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseObjects);

void BM_ParseKidsArray(benchmark::State& state) {
  TPDFStructure store;
  int rounds = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.ParseObject(KidsArray()));
    // Same idea for the 500-reference array, cleared every 100 parses.
    if (++rounds == 100) {
      store.Clear();
      rounds = 0;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() *
                                                    static_cast<std::int64_t>(KidsArray().size())));
}
BENCHMARK(BM_ParseKidsArray);

void BM_WriteObjects(benchmark::State& state) {
  TPDFStructure store;
  std::vector<TPDFObject*> values;
  for (const std::string* text : Corpus()) {
    // Parsed once before timing, so only writing is measured.
    values.push_back(store.ParseObject(*text));
  }
  std::size_t bytes = 0;
  std::string out;
  for (auto _ : state) {
    for (const TPDFObject* value : values) {
      // One output string is reused for every value, unlike BM_WriteText, which gets a new string
      // per call.
      out.clear();
      value->AppendText(out, 0);
      bytes += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteObjects);

void BM_WriteText(benchmark::State& state) {
  // WriteText returns a fresh string per value, as the writer's callers use it.
  TPDFStructure store;
  std::vector<TPDFObject*> values;
  for (const std::string* text : Corpus()) {
    values.push_back(store.ParseObject(*text));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const TPDFObject* value : values) {
      const std::string text = value->WriteText();
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteText);

}  // namespace
}  // namespace kelvorn
