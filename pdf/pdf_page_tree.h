// TPDFPageTree: the pages of a document, found through the page tree (ISO 32000-1, 7.7.3).
//
// Answers how many pages there are (the root's Count, as stored), which page dictionary is
// page n (a flat one-level tree directly, otherwise by a descent that skips whole
// subtrees by their Count), and prepares the current page for drawing: selecting a page
// appends an empty content stream of the engine's own, marked /LC /iXVT, unless the page's
// last content stream already is one.
//
// What it rejects: kids that are not references, references that do not lead to a
// dictionary, nodes whose Type is neither Page nor Pages, and any Kids or Parent entry
// that leads back to a node already on the path (no page, default size). Walks are loops,
// never recursion, so a tree of any depth costs no stack. Pages found are cached by number
// in a map, so a hostile Count of two billion costs nothing until pages are looked up.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/pdf_object.h"

namespace kelvorn {

class TPDFDocument;

// The drawing surface of the current page: what page drawing would append to the page's
// last content stream. Only reset and primed here; nothing in the program draws yet.
class TPDFPainter {
 public:
  void Reset() { text_.clear(); }
  void Prime(std::string text) { text_ = std::move(text); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The current page's annotations, as far as the page tree uses them.
class TPDFAnnots {
 public:
  void Reset() {
    annots_ = nullptr;
    current_ = -1;
  }
  void Take(TPDFArray* annots) {
    annots_ = annots;
    current_ = -1;
  }
  TPDFArray* Annots() const { return annots_; }

 private:
  TPDFArray* annots_ = nullptr;
  int current_ = -1;
};

class TPDFPageTree {
 public:
  static constexpr std::size_t kMaxEngineStreamData = 500000;
  static constexpr double kDefaultWidth = 612;
  static constexpr double kDefaultHeight = 792;

  // With a root, page 1 is selected at once.
  TPDFPageTree(TPDFDocument& document, TPDFDictionary* root);

  // The root's Count (resolved); 0 without a root, for a non-number and when negative.
  std::int32_t PageCount() const;
  TPDFDictionary* FindPage(std::int32_t n);
  void SelectPage(std::int32_t n);
  TPDFDictionary* PageResources();
  double PageWidth();
  double PageHeight();
  void AddFontResource(std::string_view resource_name, TPDFIndRef* font);
  // On a tree that is not flat this looks up pages 1, 2, ... in turn (at most one per object
  // of the document), each by a descent: time grows with the square of the page count.
  std::int32_t PageNumberOf(const TPDFIndRef* reference);
  // The Kids reference of page n (number, generation), or (-1, -1).
  std::pair<std::int32_t, std::int32_t> PageReference(std::int32_t n);
  // Decrypts the current page and everything it leads to.
  void MakePagePlain();
  // Writes the drawing surface's text into the current page's last content stream.
  void Flush();

  std::int32_t CurrentPageNumber() const { return current_number_; }
  TPDFDictionary* CurrentPage() const { return current_page_; }
  const std::vector<TPDFStream*>& ContentStreams() const { return contents_; }
  bool PageReady() const { return page_ready_; }
  TPDFPainter& Painter() { return painter_; }
  TPDFAnnots& Annots() { return annots_; }

 private:
  TPDFDictionary* Descend(TPDFArray* kids, std::int32_t n);
  double PageSize(bool width);
  TPDFStream* NewMarkedStream(std::int32_t& number);
  TPDFDictionary* Resolved(TPDFObject* value) const;

  TPDFDocument& document_;
  TPDFDictionary* root_;
  std::unordered_map<std::int32_t, TPDFDictionary*> cache_;
  std::int32_t current_number_ = 0;
  TPDFDictionary* current_page_ = nullptr;
  // Where the last lookup found its page.
  std::int32_t ref_number_ = -1;
  std::int32_t ref_generation_ = -1;
  TPDFArray* ref_kids_ = nullptr;
  TPDFDictionary* ref_parent_ = nullptr;
  std::vector<TPDFStream*> contents_;
  bool page_ready_ = false;
  double width_ = 0;
  double height_ = 0;
  bool width_valid_ = false;
  bool height_valid_ = false;
  TPDFAnnots annots_;
  TPDFPainter painter_;
};

}  // namespace kelvorn
