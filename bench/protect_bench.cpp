// Load, protect at AES-128 and save to memory the inputs of the shared benchmark corpus
// (made with make-corpus; the folder comes from KELVORN_BENCH_CORPUS, default
// /tmp/pdf-corpus-s01). Reports input bytes per second and the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/tarvel.h"

namespace kelvorn {
namespace {

std::string CorpusFile(const char* name) {
  const char* dir = std::getenv("KELVORN_BENCH_CORPUS");
  const std::string path = std::string(dir != nullptr ? dir : "/tmp/pdf-corpus-s01") + "/" + name;
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Protect(benchmark::State& state, const char* name) {
  const std::string input = CorpusFile(name);
  if (input.empty()) {
    state.SkipWithError("corpus file missing: run shared/bench/make-corpus first");
    return;
  }
  const std::int32_t word = TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0);
  for (auto _ : state) {
    TTarvel facade;
    if (facade.LoadFromBytes(input) != 1 || facade.Encrypt("owner", "user", 2, word) != 1) {
      state.SkipWithError("protection failed");
      return;
    }
    const std::string output = facade.SaveToBytes();
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(input.size())));
  state.counters["input_MB"] = static_cast<double>(input.size()) / 1e6;
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_ProtectImageHeavy(benchmark::State& state) { Protect(state, "image-heavy.pdf"); }
void BM_ProtectObjectHeavy(benchmark::State& state) { Protect(state, "object-heavy.pdf"); }
BENCHMARK(BM_ProtectImageHeavy)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ProtectObjectHeavy)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace kelvorn
