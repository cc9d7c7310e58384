// A tiny PDF writer for test fixtures: objects are given as text, the builder lays them
// out, computes their offsets and writes a classic table, a cross-reference stream or both
// (a hybrid file), so a fixture shows only the fault it is about.
//
// Every object written, marked free or packed into an object stream is remembered as an
// entry of the next cross-reference section; ForgetObjects starts a new section (an
// incremental update), whose tables then list only what was added or freed since.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelvorn::testing {

// zlib-format data (what FlateDecode reads), at the given zlib level.
inline std::string Deflate(const std::string& data, int level = Z_BEST_SPEED) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// zlib-format data ended by a sync flush instead of a final block and checksum, as some
// writers (macOS Preview) leave their cross-reference streams.
inline std::string DeflateSyncFlushed(const std::string& data) {
  z_stream zs{};
  if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("deflateInit failed");
  }
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&zs, Z_SYNC_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (result != Z_OK || zs.avail_in != 0) {
    throw std::runtime_error("deflate failed");
  }
  return out;
}

// How a cross-reference stream is written.
struct XRefStreamLayout {
  std::array<int, 3> widths{1, 4, 2};
  bool flate = false;
  bool png_up = false;           // PNG Up predictor over rows of one entry (implies flate)
  bool explicit_index = false;   // an Index array with one pair per run of numbers
  bool only_compressed = false;  // list only type 2 entries (the stream of a hybrid file)
  bool sync_flush = false;       // Flate data without its final block (implies flate)
};

class PdfBuilder {
 public:
  // One cross-reference entry: type 0 free (next, generation), 1 in use (offset,
  // generation), 2 compressed (object stream, index).
  struct Entry {
    int type = 1;
    std::int64_t second = 0;
    int third = 0;
  };

  using XRefStreamOptions = XRefStreamLayout;

  // A PDF 1.4 header and the comment of four high bytes that marks the file as binary.
  static constexpr const char* kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

  explicit PdfBuilder(std::string header = kHeader) : text_(std::move(header)) {}

  // Appends "n g obj\n<body>\nendobj\n" and remembers its offset.
  PdfBuilder& Object(int number, const std::string& body, int generation = 0) {
    Remember(number, {1, Size(), generation});
    text_ +=
        std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return *this;
  }
  // A stream object with a correct Length.
  PdfBuilder& Stream(int number, const std::string& dict_entries, const std::string& data) {
    return Object(number, "<<" + dict_entries + " /Length " + std::to_string(data.size()) +
                              ">>\nstream\n" + data + "\nendstream");
  }
  // Raw bytes (junk, comments, a hand-made object). at_number, when given, is listed as an
  // in-use entry at the current offset.
  PdfBuilder& Raw(const std::string& bytes, int at_number = -1, int generation = 0) {
    if (at_number >= 0) {
      Remember(at_number, {1, Size(), generation});
    }
    text_ += bytes;
    return *this;
  }
  // Lists the number as in use at an offset of the caller's choosing (a broken entry).
  PdfBuilder& At(int number, std::int64_t offset, int generation = 0) {
    Remember(number, {1, offset, generation});
    return *this;
  }
  // Lists the number as free in the next section.
  PdfBuilder& Free(int number, int generation = 1) {
    Remember(number, {0, 0, generation});
    return *this;
  }
  // Writes object stream `number` (Type /ObjStm, N, First) holding the given objects in
  // order, and lists each of them as compressed in it (in cross-reference streams only).
  PdfBuilder& ObjectStream(int number, const std::vector<std::pair<int, std::string>>& objects,
                           bool flate = false, const std::string& extra_entries = "") {
    std::string header;
    std::string bodies;
    for (const auto& [n, body] : objects) {
      header += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
      bodies += body + "\n";
    }
    const std::string data = header + bodies;
    int index = 0;
    for (const auto& object : objects) {
      RememberCompressed(object.first, number, index++);
    }
    return Stream(number,
                  "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                      std::to_string(header.size()) + (flate ? " /Filter /FlateDecode" : "") + " " +
                      extra_entries,
                  flate ? Deflate(data) : data);
  }

  // Offset of the newest in-use entry of the number.
  std::int64_t Offset(int number) const { return entries_.at(number).second; }
  std::int64_t Size() const { return static_cast<std::int64_t>(text_.size()); }
  int SizeEntry() const { return max_number_ + 1; }

  // Appends a classic section: "xref", one subsection per run of consecutive numbers (free
  // and in-use entries; entry 0 is the free-list head unless listed), each entry ending in
  // entry_end, then "trailer" with Size and the extra entries. Returns its offset.
  std::int64_t TableSection(const std::string& trailer_entries,
                            const std::string& entry_end = " \n") {
    const std::int64_t xref = Size();
    std::map<int, Entry> listed = section_;
    if (listed.count(0) == 0 && with_free_head_) {
      listed[0] = {0, 0, 65535};
    }
    std::string table = "xref\n";
    for (auto it = listed.begin(); it != listed.end();) {
      const int first = it->first;
      auto run_end = it;
      int count = 0;
      while (run_end != listed.end() && run_end->first == first + count) {
        ++run_end;
        ++count;
      }
      table += std::to_string(first) + " " + std::to_string(count) + "\n";
      for (; it != run_end; ++it) {
        table += Pad(it->second.second, 10) + " " + Pad(it->second.third, 5) +
                 (it->second.type == 0 ? " f" : " n") + entry_end;
      }
    }
    text_ += table + "trailer\n<< /Size " + std::to_string(SizeEntry()) + " " + trailer_entries +
             " >>\n";
    return xref;
  }

  // Appends a cross-reference stream as object `number` (listing itself) with the extra
  // dictionary entries. Returns its offset.
  std::int64_t XRefStreamSection(int number, const std::string& extra_entries,
                                 const XRefStreamLayout& options = XRefStreamLayout()) {
    const std::int64_t xref = Size();
    Remember(number, {1, xref, 0});  // a hybrid file's table lists the stream object too
    std::map<int, Entry> rows = compressed_section_;
    if (!options.only_compressed) {
      rows.insert(section_.begin(), section_.end());
    }
    std::string index;
    std::string data;
    int entry_size = 0;
    for (int w : options.widths) {
      entry_size += w;
    }
    if (options.explicit_index || options.only_compressed) {
      for (auto it = rows.begin(); it != rows.end();) {
        const int first = it->first;
        int count = 0;
        for (; it != rows.end() && it->first == first + count; ++it, ++count) {
          data += Row(it->second, options.widths);
        }
        index += std::to_string(first) + " " + std::to_string(count) + " ";
      }
    } else {
      if (rows.count(0) == 0) {
        rows[0] = {0, 0, 65535};
      }
      for (int n = 0; n <= rows.rbegin()->first; ++n) {
        data += rows.count(n) ? Row(rows[n], options.widths) : Row({0, 0, 0}, options.widths);
      }
    }
    std::string filter;
    if (options.png_up) {
      data = PngUp(data, static_cast<std::size_t>(entry_size));
      filter = " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " +
               std::to_string(entry_size) + " >>";
    } else if (options.flate || options.sync_flush) {
      filter = " /Filter /FlateDecode";
    }
    if (options.sync_flush) {
      data = DeflateSyncFlushed(data);
    } else if (options.png_up || options.flate) {
      data = Deflate(data);
    }
    text_ += std::to_string(number) + " 0 obj\n<< /Type /XRef /Size " +
             std::to_string(SizeEntry()) + " /W [" + std::to_string(options.widths[0]) + " " +
             std::to_string(options.widths[1]) + " " + std::to_string(options.widths[2]) + "]" +
             (index.empty() ? "" : " /Index [" + index + "]") + filter + " /Length " +
             std::to_string(data.size()) + " " + extra_entries + " >>\nstream\n" + data +
             "\nendstream\nendobj\n";
    return xref;
  }

  // "startxref", the offset and "%%EOF"; returns the whole text.
  std::string Finish(std::int64_t startxref) {
    text_ += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
    last_xref_ = startxref;
    return text_;
  }

  std::string FinishWithTable(const std::string& trailer_entries, std::int64_t prev = -1,
                              const std::string& entry_end = " \n") {
    return Finish(TableSection(
        trailer_entries + (prev >= 0 ? " /Prev " + std::to_string(prev) : ""), entry_end));
  }

  // A cross-reference stream (W [1 4 2], no filter) as the file's only or newest section,
  // with extra compressed entries (number -> object stream number, index).
  std::string FinishWithXRefStream(int stream_number, const std::string& trailer_entries,
                                   const std::map<int, std::pair<int, int>>& compressed = {},
                                   std::int64_t prev = -1,
                                   const XRefStreamLayout& options = XRefStreamLayout()) {
    for (const auto& [number, where] : compressed) {
      RememberCompressed(number, where.first, where.second);
    }
    return Finish(XRefStreamSection(
        stream_number, trailer_entries + (prev >= 0 ? " /Prev " + std::to_string(prev) : ""),
        options));
  }

  std::int64_t LastXRef() const { return last_xref_; }
  std::string& Text() { return text_; }
  // Starts a new section: the next table lists only what is added or freed from now on.
  void ForgetObjects() {
    section_.clear();
    compressed_section_.clear();
  }
  // Whether tables start with the free-list head 0 when it is not listed otherwise.
  void SetFreeHead(bool with_free_head) { with_free_head_ = with_free_head; }

  static std::string Pad(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    return std::string(
               static_cast<std::size_t>(std::max<int>(0, width - static_cast<int>(digits.size()))),
               '0') +
           digits;
  }

 private:
  void Remember(int number, Entry entry) {
    section_[number] = entry;
    if (entry.type == 1) {
      entries_[number] = entry;
    }
    max_number_ = std::max(max_number_, number);
  }
  // Kept apart from the in-use entries, so that a hybrid file can list one number both in
  // its table and in its stream.
  void RememberCompressed(int number, int object_stream, int index) {
    compressed_section_[number] = {2, object_stream, index};
    max_number_ = std::max(max_number_, number);
  }

  static std::string Row(const Entry& entry, const std::array<int, 3>& widths) {
    std::string row;
    const std::int64_t fields[3] = {entry.type, entry.second, entry.third};
    for (std::size_t f = 0; f < 3; ++f) {
      for (int shift = 8 * (widths[f] - 1); shift >= 0; shift -= 8) {
        row += static_cast<char>((fields[f] >> shift) & 0xFF);
      }
    }
    return row;
  }

  // PNG "Up" rows (ISO 32000-1, 7.4.4.4): each row is tag 2 and the byte-wise difference
  // from the row above.
  static std::string PngUp(const std::string& data, std::size_t columns) {
    std::string out;
    std::string previous(columns, '\0');
    for (std::size_t at = 0; at + columns <= data.size(); at += columns) {
      out += '\2';
      for (std::size_t i = 0; i < columns; ++i) {
        out += static_cast<char>(static_cast<unsigned char>(data[at + i]) -
                                 static_cast<unsigned char>(previous[i]));
      }
      previous = data.substr(at, columns);
    }
    return out;
  }

  std::string text_;
  std::map<int, Entry> section_;             // free and in-use entries of the next section
  std::map<int, Entry> compressed_section_;  // compressed entries of the next section
  std::map<int, Entry> entries_;             // every entry ever made, newest per number
  int max_number_ = 0;
  bool with_free_head_ = true;
  std::int64_t last_xref_ = 0;
};

}  // namespace kelvorn::testing
