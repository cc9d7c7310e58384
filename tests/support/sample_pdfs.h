// Sample documents for the tests, every one laid out by PdfBuilder: the smallest useful body,
// documents of any number of pages, one with its objects in an object stream, and files that
// a reader must refuse or read as having no pages.
#pragma once

#include <cstddef>
#include <string>

#include "support/pdf_builder.h"

namespace kelvorn::testing {

// The smallest useful document, not yet finished: catalog 1, pages 2, one page 3 with a
// content stream 4. Finish it with FinishWithTable("/Root 1 0 R"), or add objects first.
PdfBuilder MinimalBody();
PdfBuilder MinimalBody(const std::string& header);

// A document of pages pages (each with its own text) and an information dictionary 3 with
// the title. padding spaces after each page's text make the file larger.
std::string GoodPdf(int pages, const std::string& title = "Sample", std::size_t padding = 0);

// PDF 1.5 with its page objects inside a Flate object stream and a cross-reference stream.
std::string ObjectStreamPdf();

// Parses as PDF, but the catalog has no page tree.
std::string NoPageTreePdf();

// A page tree with no pages at all: listed with 0 pages.
std::string EmptyPageTreePdf();

// A page tree root without Count over one page: listed with 0 pages.
std::string NoPageCountPdf();

// Starts like a PDF and then breaks off.
std::string DamagedPdf();

}  // namespace kelvorn::testing
