// kelvorn_sample_pdf PAGES PADDING PATH...: writes the tests' sample document of PAGES pages
// (GoodPdf, each page's text followed by PADDING spaces) to every PATH, for the shell tests.
// Exits 2 on a bad argument and 1 when a file cannot be written.
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "support/files.h"
#include "support/sample_pdfs.h"

namespace {

bool ReadCount(std::string_view text, std::size_t limit, std::size_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t pages = 0;
  std::size_t padding = 0;
  if (argc < 4 || !ReadCount(argv[1], 10000, pages) || pages == 0 ||
      !ReadCount(argv[2], std::size_t{1} << 24, padding)) {
    std::fputs("usage: kelvorn_sample_pdf PAGES(1-10000) PADDING PATH...\n", stderr);
    return 2;
  }
  const std::string pdf = kelvorn::testing::GoodPdf(static_cast<int>(pages), "Sample", padding);
  for (int n = 3; n < argc; ++n) {
    if (!kelvorn::testing::WriteFile(argv[n], pdf)) {
      std::fprintf(stderr, "kelvorn_sample_pdf: cannot write %s\n", argv[n]);
      return 1;
    }
  }
  return 0;
}
