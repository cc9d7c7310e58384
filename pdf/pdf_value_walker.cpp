/*
 * Drain pops each item, visits it, and hands a copy of its fields to PushParts, which pushes its
 * parts in reverse so they come off the stack in written order. References reach their objects
 * through PushObject, whose entered_ set lets each object number in only once per walker, across
 * all its walks. MarkSignature flags a signature dictionary before the visitor sees it.
 */
#include "pdf/pdf_value_walker.h"

namespace kelvorn {

// A signature dictionary (ISO 32000-2, 12.8.1): its Contents holds the signature over the
// file's bytes and stays in clear text in a protected file (7.6.2).
bool IsSignatureDictionary(const TPDFDictionary& dict) {
  // An untyped dictionary also counts when it has ByteRange and a string Contents; one typed Annot
  // with the same entries does not.
  const std::string_view type = dict.GetType();
  if (type == "Sig" || type == "DocTimeStamp") {
    return true;
  }
  const TPDFObject* contents = dict.GetValue("Contents", false);
  return type.empty() && dict.GetValue("ByteRange", false) != nullptr && contents != nullptr &&
         contents->Kind() == TPDFKind::String;
}

bool TPDFValueWalker::PushParts(const TParent& item) {
  TPDFObject* value = item.value;
  const int depth = item.depth + 1;
  switch (value->Kind()) {
    case TPDFKind::Array: {
      const auto& elements = static_cast<TPDFArray*>(value)->Elements();
      // Empty containers return before the depth check, so an empty array one level too deep does
      // not mark the walk kTooDeep.
      if (elements.empty()) {
        return true;
      }
      // Nothing is pushed and false is returned; Drain records kTooDeep but goes on with the rest
      // of the stack.
      if (depth > kMaxDepth) {
        return false;
      }
      const auto* other =
          item.other != nullptr ? item.other->As<TPDFArray>() : static_cast<TPDFArray*>(nullptr);
      // Last element first: the stack gives them back in order. Items are made where they
      // lie on the stack: a walk makes one per value.
      for (std::size_t i = elements.size(); i-- > 0;) {
        // Skipping keeps i unchanged, so the second array is still paired by the same index.
        if (elements[i] == nullptr) {
          continue;
        }
        TPDFWalkItem& part = stack_.emplace_back();
        part.value = elements[i];
        part.other = other != nullptr ? other->Get(i) : nullptr;
        part.depth = depth;
      }
      return true;
    }
    case TPDFKind::Dictionary: {
      auto* dict = static_cast<TPDFDictionary*>(value);
      const auto& pairs = dict->Pairs();
      // Contents is matched below by pointer identity, so only the very object under that key is
      // marked.
      const TPDFObject* contents =
          item.signature_dictionary ? dict->GetValue("Contents", false) : nullptr;
      if (pairs.empty()) {
        return true;
      }
      if (depth > kMaxDepth) {
        return false;
      }
      const auto* other = item.other != nullptr ? item.other->As<TPDFDictionary>()
                                                : static_cast<TPDFDictionary*>(nullptr);
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (it->second == nullptr || it->first == nullptr) {
          continue;
        }
        TPDFWalkItem& part = stack_.emplace_back();
        part.value = it->second;
        part.key = it->first;
        // The second dictionary is paired by key text, not by position.
        part.other = other != nullptr ? other->GetValue(it->first->Value()) : nullptr;
        part.depth = depth;
        // Only the direct values of a stream's dictionary get this flag; values nested deeper do
        // not.
        part.in_stream_dictionary = item.stream_dictionary;
        part.signature_contents =
            contents != nullptr && it->second == contents && contents->Kind() == TPDFKind::String;
      }
      return true;
    }
    case TPDFKind::Stream: {
      auto* stream = static_cast<TPDFStream*>(value);
      if (!options_.stream_dictionaries || stream->Dict() == nullptr) {
        return true;
      }
      // The dictionary belongs to the stream: it stands at the stream's own depth.
      const auto* other =
          item.other != nullptr ? item.other->As<TPDFStream>() : static_cast<TPDFStream*>(nullptr);
      TPDFWalkItem& part = stack_.emplace_back();
      part.value = stream->Dict();
      part.other = other != nullptr ? other->Dict() : nullptr;
      part.depth = item.depth;
      part.stream_dictionary = true;
      return true;
    }
    case TPDFKind::IndRef:
      if (resolve_) {
        // The target starts again at depth 0; its generation is not checked.
        PushObject(static_cast<TPDFIndRef*>(value)->TargetNumber(), 0);
      }
      return true;
    default:
      return true;
  }
}

void TPDFValueWalker::MarkSignature(TPDFWalkItem& item) {
  if (IsSignatureDictionary(*static_cast<const TPDFDictionary*>(item.value))) {
    item.signature_dictionary = true;
    ++signatures_met_;
  }
}

void TPDFValueWalker::PushObject(std::int32_t number, int depth) {
  // The number counts as entered even when the resolver finds no value for it.
  if (number < 0 || !resolve_ || !entered_.insert(number).second) {
    return;
  }
  TPDFWalkItem item;
  item.value = resolve_(number);
  item.depth = depth;
  if (item.value != nullptr) {
    stack_.push_back(item);
  }
}

}  // namespace kelvorn
