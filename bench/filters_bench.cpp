// Throughput of the stream filters, counted in decoded bytes per second, over inputs the
// size of large page contents and images: about 1 MB of Flate-compressed content-stream
// text, a 3 MB RGB image with the PNG Up filter, 4 MB of text as LZW and as ASCII85.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filters/ascii85_decode.h"
#include "filters/flate_decode.h"
#include "filters/pdf_lzw_decompressor.h"

namespace kelvorn {
namespace {

// Linear congruential step, wrapping mod 2^32 through unsigned overflow; it returns the top 24
// bits and drops the low 8, whose cycles are shortest. The fixed seeds used below make every
// fixture identical from run to run.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Page-content text: operators with varying coordinates and strings.
std::string ContentText(std::size_t size) {
  // Indexed with `% 9` below, so a word added here is never picked unless that modulus changes
  // too.
  static const char* const kWords[] = {"Kelvorn", "encrypts", "the", "document",   "with",
                                       "a",       "password", "and", "permissions"};
  std::string out;
  std::uint32_t state = 7;
  while (out.size() < size) {
    // One text record per pass: font F1..F4, size 8..21, x 0.0..599.99, y 0..799. For example,
    // draws 5, 20, 1234, 57, 900 give "BT /F2 14 Tf 34.57 100 Td (".
    out += "BT /F" + std::to_string(Next(state) % 4 + 1) + " " +
           std::to_string(Next(state) % 14 + 8) + " Tf " + std::to_string(Next(state) % 600) + "." +
           std::to_string(Next(state) % 100) + " " + std::to_string(Next(state) % 800) + " Td (";
    for (int w = 0; w < 6; ++w) {
      out += kWords[Next(state) % 9];
      out += ' ';
    }
    out += ") Tj ET\n";
    // About one record in four also gets a stroked line.
    if (Next(state) % 4 == 0) {
      out += std::to_string(Next(state) % 500) + " " + std::to_string(Next(state) % 700) + " m " +
             std::to_string(Next(state) % 500) + " " + std::to_string(Next(state) % 700) + " l S\n";
    }
  }
  // The loop overshoots on its last record, so the text is cut to exactly `size`, the count that
  // throughput is reported in.
  out.resize(size);
  return out;
}

std::string Compress(const std::string& plain) {
  // `size` goes in as the worst-case buffer length and comes back from compress2 as the length
  // actually written.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()),
            Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

// Rate is iterations times the decoded size, so every filter reports output bytes per second, not
// input bytes.
void SetThroughput(benchmark::State& state, std::size_t decoded) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(decoded));
}

void BM_FlateDecode(benchmark::State& state) {
  // 5 << 20 is 5,242,880 bytes of text; the compressed size is shown in the `compressed_MB`
  // counter.
  const std::string plain = ContentText(5 << 20);
  const std::string packed = Compress(plain);
  state.counters["compressed_MB"] = static_cast<double>(packed.size()) / 1e6;
  for (auto _ : state) {
    // DoNotOptimize keeps each decoded result alive, so the decode cannot be dropped.
    benchmark::DoNotOptimize(FlateDecodeBytes(packed));
  }
  SetThroughput(state, plain.size());
}
BENCHMARK(BM_FlateDecode)->Unit(benchmark::kMillisecond);

// zlib's own inflate of the same data into a buffer of the exact size: the floor that
// BM_FlateDecode is measured against (no growth, no copies).
void BM_FlateZlibBaseline(benchmark::State& state) {
  const std::string plain = ContentText(5 << 20);
  const std::string packed = Compress(plain);
  std::string out(plain.size(), '\0');
  for (auto _ : state) {
    // Reset on every pass because uncompress overwrites `size` with the length it produced.
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, plain.size());
}
BENCHMARK(BM_FlateZlibBaseline)->Unit(benchmark::kMillisecond);

void BM_FlateDecodePNGUp(benchmark::State& state) {
  // A smooth RGB gradient with noise, 1000 x 1000 pixels, each row Up-filtered.
  constexpr std::size_t kColumns = 1000;
  // 1000 RGB pixels make a 3000-byte row, so the image is 3,000,000 bytes.
  constexpr std::size_t kRow = kColumns * 3;
  constexpr std::size_t kRows = 1000;
  std::string image(kRow * kRows, '\0');
  std::uint32_t seed = 3;
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t i = 0; i < kRow; ++i) {
      // Value grows slowly down and across (r/4 + i/12) plus noise 0..5. At r = 8, i = 24 it is 4
      // plus the noise, so the difference from the row above stays small.
      image[r * kRow + i] = static_cast<char>((r / 4 + i / 12 + Next(seed) % 6) & 0xFF);
    }
  }
  std::string filtered;
  for (std::size_t r = 0; r < kRows; ++r) {
    // Each row is prefixed with PNG filter type 2 (Up), giving 1000 * 3001 filtered bytes.
    filtered.push_back(2);
    for (std::size_t i = 0; i < kRow; ++i) {
      // The first row has no row above, so it is stored unchanged.
      const int up = r > 0 ? static_cast<unsigned char>(image[(r - 1) * kRow + i]) : 0;
      // Subtraction is taken mod 256; the decoder adds the byte above back.
      filtered.push_back(static_cast<char>((image[r * kRow + i] - up) & 0xFF));
    }
  }
  const std::string packed = Compress(filtered);
  TPDFFlateParms parms;
  // Predictor 12 selects PNG Up; colors and columns give the 3000-byte row.
  parms.predictor = 12;
  parms.colors = 3;
  parms.columns = static_cast<std::int32_t>(kColumns);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FlateDecodePredicted(packed, parms));
  }
  // Counted on the unfiltered image, without the 1000 tag bytes.
  SetThroughput(state, image.size());
}
BENCHMARK(BM_FlateDecodePNGUp)->Unit(benchmark::kMillisecond);

// An LZW writer with a trie table (early change on, clear before the table fills).
std::string LzwEncode(const std::string& data) {
  // Entry w*256+c holds the code for string w followed by byte c. Zero means absent, which works
  // because assigned codes start at 258.
  std::vector<std::uint16_t> child(std::size_t{4096} * 256, 0);
  std::string out;
  std::uint32_t buffer = 0;
  int filled = 0;
  // 256 is clear and 257 is end of data, so the first free code is 258.
  int next = 258;
  const auto emit = [&](int code) {
    int width = 9;
    // Width follows the next code to be assigned: up to 511 gives 9 bits, 512..1023 gives 10, and
    // so on, capped at 12.
    while (width < 12 && next > (1 << width) - 1) {
      ++width;
    }
    // Codes are packed most significant bit first. After the drain fewer than 8 bits stay pending;
    // older bits shift off the top unused.
    buffer = (buffer << width) | static_cast<std::uint32_t>(code);
    filled += width;
    while (filled >= 8) {
      out.push_back(static_cast<char>(buffer >> (filled - 8)));
      filled -= 8;
    }
  };
  emit(256);
  // -1 means no current string; single bytes are their own codes 0..255.
  int w = -1;
  for (const char ch : data) {
    const auto c = static_cast<unsigned char>(ch);
    if (w < 0) {
      w = c;
      continue;
    }
    const std::uint16_t known = child[static_cast<std::size_t>(w) * 256 + c];
    if (known != 0) {
      w = known;
      continue;
    }
    // Emits the longest known match, then registers that match plus c as a new code.
    emit(w);
    child[static_cast<std::size_t>(w) * 256 + c] = static_cast<std::uint16_t>(next++);
    // At 4095 a clear code (12 bits wide here) is sent and the table reset, so codes never need
    // more than 12 bits.
    if (next == 4095) {
      emit(256);
      std::fill(child.begin(), child.end(), 0);
      next = 258;
    }
    w = c;
  }
  // Flushes the pending string; empty data writes only clear and end of data.
  if (w >= 0) {
    emit(w);
  }
  emit(257);
  // Pads the final partial byte with zero bits on the right.
  if (filled > 0) {
    out.push_back(static_cast<char>(buffer << (8 - filled)));
  }
  return out;
}

void BM_LZWDecode(benchmark::State& state) {
  const std::string plain = ContentText(4 << 20);
  const std::string packed = LzwEncode(plain);
  // Checks the round trip once before timing, so a mismatch is reported instead of being measured.
  if (LZWDecodeBytes(packed, TPDFLZWParms{}) != plain) {
    state.SkipWithError("the LZW fixture does not decode to its text");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZWDecodeBytes(packed, TPDFLZWParms{}));
  }
  SetThroughput(state, plain.size());
}
BENCHMARK(BM_LZWDecode)->Unit(benchmark::kMillisecond);

void BM_ASCII85Decode(benchmark::State& state) {
  // 4 << 20 is a multiple of 4, so every group below reads four real bytes and none is partial.
  std::string plain(4 << 20, '\0');
  std::uint32_t seed = 11;
  for (char& c : plain) {
    c = static_cast<char>(Next(seed));
  }
  std::string text;
  for (std::size_t i = 0; i < plain.size(); i += 4) {
    // Big-endian word from four bytes.
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | static_cast<unsigned char>(plain[i + k]);
    }
    char group[5];
    // Five base-85 digits, most significant first, offset from '!'. Zero words are also written as
    // five digits, never the short form.
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    text.append(group, 5);
    // True at i = 56, 116, ..., that is after every 15th group: 15 * 5 = 75 characters per line.
    if (i % 60 == 56) {
      text += '\n';  // lines of 75 characters, as writers wrap them
    }
  }
  text += "~>";
  for (auto _ : state) {
    benchmark::DoNotOptimize(ASCII85DecodeBytes(text));
  }
  // Counted on the 4 MiB of binary output, not on the longer text.
  SetThroughput(state, plain.size());
}
BENCHMARK(BM_ASCII85Decode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvorn
