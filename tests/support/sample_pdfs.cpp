/*
 * Builds each sample by adding fixed object texts to PdfBuilder and finishing with a
 * cross-reference table, or with a cross-reference stream for the object-stream sample. Object
 * numbers are set by hand, so every reference such as 2 0 R must name an object added in the same
 * function.
 */
#include "support/sample_pdfs.h"

namespace kelvorn::testing {

PdfBuilder MinimalBody() { return MinimalBody(PdfBuilder::kHeader); }

PdfBuilder MinimalBody(const std::string& header) {
  PdfBuilder b(header);
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>")
      .Stream(4, "", "BT /F1 12 Tf (Hello) Tj ET");
  return b;
}

std::string GoodPdf(int pages, const std::string& title, std::size_t padding) {
  PdfBuilder b;
  std::string kids;
  // Page i is object 4 + 2i and its content stream is 5 + 2i, after catalog 1, pages 2 and
  // information 3. For 3 pages, Kids reads 4 0 R 6 0 R 8 0 R and the contents are 5, 7 and 9.
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
  }
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>")
      .Object(3, "<< /Title (" + title + ") /Author (Kelvorn tests) >>");
  // With pages 0 both loops are skipped, which leaves Kids empty and Count 0.
  for (int i = 0; i < pages; ++i) {
    b.Object(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
                            std::to_string(5 + 2 * i) + " 0 R >>")
        .Stream(5 + 2 * i, "",
                "BT /F1 12 Tf 20 100 Td (Page " + std::to_string(i + 1) + " of " + title +
                    ") Tj ET" + std::string(padding, ' '));
  }
  return b.FinishWithTable("/Root 1 0 R /Info 3 0 R");
}

std::string ObjectStreamPdf() {
  PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  // Only content stream 4 and object stream 5 are top-level objects. Catalog, pages and page are
  // stored inside 5, and the cross-reference stream takes number 6.
  b.Stream(4, "", "BT /F1 12 Tf 20 100 Td (In an object stream) Tj ET")
      .ObjectStream(
          5,
          {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
           {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
           {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>"}},
          true);
  return b.FinishWithXRefStream(6, "/Root 1 0 R");
}

std::string NoPageTreePdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  return b.FinishWithTable("/Root 1 0 R");
}

std::string EmptyPageTreePdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  return b.FinishWithTable("/Root 1 0 R");
}

std::string NoPageCountPdf() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  return b.FinishWithTable("/Root 1 0 R");
}

std::string DamagedPdf() { return GoodPdf(2).substr(0, 120); }

}  // namespace kelvorn::testing
