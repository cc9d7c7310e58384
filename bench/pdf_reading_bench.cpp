// Reading documents: opening a file whose cross-reference data is a stream over object
// streams (cost per cross-reference entry), and parsing every object of a large
// object-heavy file (bytes of file per second, and memory per byte of file). Both files
// are generated in memory by the set-up, with the layout that producers such as qpdf
// write: Flate-compressed object streams and a PNG-predicted cross-reference stream.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "tests/support/pdf_builder.h"

namespace kelvorn {
namespace {

using testing::Deflate;
using testing::PdfBuilder;
using testing::XRefStreamLayout;

constexpr XRefStreamLayout kProducerXRef{{1, 4, 2}, true, true, false, false};

// A deterministic byte source for text and image data that neither repeats nor compresses
// to nothing.
class Noise {
 public:
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  std::string Bytes(std::size_t n, unsigned spread) {
    std::string out(n, '\0');
    for (char& c : out) {
      c = static_cast<char>(64 + Next() % spread);
    }
    return out;
  }
  std::string Word() {
    static const char* const words[] = {"lorem", "ipsum",       "dolor",      "sit",
                                        "amet",  "consectetur", "adipiscing", "elit",
                                        "sed",   "do",          "eiusmod",    "tempor"};
    return words[Next() % 12];
  }

 private:
  std::uint32_t state_ = 12345;
};

// Packs (number, text) pairs into object streams of `per_stream` members each, numbered
// from `next_number` upwards.
void PackIntoObjectStreams(PdfBuilder& b, std::vector<std::pair<int, std::string>>& members,
                           int& next_number, std::size_t per_stream) {
  for (std::size_t at = 0; at < members.size(); at += per_stream) {
    const std::size_t end = std::min(members.size(), at + per_stream);
    b.ObjectStream(next_number++,
                   {members.begin() + static_cast<std::ptrdiff_t>(at),
                    members.begin() + static_cast<std::ptrdiff_t>(end)},
                   true);
  }
  members.clear();
}

// 100,000 small objects in object streams of 100, a two-level page tree of 1,000 pages
// with plain content streams, and one cross-reference stream.
const std::string& ObjectStreamFile() {
  static const std::string file = [] {
    constexpr int kPages = 1000;
    constexpr int kObjects = 100000;
    PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    std::vector<std::pair<int, std::string>> members;
    members.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string root_kids;
    for (int node = 0; node < kPages / 100; ++node) {
      root_kids += std::to_string(10 + node) + " 0 R ";
      std::string kids;
      for (int p = node * 100; p < node * 100 + 100; ++p) {
        kids += std::to_string(100 + 2 * p) + " 0 R ";
      }
      members.emplace_back(10 + node,
                           "<< /Type /Pages /Parent 2 0 R /Count 100 /Kids [" + kids + "] >>");
    }
    members.emplace_back(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" +
                                root_kids + "] /MediaBox [0 0 612 792] >>");
    for (int p = 0; p < kPages; ++p) {
      const int number = 100 + 2 * p;
      members.emplace_back(number, "<< /Type /Page /Parent " + std::to_string(10 + p / 100) +
                                       " 0 R /Contents " + std::to_string(number + 1) + " 0 R >>");
      b.Stream(number + 1, "", "BT /F1 12 Tf 72 720 Td (page " + std::to_string(p + 1) + ") Tj ET");
    }
    Noise noise;
    int number = 100 + 2 * kPages;
    while (number <= kObjects) {
      members.emplace_back(number, "<< /Kind /Filler /Index " + std::to_string(number) +
                                       " /Words (" + noise.Word() + " " + noise.Word() + ") >>");
      ++number;
    }
    int next = number;
    PackIntoObjectStreams(b, members, next, 100);
    return b.FinishWithXRefStream(next, "/Root 1 0 R", {}, -1, kProducerXRef);
  }();
  return file;
}

// Cross-reference entries of ObjectStreamFile: its Size.
std::int64_t ObjectStreamFileEntries() {
  TPDFDocument doc;
  doc.LoadFromBytes(ObjectStreamFile());
  return static_cast<std::int64_t>(doc.EntryCount());
}

void BM_OpenObjectStreamFile(benchmark::State& state) {
  const std::string& file = ObjectStreamFile();
  const std::int64_t entries = ObjectStreamFileEntries();
  std::int32_t pages = 0;
  for (auto _ : state) {
    TPDFDocument doc;
    if (!doc.LoadFromBytes(file)) {
      state.SkipWithError("the file did not open");
      break;
    }
    pages = doc.PageTree().PageCount();
    benchmark::DoNotOptimize(pages);
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_OpenObjectStreamFile)->Unit(benchmark::kMillisecond);

// About 30 MB in the shape of an object-heavy document: 8,000 pages, each with its page
// dictionary, a Flate text content stream, a Flate header/footer form, a small Flate image,
// a link annotation with a URI, a note with its text, author and date, an outline item
// (one title in seven UTF-16BE), a structure element and two small dictionaries of strings
// and numbers. The first half of the pages keep
// their dictionaries, annotations and outline items in object streams.
const std::string& ObjectHeavyFile() {
  static const std::string file = [] {
    constexpr int kPages = 8000;
    constexpr int kPerPage = 10;
    PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    Noise noise;
    std::vector<std::pair<int, std::string>> members;
    int next_stream = 10 + kPerPage * kPages;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    b.Object(3, "<< /Type /Outlines /First 19 0 R /Count " + std::to_string(kPages) + " >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
      const int base = 10 + kPerPage * p;
      const auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
      kids += ref(base) + " ";
      std::vector<std::pair<int, std::string>> small = {
          {base,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
           ">> "
           "/XObject << /Fm1 " +
               ref(base + 2) + " /Im1 " + ref(base + 3) +
               " >> /ProcSet [/PDF /Text "
               "/ImageC] >> /Contents " +
               ref(base + 1) + " /Annots [" + ref(base + 4) + " " + ref(base + 5) +
               "] /StructParents " + std::to_string(p) + " >>"},
          {base + 4, "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(100 + p % 500) +
                         " 300 120] /Border [0 0 0] /A << /S /URI /URI (https://example.com/docs/" +
                         std::to_string(p) + "/" + noise.Word() + ".html) >> >>"},
          {base + 5, "<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /Contents (" +
                         noise.Word() + " " + noise.Word() + " " + noise.Word() + " note on page " +
                         std::to_string(p + 1) + ") /T (Reviewer " + std::to_string(p % 17) +
                         ") /M (D:20240105" + std::to_string(100000 + p % 800000) +
                         "+01'00') /Open false /Name /Comment >>"},
          {base + 9,
           "<< /Title " +
               (p % 7 == 0
                    ? std::string("<FEFF00500061006700650020") + std::to_string(1000 + p) + ">"
                    : "(Chapter " + std::to_string(p + 1) + ": " + noise.Word() + ")") +
               " /Parent 3 0 R" + (p > 0 ? " /Prev " + ref(base - kPerPage + 9) : "") +
               (p + 1 < kPages ? " /Next " + ref(base + kPerPage + 9) : "") + " /Dest [" +
               ref(base) + " /XYZ 0 792 0] >>"},
      };
      for (auto& object : small) {
        if (p < kPages / 2) {
          members.push_back(std::move(object));
        } else {
          b.Object(object.first, object.second);
        }
      }
      std::string text;
      for (int line = 0; line < 24; ++line) {
        text += "BT /F1 10 Tf 72 " + std::to_string(700 - 14 * line) + " Td (" + noise.Word() +
                " " + noise.Word() + " " + noise.Word() + " " + noise.Word() + ") Tj ET\n";
      }
      b.Stream(base + 1, "/Filter /FlateDecode", Deflate(text));
      b.Stream(base + 2, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode",
               Deflate("BT /F1 8 Tf 72 30 Td (Page " + std::to_string(p + 1) + " of " +
                       std::to_string(kPages) + ") Tj ET 0 0 m 612 0 l S"));
      b.Stream(base + 3,
               "/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 "
               "/Filter /FlateDecode",
               Deflate(noise.Bytes(std::size_t{32} * 32 * 3, 24)));
      b.Object(base + 6, "<< /Type /Metadata /Pages [" + ref(base) + "] /Keywords (" +
                             noise.Word() + ", " + noise.Word() +
                             ") /ModDate (D:20240105120000Z) >>");
      b.Object(base + 7, "<< /Type /StructElem /S /P /P 5 0 R /Pg " + ref(base) + " /K " +
                             std::to_string(p) + " /Alt (" + noise.Word() +
                             " figure) /Lang (en-GB) >>");
      b.Object(base + 8, "<< /Producer (bench) /Sequence " + std::to_string(p) +
                             " /Checked true /Ratio 0." + std::to_string(noise.Next() % 1000) +
                             " /Tags [/A /B /C] >>");
      if (members.size() >= 100) {
        PackIntoObjectStreams(b, members, next_stream, 100);
      }
    }
    PackIntoObjectStreams(b, members, next_stream, 100);
    b.Object(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>");
    b.Object(5, "<< /Type /StructTreeRoot >>");
    return b.FinishWithXRefStream(next_stream, "/Root 1 0 R", {}, -1, kProducerXRef);
  }();
  return file;
}

// Bytes the allocator has handed out and not yet taken back.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_LoadAllObjects(benchmark::State& state) {
  const std::string& file = ObjectHeavyFile();
  std::size_t objects = 0;
  std::size_t peak_heap = 0;
  for (auto _ : state) {
    const std::size_t heap_before = HeapInUse();
    TPDFDocument doc;
    if (!doc.LoadFromBytes(file)) {
      state.SkipWithError("the file did not open");
      break;
    }
    objects = doc.Objects().size();
    for (std::size_t i = 0; i < objects; ++i) {
      benchmark::DoNotOptimize(doc.Objects()[i]->LoadedValue());
    }
    // Every value stays until the document goes: this is the peak of the load.
    peak_heap = std::max(peak_heap, HeapInUse() - heap_before);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak_heap) / 1e6;
  state.counters["peak_heap_per_file_byte"] =
      static_cast<double>(peak_heap) / static_cast<double>(file.size());
}
BENCHMARK(BM_LoadAllObjects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvorn
