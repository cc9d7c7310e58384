/*
 * Implements the stream value: decoding its stored bytes through the Flate, ASCII85 and LZW
 * filters named in its dictionary, keeping its data either owned or as a view into the file text,
 * and keeping Length in step whenever data is set. Decoded without a bound uses the bound
 * DecodeLimitFor gives for the stored size. DecodedPrefix takes a cheaper path for unfiltered or
 * plain Flate data and otherwise falls back to the bounded Decoded. The stream holds its
 * dictionary and hands the old one back to the store when it is replaced.
 */
#include "pdf/pdf_stream.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/ascii85_decode.h"
#include "filters/decode_limit.h"
#include "filters/flate_decode.h"
#include "filters/pdf_filter_parms.h"
#include "filters/pdf_lzw_decompressor.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

// A parameter counts only when its value, resolved, is a number (rounded, ties to even).
TPDFFilterParms ReadParms(const TPDFDictionary* parms) {
  TPDFFilterParms out;
  if (parms == nullptr) {
    return out;
  }
  // Each key falls back to the default already in out, so a key that is missing leaves the
  // TPDFFilterParms default in place.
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
  // The over_limit result is dropped here, so a decode refused for its size shows only as an empty
  // string.
  return Decoded(DecodeLimitFor(Data().size()), over_limit);
}

std::string TPDFStream::DecodedPrefix(std::size_t max_output, bool& cut) const {
  cut = false;
  const TPDFObject* filter = dict_->GetValue("Filter", true);
  if (filter == nullptr) {
    // Unfiltered data is its own decoding: 10 stored bytes with max_output 4 give the first 4
    // bytes and cut true.
    cut = Data().size() > max_output;
    return std::string(Data().substr(0, max_output));
  }
  const auto* name = filter->As<TPDFName>();
  // Any DecodeParms or DP entry, whatever its value, rules out the prefix path, since
  // FlateDecodePrefix is given no parameters.
  const bool predictor = dict_->IndexOfKey("DecodeParms") >= 0 || dict_->IndexOfKey("DP") >= 0;
  if (name != nullptr && (name->Value() == "FlateDecode" || name->Value() == "Fl") && !predictor) {
    return FlateDecodePrefix(Data(), max_output, &cut);
  }
  // cut is now the over_limit flag, so a decoding longer than max_output gives an empty string
  // with cut true, not a prefix.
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
  // A copy of the stored bytes, because each filter stage replaces data with its own output.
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
    // A single dictionary goes with the first filter only; the other filters get no parameters.
    parms[0] = static_cast<const TPDFDictionary*>(decode_parms);
  } else if (decode_parms != nullptr && decode_parms->Kind() == TPDFKind::Array) {
    const auto* array = static_cast<const TPDFArray*>(decode_parms);
    for (std::size_t i = 0; i < names.size() && i < array->Count(); ++i) {
      // Entries pair with filters by position; entries past the last filter are ignored, and
      // filters past the array's end keep nullptr.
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
      // The predictor path needs both a parameters dictionary and a Predictor of 2 or more;
      // Predictor 1, or no dictionary, decodes plain Flate.
      data = parms[i] != nullptr && p.predictor >= 2 ? FlateDecodePredicted(data, p, limit, &over)
                                                     : FlateDecodeBytes(data, limit, &over);
    } else if (name == "ASCII85Decode" || name == "A85") {
      data = ASCII85DecodeBytes(data, limit, &over);
    } else if (name == "LZWDecode") {
      data = LZWDecodeBytes(data, ReadParms(parms[i]), limit, &over);
    }
    // A stage over the bound ends the whole chain with nothing, not with the output of the stages
    // decoded so far.
    if (over) {
      over_limit = true;
      return {};
    }
    // Every other filter (DCT, CCITT, JBIG2, JPX, Crypt, ASCIIHex, RunLength...) is left
    // as it is.
  }
  return data;
}

TPDFStream::TPDFStream(TPDFStructure& store, TPDFDictionary* dict)
    : TPDFObject(store, kKind), dict_(dict) {
  // Holding the dictionary keeps ReleaseObject from destroying it while this stream refers to it.
  Hold(dict_);
}

void TPDFStream::SetDictionary(TPDFDictionary* dict) {
  if (dict == nullptr || dict == dict_) {
    return;
  }
  TPDFDictionary* previous = dict_;
  dict_ = dict;
  // The new dictionary is held before the old one is unheld, and the store destroys the old one
  // only when nothing else holds it.
  Hold(dict_);
  Unhold(previous);
  Store().ReleaseObject(previous);
}

void TPDFStream::SetLength(std::size_t size) {
  const double count = static_cast<double>(size);
  TPDFObject* length = dict_->GetValue("Length", false);
  auto* number = length != nullptr ? length->As<TPDFNumeric>() : nullptr;
  if (number != nullptr && !number->Parsed()) {
    number->SetValue(count);
  } else {
    // A parsed number may stand elsewhere too, and anything else is replaced.
    dict_->SetValue("Length", Store().NewNumber(count));
  }
}

std::string& TPDFStream::MutableData() {
  // The first mutable access copies the viewed file bytes into data_, so edits never touch the
  // file text; later calls return the same string.
  if (!owned_) {
    data_.assign(view_);
    view_ = {};
    owned_ = true;
  }
  return data_;
}

void TPDFStream::SetRawData(std::string bytes) {
  data_ = std::move(bytes);
  view_ = {};
  owned_ = true;
  UpdateLength();
}

void TPDFStream::SetRawDataView(std::string_view bytes) {
  // Drops any owned buffer, since Data reads only view_ once owned_ is false.
  data_.clear();
  data_.shrink_to_fit();
  view_ = bytes;
  owned_ = false;
  UpdateLength();
}

void TPDFStream::SetData(std::string bytes) {
  SetRawData(std::move(bytes));
  // With Filter gone, Decoded returns the new bytes as they are; DecodeParms and DP stay in the
  // dictionary.
  dict_->DeleteKey("Filter");
}

void TPDFStream::Release() {
  // The dictionary goes with the stream; while the stream itself stays (held elsewhere),
  // its dictionary stays too.
  Store().ReleaseObject(this);
}

void TPDFStream::ShiftObjectNumbers(std::int32_t delta) { dict_->ShiftObjectNumbers(delta); }

bool TPDFStream::References(const TPDFObject* object) const { return dict_->References(object); }

bool TPDFStream::AppendText(std::string& out, int depth) const {
  if (!AppendTextBeforeData(out, depth)) {
    return false;
  }
  // The data goes out as stored, still encoded, between the dictionary text and endstream.
  out += Data();
  AppendTextAfterData(out);
  return true;
}

bool TPDFStream::AppendTextBeforeData(std::string& out, int depth) const {
  if (!dict_->AppendText(out, depth + 1)) {
    return false;
  }
  // Reserves room for the data plus the 7 bytes of "stream\n" and the 10 of "\nendstream", with
  // one byte to spare.
  out.reserve(out.size() + DataSize() + 18);
  out += "stream\n";
  return true;
}

}  // namespace kelvorn
