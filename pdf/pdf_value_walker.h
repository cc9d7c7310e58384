// TPDFValueWalker: visits a value and every value inside it, depth first in the order the
// values are written (array elements first to last, dictionary pairs in order, a stream
// before its dictionary), with an explicit stack.
//
// Owns nothing but its stack and, when it follows references, the set of object numbers
// it has entered. It serves every pass over values: encryption and decryption of strings
// and streams, decryption of what a page can reach, and verification of a written file,
// which walks two values side by side.
//
// What it rejects: nesting deeper than kMaxDepth (only a cycle made through the API can
// reach it; the parser builds shallower values) ends the walk as incomplete, and an object
// number is entered at most once, so references that loop end the walk instead of
// repeating it. Values the parser shares (names, numbers) are visited once per place.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/pdf_object.h"

namespace kelvorn {

// What the visitor tells the walker after one value.
enum class TPDFWalkStep {
  kEnter,  // walk the value's parts (elements, pair values, a stream's dictionary)
  kSkip,   // leave its parts out
  kStop,   // end the walk
};

// How a walk ended.
enum class TPDFWalkEnd {
  kComplete,  // every value was visited
  kStopped,   // a visit asked to stop
  kTooDeep,   // values nested deeper than kMaxDepth were left out
};

// One value met by the walk, and where it stands.
struct TPDFWalkItem {
  TPDFObject* value = nullptr;
  // In a walk of two values side by side: the value at the same place in the second one
  // (an element at the same index, the value under the same key, the stream's dictionary);
  // nothing when the second value has none there.
  TPDFObject* other = nullptr;
  // The dictionary key it stands under; nothing elsewhere. Its text is read only when
  // asked for (KeyText): a walk that does not look at keys touches no key.
  const TPDFName* key = nullptr;
  std::string_view KeyText() const {
    return key != nullptr ? std::string_view(key->Value()) : std::string_view();
  }
  // 0 for the value walked and, when it is a stream, for its dictionary.
  int depth = 0;
  bool stream_dictionary = false;
  // A value of a stream's dictionary (Length, Filter, ...).
  bool in_stream_dictionary = false;
  // A signature dictionary, and the Contents string of one, which stays in clear text in a
  // protected file (ISO 32000-1, 7.6.2); only told when signatures are looked for.
  bool signature_dictionary = false;
  bool signature_contents = false;
};

class TPDFValueWalker {
 public:
  struct TOptions {
    // A stream's dictionary is walked after the stream.
    bool stream_dictionaries = true;
    // Dictionaries are checked for signatures (counted, and their Contents string marked).
    bool signatures = false;
  };
  // The value of an object number, or nothing; given, references are followed.
  using TResolve = std::function<TPDFObject*(std::int32_t number)>;

  // The deepest nesting walked: as deep as a value can be written.
  static constexpr int kMaxDepth = TPDFObject::kMaxWriteDepth;

  TPDFValueWalker() = default;
  explicit TPDFValueWalker(TOptions options, TResolve resolve = {})
      : options_(options), resolve_(std::move(resolve)) {}

  // Visits value and every value inside it; visit(const TPDFWalkItem&) answers a
  // TPDFWalkStep. With a resolver, each reference met leads, after it is visited, to the
  // value of its object (each object number once per walker). A visit may change the value
  // it is shown, but must not start another walk of the same walker.
  template <typename Visit>
  TPDFWalkEnd Walk(TPDFObject* value, Visit&& visit) {
    return Run(value, nullptr, visit);
  }
  // Walks first and, side by side with it, second.
  template <typename Visit>
  TPDFWalkEnd WalkPair(TPDFObject* first, TPDFObject* second, Visit&& visit) {
    return Run(first, second, visit);
  }
  // Walks the value of object number (resolved; nothing to walk when it has none).
  template <typename Visit>
  TPDFWalkEnd WalkObject(std::int32_t number, Visit&& visit) {
    stack_.clear();
    PushObject(number, 0);
    return Drain(visit);
  }

  // Signature dictionaries met by the walks of this walker (with the signatures option).
  std::size_t SignaturesMet() const { return signatures_met_; }

 private:
  template <typename Visit>
  TPDFWalkEnd Run(TPDFObject* first, TPDFObject* second, Visit& visit) {
    stack_.clear();
    if (first != nullptr) {
      TPDFWalkItem root;
      root.value = first;
      root.other = second;
      stack_.push_back(root);
    }
    return Drain(visit);
  }

  template <typename Visit>
  TPDFWalkEnd Drain(Visit& visit) {
    bool too_deep = false;
    while (!stack_.empty()) {
      // The item is visited where it lies, and what its parts need is taken field by field
      // before it leaves the stack: no copy of the whole item per value.
      TPDFWalkItem& item = stack_.back();
      const TPDFKind kind = item.value->Kind();
      if (options_.signatures && kind == TPDFKind::Dictionary) {
        MarkSignature(item);
      }
      const TPDFWalkStep step = visit(static_cast<const TPDFWalkItem&>(item));
      if (step == TPDFWalkStep::kStop) {
        stack_.clear();
        return TPDFWalkEnd::kStopped;
      }
      // Most values are numbers and names: only containers and references have parts.
      if (step == TPDFWalkStep::kSkip ||
          !(kind == TPDFKind::Array || kind == TPDFKind::Dictionary || kind == TPDFKind::Stream ||
            (kind == TPDFKind::IndRef && resolve_))) {
        stack_.pop_back();
        continue;
      }
      const TParent parent{item.value, item.other, item.depth, item.stream_dictionary,
                           item.signature_dictionary};
      stack_.pop_back();
      too_deep = !PushParts(parent) || too_deep;
    }
    return too_deep ? TPDFWalkEnd::kTooDeep : TPDFWalkEnd::kComplete;
  }

  // What the parts of a value need of it.
  struct TParent {
    TPDFObject* value;
    TPDFObject* other;
    int depth;
    bool stream_dictionary;
    bool signature_dictionary;
  };
  // Pushes the parts of the value so that they come off the stack in written order; false
  // when they lie deeper than kMaxDepth.
  bool PushParts(const TParent& item);
  // Marks item, a dictionary, when it is a signature dictionary.
  void MarkSignature(TPDFWalkItem& item);
  // Pushes the value of object number unless it was entered before.
  void PushObject(std::int32_t number, int depth);

  TOptions options_;
  TResolve resolve_;
  std::vector<TPDFWalkItem> stack_;
  std::unordered_set<std::int32_t> entered_;
  std::size_t signatures_met_ = 0;
};

// Whether dict is a signature dictionary (ISO 32000-2, 12.8.1): its Contents string holds
// the signature over the file's bytes and is never encrypted (7.6.2).
bool IsSignatureDictionary(const TPDFDictionary& dict);

}  // namespace kelvorn
