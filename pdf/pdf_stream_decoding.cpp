// TPDFStream::Decoded: the stream's data with its filters undone (ISO 32000-1, 7.4).
#include <algorithm>
#include <string>
#include <vector>

#include "filters/ascii85_decode.h"
#include "filters/decode_limit.h"
#include "filters/flate_decode.h"
#include "filters/pdf_filter_parms.h"
#include "filters/pdf_lzw_decompressor.h"
#include "pdf/pdf_object.h"

namespace kelvorn {
namespace {

// A parameter counts only when its value, resolved, is a number (rounded, ties to even).
TPDFFilterParms ReadParms(const TPDFDictionary* parms) {
  TPDFFilterParms out;
  if (parms == nullptr) {
    return out;
  }
  out.predictor = parms->GetInteger("Predictor", out.predictor);
  out.colors = parms->GetInteger("Colors", out.colors);
  out.bits_per_component = parms->GetInteger("BitsPerComponent", out.bits_per_component);
  out.columns = parms->GetInteger("Columns", out.columns);
  out.early_change = parms->GetInteger("EarlyChange", out.early_change);
  return out;
}

}  // namespace

std::string TPDFStream::Decoded() const {
  bool over_limit = false;
  return Decoded(DecodeLimitFor(Data().size()), over_limit);
}

std::string TPDFStream::DecodedPrefix(std::size_t max_output, bool& cut) const {
  cut = false;
  const TPDFObject* filter = dict_->GetValue("Filter", true);
  if (filter == nullptr) {
    cut = Data().size() > max_output;
    return std::string(Data().substr(0, max_output));
  }
  const auto* name = filter->As<TPDFName>();
  const bool predictor = dict_->IndexOfKey("DecodeParms") >= 0 || dict_->IndexOfKey("DP") >= 0;
  if (name != nullptr && (name->Value() == "FlateDecode" || name->Value() == "Fl") && !predictor) {
    return FlateDecodePrefix(Data(), max_output, &cut);
  }
  return Decoded(max_output, cut);
}

std::string TPDFStream::Decoded(std::size_t max_output, bool& over_limit) const {
  over_limit = false;
  // Filter names: a name, or the names of an array (other elements skipped).
  std::vector<const TPDFName*> names;
  TPDFObject* filter = dict_->GetValue("Filter", true);
  if (filter != nullptr && filter->Kind() == TPDFKind::Name) {
    names.push_back(static_cast<const TPDFName*>(filter));
  } else if (filter != nullptr && filter->Kind() == TPDFKind::Array) {
    for (const TPDFObject* element : static_cast<const TPDFArray*>(filter)->Elements()) {
      if (element->Kind() == TPDFKind::Name) {
        names.push_back(static_cast<const TPDFName*>(element));
      }
    }
  }
  std::string data(Data());
  if (names.empty()) {
    return data;
  }
  // Parameters: DecodeParms, or DP when DecodeParms is absent.
  std::vector<const TPDFDictionary*> parms(names.size(), nullptr);
  TPDFObject* decode_parms = dict_->IndexOfKey("DecodeParms") >= 0
                                 ? dict_->GetValue("DecodeParms", true)
                                 : dict_->GetValue("DP", true);
  if (decode_parms != nullptr && decode_parms->Kind() == TPDFKind::Dictionary) {
    parms[0] = static_cast<const TPDFDictionary*>(decode_parms);
  } else if (decode_parms != nullptr && decode_parms->Kind() == TPDFKind::Array) {
    const auto* array = static_cast<const TPDFArray*>(decode_parms);
    for (std::size_t i = 0; i < names.size() && i < array->Count(); ++i) {
      parms[i] = array->Get(i)->As<TPDFDictionary>();
    }
  }
  // One bound for the whole chain, from the stored size, so that chained filters cannot
  // multiply their expansion.
  const std::size_t limit = std::min(max_output, DecodeLimitFor(Data().size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i]->Value();
    bool over = false;
    if (name == "FlateDecode" || name == "Fl") {
      const TPDFFilterParms p = ReadParms(parms[i]);
      data = parms[i] != nullptr && p.predictor >= 2 ? FlateDecodePredicted(data, p, limit, &over)
                                                     : FlateDecodeBytes(data, limit, &over);
    } else if (name == "ASCII85Decode" || name == "A85") {
      data = ASCII85DecodeBytes(data, limit, &over);
    } else if (name == "LZWDecode") {
      data = LZWDecodeBytes(data, ReadParms(parms[i]), limit, &over);
    }
    if (over) {
      over_limit = true;
      return {};
    }
    // Every other filter (DCT, CCITT, JBIG2, JPX, Crypt, ASCIIHex, RunLength...) is left
    // as it is.
  }
  return data;
}

}  // namespace kelvorn
