// A tiny PDF writer for test fixtures: objects are given as text, the builder lays them
// out, computes their offsets and writes a classic table or a cross-reference stream, so a
// fixture shows only the fault it is about.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvorn::testing {

class PdfBuilder {
 public:
  explicit PdfBuilder(std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") : text_(std::move(header)) {}

  // Appends "n g obj\n<body>\nendobj\n" and remembers its offset.
  PdfBuilder& Object(int number, const std::string& body, int generation = 0) {
    offsets_[number] = {static_cast<std::int64_t>(text_.size()), generation};
    text_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body +
             "\nendobj\n";
    return *this;
  }
  // A stream object with a correct Length.
  PdfBuilder& Stream(int number, const std::string& dict_entries, const std::string& data) {
    return Object(number, "<<" + dict_entries + " /Length " + std::to_string(data.size()) +
                              ">>\nstream\n" + data + "\nendstream");
  }
  // Raw bytes (junk, comments, a hand-made table).
  PdfBuilder& Raw(const std::string& bytes) {
    text_ += bytes;
    return *this;
  }
  std::int64_t Offset(int number) const { return offsets_.at(number).first; }
  std::int64_t Size() const { return static_cast<std::int64_t>(text_.size()); }

  // Writes "xref" with one subsection per run of consecutive numbers (object 0 free), the
  // trailer with Size and the given extra entries, startxref and %%EOF. Returns the text.
  std::string FinishWithTable(const std::string& trailer_entries, std::int64_t prev = -1) {
    const std::int64_t xref = Size();
    std::string table = "xref\n0 1\n0000000000 65535 f \n";
    int max_number = 0;
    for (auto it = offsets_.begin(); it != offsets_.end();) {
      int first = it->first;
      auto run_end = it;
      int count = 0;
      while (run_end != offsets_.end() && run_end->first == first + count) {
        ++run_end;
        ++count;
      }
      table += std::to_string(first) + " " + std::to_string(count) + "\n";
      for (; it != run_end; ++it) {
        table += Pad(it->second.first, 10) + " " + Pad(it->second.second, 5) + " n \n";
        max_number = it->first;
      }
    }
    text_ += table;
    text_ += "trailer\n<< /Size " + std::to_string(max_number + 1) + " " + trailer_entries +
             (prev >= 0 ? " /Prev " + std::to_string(prev) : "") + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    last_xref_ = xref;
    return text_;
  }

  // Writes a cross-reference stream (W [1 4 2], no filter) as object stream_number, with
  // the given compressed entries (number -> object stream number, index).
  std::string FinishWithXRefStream(int stream_number, const std::string& trailer_entries,
                                   const std::map<int, std::pair<int, int>>& compressed = {},
                                   std::int64_t prev = -1) {
    const std::int64_t xref = Size();
    std::map<int, std::string> rows;
    rows[0] = Row(0, 0, 0xFFFF);
    for (const auto& [number, where] : offsets_) {
      rows[number] = Row(1, where.first, where.second);
    }
    rows[stream_number] = Row(1, xref, 0);
    for (const auto& [number, where] : compressed) {
      rows[number] = Row(2, where.first, where.second);
    }
    const int size = rows.rbegin()->first + 1;
    std::string data;
    for (int n = 0; n < size; ++n) {
      data += rows.count(n) ? rows[n] : Row(0, 0, 0);
    }
    text_ += std::to_string(stream_number) + " 0 obj\n<< /Type /XRef /Size " +
             std::to_string(size) + " /W [1 4 2] /Length " + std::to_string(data.size()) + " " +
             trailer_entries + (prev >= 0 ? " /Prev " + std::to_string(prev) : "") +
             " >>\nstream\n" + data + "\nendstream\nendobj\n";
    text_ += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    last_xref_ = xref;
    return text_;
  }

  std::int64_t LastXRef() const { return last_xref_; }
  std::string& Text() { return text_; }
  // Forget the objects laid out so far (for an incremental update's own table).
  void ForgetObjects() { offsets_.clear(); }

  static std::string Pad(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    return std::string(static_cast<std::size_t>(std::max<int>(0, width - static_cast<int>(digits.size()))), '0') + digits;
  }

 private:
  static std::string Row(int type, std::int64_t second, int third) {
    std::string row(1, static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) {
      row += static_cast<char>((second >> shift) & 0xFF);
    }
    row += static_cast<char>((third >> 8) & 0xFF);
    row += static_cast<char>(third & 0xFF);
    return row;
  }

  std::string text_;
  std::map<int, std::pair<std::int64_t, int>> offsets_;
  std::int64_t last_xref_ = 0;
};

// The smallest useful document: catalog 1, pages 2, one page 3 with a content stream 4.
inline PdfBuilder MinimalBody() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>")
      .Stream(4, "", "BT /F1 12 Tf (Hello) Tj ET");
  return b;
}

}  // namespace kelvorn::testing
