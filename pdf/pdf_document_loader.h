// TPDFDocumentLoader: the stages of opening a PDF file into a TPDFDocument.
//
// Owns nothing: it works on the document it is given. The stages: the header check and
// version, the cross-reference data (read through TPDFXRefReader into the document's
// object table, or rebuilt from the file's bytes by a repair), the opening password, the
// page tree root, the linearisation dictionary (emptied, so that a saved file no longer
// claims to be linearised) and the object streams. A file that does not open as it stands
// is tried once more from its "%PDF-" header when junk stands in front of it, and then,
// when the document allows it, by a repair.
//
// What it rejects: no "%PDF-" header in the first 1024 bytes, a version with two points,
// cross-reference data that neither reads nor can be rebuilt, no page tree root (or, after
// a repair, a page tree with nodes missing), and a file that asks for more than a file of
// its size may (the document keeps the reason).
#pragma once

#include <string>
#include <string_view>

namespace kelvorn {

class TPDFDictionary;
class TPDFDocument;

class TPDFDocumentLoader {
 public:
  explicit TPDFDocumentLoader(TPDFDocument& document) : document_(document) {}

  // Takes the whole file and opens it; on failure the document is reset (keeping whether
  // it had no pages, was locked, and the reason of a limit) and false returned.
  bool Load(std::string file_text);
  // One attempt over the document's file text; with repair, cross-reference data that
  // cannot be read, or leads to no page tree, is rebuilt from the file's bytes.
  bool Open(bool repair);
  // The header: "%PDF-" (or "%!PS-Adobe-" and "PDF-") in the first 1024 bytes and the
  // version behind it.
  bool CheckHeader();
  // Reads the newest cross-reference section and every older one into the object table,
  // and keeps the newest trailer.
  bool ReadXRef();

 private:
  void OnTrailer(std::string_view text);
  // The page tree root of the catalog the trailer names, or nothing. Unlike GetPages it
  // makes no catalog: while a file is opened a missing one means damage, and a catalog made
  // up then would name an object the repair does not have.
  TPDFDictionary* FindPages();
  // Whether every node the page tree names is there (checked after a repair).
  bool PageTreeComplete(TPDFDictionary* pages);
  void CheckLinearization();
  // Decodes every object stream (loading their members) while the budget allows.
  void LoadObjectStreams();

  TPDFDocument& document_;
};

}  // namespace kelvorn
