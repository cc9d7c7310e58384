// Sample PDF files for the tests of a run, built in memory, and a scratch folder to put
// them in.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/tarvel.h"
#include "support/pdf_builder.h"

namespace kelvorn::testing {

// A document of pages pages (each with its own text) and an information dictionary.
inline std::string GoodPdf(int pages, const std::string& title = "Sample") {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
  }
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>")
      .Object(3, "<< /Title (" + title + ") /Author (Kelvorn tests) >>");
  for (int i = 0; i < pages; ++i) {
    b.Object(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
                            std::to_string(5 + 2 * i) + " 0 R >>")
        .Stream(
            5 + 2 * i, "",
            "BT /F1 12 Tf 20 100 Td (Page " + std::to_string(i + 1) + " of " + title + ") Tj ET");
  }
  return b.FinishWithTable("/Root 1 0 R /Info 3 0 R");
}

// PDF 1.5 with its page objects inside a Flate object stream and a cross-reference stream.
inline std::string ObjectStreamPdf() {
  PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  b.Stream(4, "", "BT /F1 12 Tf 20 100 Td (In an object stream) Tj ET")
      .ObjectStream(
          5,
          {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
           {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
           {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>"}},
          true);
  return b.FinishWithXRefStream(6, "/Root 1 0 R");
}

// Parses as PDF, but the catalog has no page tree.
inline std::string NoPageTreePdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  return b.FinishWithTable("/Root 1 0 R");
}

// A page tree with no pages at all: the window lists such a file with 0 pages.
inline std::string EmptyPageTreePdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  return b.FinishWithTable("/Root 1 0 R");
}

// Starts like a PDF and then breaks off.
inline std::string DamagedPdf() { return GoodPdf(2).substr(0, 120); }

// A file protected by our own engine (no user password needed to see that it is protected).
inline std::string ProtectedPdf() {
  TTarvel facade;
  if (facade.LoadFromBytes(GoodPdf(1)) != 1 ||
      facade.Encrypt("owner", "user", 1, TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0)) != 1) {
    throw std::runtime_error("could not make a protected sample");
  }
  return facade.SaveToBytes();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A new empty folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvorn-cli-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kelvorn::testing
