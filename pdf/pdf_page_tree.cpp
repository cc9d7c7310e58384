/*
 * Maps page numbers to page dictionaries and prepares the selected page's content for drawing.
 * FindPage tries the flat Kids index, then Descend, and caches each result; it records in
 * ref_number_, ref_generation_, ref_kids_ and ref_parent_ where the page was found. PageReference,
 * PageResources and MakePagePlain read that state, so each either looks the page up again or
 * relies on the last lookup. SelectPage makes a page current and, when Contents is missing, a
 * reference or an array, turns it into an array of streams ending in a marked stream; the painter
 * is primed with that stream's decoded text, which Flush later writes back. Page width and height
 * are derived on demand and cached until the next selection.
 */
#include "pdf/pdf_page_tree.h"

#include <cmath>
#include <unordered_set>

#include "pdf/pdf_document.h"

namespace kelvorn {
namespace {

// Reads one box coordinate; a missing entry or a non-number counts as 0, so a short or malformed
// MediaBox still yields a size.
double NumberOr0(const TPDFObject* value) {
  const auto* number = value != nullptr ? value->As<TPDFNumeric>() : nullptr;
  return number != nullptr ? number->GetValue() : 0.0;
}

}  // namespace

// Without a root nothing is selected, so the tree starts with no current page and page number 0.
TPDFPageTree::TPDFPageTree(TPDFDocument& document, TPDFDictionary* root)
    : document_(document), root_(root) {
  if (root_ != nullptr) {
    SelectPage(1);
  }
}

// Follows an indirect reference through Resolve, then keeps the value only if it is a dictionary;
// any other kind gives nullptr.
TPDFDictionary* TPDFPageTree::Resolved(TPDFObject* value) const {
  if (value != nullptr && value->Kind() == TPDFKind::IndRef) {
    value = static_cast<TPDFIndRef*>(value)->Resolve();
  }
  return value != nullptr ? value->As<TPDFDictionary>() : nullptr;
}

std::int32_t TPDFPageTree::PageCount() const {
  if (root_ == nullptr) {
    return 0;
  }
  const TPDFObject* count = root_->GetValue("Count", true);
  const auto* number = count != nullptr ? count->As<TPDFNumeric>() : nullptr;
  if (number == nullptr) {
    return 0;
  }
  // Clamping at 0 lets callers compare page numbers against the count without a negative bound.
  const std::int32_t value = number->AsInteger();
  return value < 0 ? 0 : value;
}

// Rejects n outside 1..PageCount before touching the tree. ref_parent_ and ref_kids_ are first set
// to the root level, and only Descend moves them when it finds a page deeper down.
TPDFDictionary* TPDFPageTree::FindPage(std::int32_t n) {
  if (n < 1 || PageCount() < n) {
    return nullptr;
  }
  ref_parent_ = root_;
  TPDFObject* kids_value = root_->GetValue("Kids", true);
  auto* kids = kids_value != nullptr ? kids_value->As<TPDFArray>() : nullptr;
  if (kids == nullptr) {
    return nullptr;
  }
  ref_kids_ = kids;
  TPDFDictionary* answer = nullptr;
  // Flat tree: entry n - 1 when the Kids hold exactly Count entries.
  if (static_cast<std::int64_t>(kids->Count()) == PageCount()) {
    // E.g. n = 3 takes Kids[2]. An entry that is not a reference, or does not resolve to a Page,
    // does not fail the lookup: the descent below is tried instead.
    TPDFObject* entry = kids->Get(static_cast<std::size_t>(n - 1));
    if (const auto* ref = entry->As<TPDFIndRef>()) {
      ref_number_ = ref->TargetNumber();
      ref_generation_ = ref->TargetGeneration();
      TPDFDictionary* page = Resolved(entry);
      if (page != nullptr && page->GetType() == "Page") {
        answer = page;
      }
    }
  }
  if (answer == nullptr) {
    answer = Descend(kids, n);
  }
  // A nullptr result is cached too; SelectPage treats a cached nullptr as a miss and looks again.
  cache_[n] = answer;
  return answer;
}

TPDFDictionary* TPDFPageTree::Descend(TPDFArray* kids, std::int32_t n) {
  // One pass over one Kids array at a time: a subtree that holds page n is entered and no
  // later sibling is looked at, so the walk is a loop. Nodes entered are remembered; a Kids
  // entry that leads back to one of them ends the search with no page.
  std::int64_t passed = 0;
  // passed counts the pages before the current position. The root is seeded as entered, so a Kids
  // entry pointing back at the root also counts as a loop.
  std::unordered_set<const TPDFObject*> entered{root_};
  TPDFDictionary* parent = root_;
  bool descended = true;
  while (descended) {
    descended = false;
    for (TPDFObject* entry : kids->Elements()) {
      const auto* ref = entry->As<TPDFIndRef>();
      if (ref == nullptr) {
        continue;
      }
      TPDFDictionary* node = Resolved(entry);
      if (node == nullptr) {
        continue;
      }
      // Set for every entry that resolves, so on success they hold the reference of the page
      // returned; on failure they hold the last entry looked at.
      ref_number_ = ref->TargetNumber();
      ref_generation_ = ref->TargetGeneration();
      const std::string_view type = node->GetType();
      if (type == "Page") {
        // A Page is page n exactly when the pages passed so far number n - 1.
        if (passed + 1 == n) {
          ref_kids_ = kids;
          ref_parent_ = parent;
          return node;
        }
        ++passed;
      } else if (type == "Pages") {
        const TPDFObject* count_value = node->GetValue("Count", true);
        const auto* count_number =
            count_value != nullptr ? count_value->As<TPDFNumeric>() : nullptr;
        const std::int64_t count = count_number != nullptr ? count_number->AsInteger() : 0;
        // Whole subtrees are skipped by their Count. E.g. Kids [Pages Count 3, Pages Count 4] and
        // n = 5: the first gives 0 + 3 < 5, so passed becomes 3; the second gives 3 + 4 >= 5 and
        // is entered, where page 5 is its second page. A missing Count counts as 0.
        if (passed + count < n) {
          passed += count;
          continue;
        }
        TPDFObject* inner_value = node->GetValue("Kids", true);
        auto* inner = inner_value != nullptr ? inner_value->As<TPDFArray>() : nullptr;
        // A Pages node without a Kids array is passed over without adding its Count.
        if (inner == nullptr) {
          continue;
        }
        if (!entered.insert(node).second) {
          return nullptr;  // a loop in the tree
        }
        kids = inner;
        parent = node;
        // Restarting the while loop on the inner Kids drops the rest of this array. A pass that
        // ends without descending means no page n lies on this path, and nullptr follows.
        descended = true;
        break;
      }
    }
  }
  return nullptr;
}

// The stream is registered as an indirect object of generation 0, which is why callers build
// references to it with generation 0. Its number comes back through the out parameter.
TPDFStream* TPDFPageTree::NewMarkedStream(std::int32_t& number) {
  TPDFStructure& store = document_.Store();
  TPDFStream* stream = store.NewStream("");
  stream->Dict()->SetValue("LC", store.SharedName("iXVT"));
  number = document_.AddIndirectObject(stream)->number;
  return stream;
}

// Sizes and readiness are invalidated first, so even a failed selection leaves them invalid. An n
// outside 1..PageCount reselects the current page.
void TPDFPageTree::SelectPage(std::int32_t n) {
  width_valid_ = false;
  height_valid_ = false;
  page_ready_ = false;
  if (n < 1 || n > PageCount()) {
    n = current_number_;
  }
  TPDFDictionary* page = nullptr;
  // Only a non-null cache hit is used; a cached nullptr goes through FindPage again.
  if (const auto cached = cache_.find(n); cached != cache_.end() && cached->second != nullptr) {
    page = cached->second;
  } else {
    page = FindPage(n);
  }
  // With no page found, current_number_ and current_page_ keep the previous page and page_ready_
  // stays false.
  if (page == nullptr) {
    return;
  }
  current_number_ = n;
  current_page_ = page;
  TPDFStructure& store = document_.Store();
  TPDFObject* annots = page->GetValue("Annots", true);
  if (auto* array = annots != nullptr ? annots->As<TPDFArray>() : nullptr) {
    annots_.Take(array);
  } else {
    annots_.Reset();
  }

  TPDFObject* contents = page->GetValue("Contents", false);
  TPDFArray* array = nullptr;
  // A page without Contents gets an array holding one new marked stream. The reuse check below
  // then finds that stream last, empty and marked, so no second one is added.
  if (contents == nullptr) {
    std::int32_t number = 0;
    NewMarkedStream(number);
    array = store.NewArray();
    array->Add(store.NewReference(number, 0));
    page->SetValue("Contents", array);
    contents = array;
  } else if (const auto* ref = contents->As<TPDFIndRef>()) {
    TPDFObject* target = static_cast<TPDFIndRef*>(contents)->Resolve();
    if (auto* target_array = target != nullptr ? target->As<TPDFArray>() : nullptr) {
      array = target_array;
    } else {
      array = store.NewArray();
      array->Add(store.NewReference(ref->TargetNumber(), ref->TargetGeneration()));
      page->SetValue("Contents", array);
    }
  } else {
    array = contents->As<TPDFArray>();
  }
  if (array == nullptr) {
    return;  // Contents of another kind (a direct dictionary...): nothing is prepared
  }
  // Reuse the engine's own last stream while it is small, else append a new one.
  TPDFObject* last = array->Count() > 0 ? array->GetResolved(array->Count() - 1) : nullptr;
  const auto* last_stream = last != nullptr ? last->As<TPDFStream>() : nullptr;
  bool reuse = false;
  if (last_stream != nullptr) {
    const TPDFObject* marker = last_stream->Dict()->GetValue("LC", false);
    const auto* marker_name = marker != nullptr ? marker->As<TPDFName>() : nullptr;
    // The marker must be a name equal to the one NewMarkedStream writes. The size limit applies to
    // the stored data, not the decoded text, and an empty array always gets a new stream.
    reuse = marker_name != nullptr && marker_name->Value() == "iXVT" &&
            last_stream->Data().size() <= kMaxEngineStreamData;
  }
  if (!reuse) {
    std::int32_t number = 0;
    NewMarkedStream(number);
    array->Add(store.NewReference(number, 0));
  }
  // Entries that do not lead to a stream become references to new empty streams.
  contents_.clear();
  // Afterwards contents_ holds one stream per array entry, in array order; its last element is the
  // stream the painter writes to.
  for (std::size_t i = 0; i < array->Count(); ++i) {
    TPDFObject* resolved = array->GetResolved(i);
    auto* stream = resolved != nullptr ? resolved->As<TPDFStream>() : nullptr;
    if (stream == nullptr) {
      stream = store.NewStream("");
      const std::int32_t number = document_.AddIndirectObject(stream)->number;
      array->SetElement(i, store.NewReference(number, 0));
    }
    contents_.push_back(stream);
  }
  painter_.Reset();
  // The painter starts from the decoded text of the last stream, so text already in a reused
  // stream survives when Flush writes it back.
  if (!contents_.empty()) {
    painter_.Prime(document_.DecodeStream(*contents_.back()));
  }
  page_ready_ = true;
}

// The page's own Resources are read without inheritance. Without them, FindPage refreshes
// ref_parent_ and only that direct parent's Resources are tried; a dictionary found there is
// returned shared with the parent, not copied onto the page. As a last resort the page gets a new
// empty dictionary.
TPDFDictionary* TPDFPageTree::PageResources() {
  if (current_page_ == nullptr) {
    return nullptr;
  }
  TPDFStructure& store = document_.Store();
  TPDFObject* resources = current_page_->GetValue("Resources", false);
  if (resources == nullptr) {
    FindPage(current_number_);
    if (ref_parent_ != nullptr) {
      resources = ref_parent_->GetValue("Resources", false);
    }
  }
  if (resources == nullptr) {
    resources = store.NewDictionary();
    current_page_->SetValue("Resources", resources);
  }
  TPDFDictionary* dict = Resolved(resources);
  // A Resources value that does not resolve to a dictionary is replaced on the page by an empty
  // one.
  if (dict == nullptr) {
    current_page_->RemoveKey("Resources");
    dict = store.NewDictionary();
    current_page_->SetValue("Resources", dict);
  }
  return dict;
}

// Computed once per selected page; SelectPage clears width_valid_ and height_valid_, so the next
// call reads the new page.
double TPDFPageTree::PageWidth() {
  if (!width_valid_) {
    width_ = PageSize(true);
    width_valid_ = true;
  }
  return width_;
}

double TPDFPageTree::PageHeight() {
  if (!height_valid_) {
    height_ = PageSize(false);
    height_valid_ = true;
  }
  return height_;
}

// Width uses box entries 0 and 2, height entries 1 and 3. E.g. MediaBox [0 0 595 842] gives width
// |595 - 0| = 595 and height 842; fabs makes a box with swapped corners give the same size.
double TPDFPageTree::PageSize(bool width) {
  const std::size_t low = width ? 0 : 1;
  const std::size_t high = width ? 2 : 3;
  if (current_page_ == nullptr) {
    return width ? kDefaultWidth : kDefaultHeight;
  }
  // Up the Parent chain until a MediaBox; a chain that comes back ends the walk.
  std::unordered_set<const TPDFDictionary*> visited;
  // MediaBox is read with references resolved, Parent is followed through Resolved, and the
  // visited set ends the walk at the first node seen twice.
  for (TPDFDictionary* node = current_page_; node != nullptr && visited.insert(node).second;
       node = Resolved(node->GetValue("Parent", false))) {
    TPDFObject* box_value = node->GetValue("MediaBox", true);
    if (const auto* box = box_value != nullptr ? box_value->As<TPDFArray>() : nullptr) {
      return std::fabs(NumberOr0(box->GetResolved(high)) - NumberOr0(box->GetResolved(low)));
    }
  }
  // No MediaBox anywhere: the default size, or the root's own direct box; the page gets it.
  double w = kDefaultWidth;
  double h = kDefaultHeight;
  if (root_ != nullptr) {
    TPDFObject* root_box = root_->GetValue("MediaBox", false);
    if (const auto* box = root_box != nullptr ? root_box->As<TPDFArray>() : nullptr) {
      w = std::fabs(NumberOr0(box->GetResolved(2)) - NumberOr0(box->GetResolved(0)));
      h = std::fabs(NumberOr0(box->GetResolved(3)) - NumberOr0(box->GetResolved(1)));
    }
  }
  // Writing the chosen box onto the page means later calls, including after a later selection of
  // this page, find it on the page itself.
  current_page_->RemoveKey("MediaBox");
  current_page_->SetValue("MediaBox", document_.Store().NewRealArray({0, 0, w, h}));
  return width ? w : h;
}

// A name not yet present is added. A name bound to a reference to another object is rebound to
// font. A name bound to the same object, or to a direct value, is left as it is.
void TPDFPageTree::AddFontResource(std::string_view resource_name, TPDFIndRef* font) {
  TPDFDictionary* resources = PageResources();
  if (resources == nullptr || font == nullptr) {
    return;
  }
  TPDFStructure& store = document_.Store();
  TPDFObject* fonts_value = resources->GetValue("Font", false);
  TPDFDictionary* fonts = Resolved(fonts_value);
  // A Font value that is missing or does not resolve to a dictionary is replaced by a new empty
  // dictionary.
  if (fonts == nullptr) {
    fonts = store.NewDictionary();
    resources->SetValue("Font", fonts);
  }
  TPDFObject* present = fonts->GetValue(resource_name, false);
  if (present == nullptr) {
    fonts->SetValue(resource_name, font);
  } else if (const auto* ref = present->As<TPDFIndRef>()) {
    if (ref->TargetNumber() != font->TargetNumber() ||
        ref->TargetGeneration() != font->TargetGeneration()) {
      fonts->SetValue(resource_name, font);
    }
  }
}

// Gives the 1-based number of the page that reference leads to, matched by object number and
// generation, or 0.
std::int32_t TPDFPageTree::PageNumberOf(const TPDFIndRef* reference) {
  if (root_ == nullptr || reference == nullptr) {
    return 0;
  }
  TPDFObject* kids_value = root_->GetValue("Kids", true);
  auto* kids = kids_value != nullptr ? kids_value->As<TPDFArray>() : nullptr;
  if (kids == nullptr) {
    return 0;
  }
  const std::int32_t count = PageCount();
  // In a flat tree the page number is the Kids index plus one, so one scan of the root's Kids
  // answers without any descent.
  if (static_cast<std::int64_t>(kids->Count()) == count) {
    for (std::size_t i = 0; i < kids->Count(); ++i) {
      const auto* ref = kids->Get(i)->As<TPDFIndRef>();
      if (ref != nullptr && ref->TargetNumber() == reference->TargetNumber() &&
          ref->TargetGeneration() == reference->TargetGeneration()) {
        return static_cast<std::int32_t>(i + 1);
      }
    }
    return 0;
  }
  // Try the pages in turn. A page needs an object of its own, so there are never more
  // pages to try than objects, whatever Count claims.
  const auto limit = static_cast<std::int64_t>(document_.Objects().size());
  for (std::int32_t n = 1; n <= count && n <= limit; ++n) {
    // PageReference also restores the lookup state of the current page after each try.
    const auto [number, generation] = PageReference(n);
    if (number == reference->TargetNumber() && generation == reference->TargetGeneration()) {
      return n;
    }
  }
  return 0;
}

// ref_number_ and ref_generation_ are reset to -1 first, so a failed lookup reports (-1, -1).
// Looking up the remembered page afterwards makes ref_* and ref_parent_ describe the current page
// again, which MakePagePlain and PageResources read.
std::pair<std::int32_t, std::int32_t> TPDFPageTree::PageReference(std::int32_t n) {
  const std::int32_t remembered = current_number_;
  std::pair<std::int32_t, std::int32_t> result{-1, -1};
  ref_number_ = -1;
  ref_generation_ = -1;
  if (FindPage(n) != nullptr) {
    result = {ref_number_, ref_generation_};
  }
  FindPage(remembered);
  return result;
}

// Acts on ref_number_ from the most recent lookup; -1 means none was found, and nothing is
// decrypted.
void TPDFPageTree::MakePagePlain() {
  if (ref_number_ >= 0) {
    document_.DecryptReachable(ref_number_);
  }
}

// The painter's text replaces the last stream's data as raw bytes; with no content stream nothing
// is written.
void TPDFPageTree::Flush() {
  if (!contents_.empty()) {
    contents_.back()->SetRawData(painter_.Text());
  }
}

}  // namespace kelvorn
