#include "pdf/pdf_ind_obj.h"

#include "base/number_text.h"
#include "pdf/pdf_document.h"

namespace kelvorn {
namespace {

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// NUL, TAB, LF, FF, CR and SPACE.
bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Takes the leading number of text (after any bytes that are not digits or points, one
// byte always kept, and never the last byte) and removes it from text.
std::int32_t TakeNumber(std::string_view& text) {
  std::size_t i = 0;
  while (i + 1 < text.size() && !IsNumberByte(text[i])) {
    ++i;
  }
  std::size_t j = i;
  while (j + 1 < text.size() && IsNumberByte(text[j])) {
    ++j;
  }
  const std::int32_t value = TextToIntDef(text.substr(i, j - i), 0);
  text.remove_prefix(j);
  return value;
}

// True when text starts (after the bytes TakeNumber skips) with the header "number
// generation obj" of the object.
bool HeaderMatches(std::string_view text, std::int32_t number, std::int32_t generation) {
  if (TakeNumber(text) != number || TakeNumber(text) != generation) {
    return false;
  }
  std::size_t i = 0;
  while (i < text.size() && IsWhite(text[i])) {
    ++i;
  }
  text.remove_prefix(i);
  return text.starts_with("obj") && (text.size() == 3 || IsWhite(text[3]) || text[3] == '<' ||
                                     text[3] == '[' || text[3] == '/' || text[3] == '(');
}

// Where the data of a stream object lie in its body: start and length behind the keyword
// "stream" that follows the dictionary (which ends at after_dictionary). Length is taken
// from the dictionary (a reference resolved through the object list) when it ends at
// "endstream", else the bytes up to the keyword are the data (length_repaired). False when
// no stream data can be delimited.
bool FindStreamData(std::string_view body, std::size_t after_dictionary, TPDFDictionary& dict,
                    std::size_t& start, std::size_t& length, bool& length_repaired) {
  length_repaired = false;
  std::size_t p = after_dictionary;
  if (p > body.size() || body.size() - p < 13) {
    return false;
  }
  // "stream" must follow the dictionary across white space only. Searching further would
  // take the stream of another object whose text lies behind this one (an object replaced
  // by an incremental update, say) and turn this dictionary into a stream.
  while (p < body.size() && IsWhite(body[p])) {
    ++p;
  }
  if (body.substr(p, 6) != "stream") {
    return false;
  }
  p += 6;
  while (p < body.size() && (body[p] == 0 || body[p] == 9 || body[p] == 12 || body[p] == 32)) {
    ++p;
  }
  if (p < body.size() && body[p] == '\r') {
    ++p;
    if (p < body.size() && body[p] == '\n') {
      ++p;
    }
  } else if (p < body.size() && body[p] == '\n') {
    ++p;
  } else {
    return false;
  }
  start = p;
  // Length, a reference resolved through the object list.
  const TPDFObject* length_value = dict.GetValue("Length", true);
  const auto* number = length_value != nullptr ? length_value->As<TPDFNumeric>() : nullptr;
  if (number != nullptr) {
    const std::int64_t n = number->AsInteger();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= body.size() - p) {
      std::size_t e = p + static_cast<std::size_t>(n);
      if (e < body.size() && (body[e] == 0 || body[e] == 9 || body[e] == 12 || body[e] == 32)) {
        ++e;
      }
      if (e < body.size() && body[e] == '\r') {
        ++e;
      }
      if (e < body.size() && body[e] == '\n') {
        ++e;
      }
      const std::size_t end_keyword = body.find("endstream", e);
      if (end_keyword != std::string_view::npos) {
        // A Length that is too short is extended up to the keyword.
        length = static_cast<std::size_t>(n) + (end_keyword - e);
        return true;
      }
    }
  }
  // Length missing, not a number, or running past "endstream": the data are what lies
  // between "stream" and the first "endstream", less the one end-of-line in front of it.
  // Reading them as a dictionary alone would silently drop the stream's content.
  const std::size_t end_keyword = body.find("endstream", p);
  if (end_keyword == std::string_view::npos) {
    return false;
  }
  std::size_t n = end_keyword - p;
  if (n >= 2 && body[end_keyword - 2] == '\r' && body[end_keyword - 1] == '\n') {
    n -= 2;
  } else if (n >= 1 && (body[end_keyword - 1] == '\n' || body[end_keyword - 1] == '\r')) {
    n -= 1;
  }
  length = n;
  length_repaired = true;
  return true;
}

}  // namespace

TPDFObject* TPDFIndObj::LoadedValue() {
  if (!loaded) {
    Load();
  }
  return value;
}

void TPDFIndObj::Load() {
  TPDFDocument& doc = *document_;
  loaded = true;
  std::string scratch;
  std::string_view t = GetText(scratch);
  if (!compressed && !HeaderMatches(t, number, generation) && doc.table_.Relocate(*this)) {
    t = GetText(scratch);  // the object was found elsewhere than its entry said
  }
  TPDFStructure& store = doc.store_;
  if (value != nullptr) {
    TPDFObject* old = value;
    value = nullptr;
    doc.security_.Forget(old);
    old->Release();
  }
  if (compressed) {
    plain = true;  // object stream data was decrypted as a whole
  }
  const std::int32_t read_number = TakeNumber(t);
  const std::int32_t read_generation = TakeNumber(t);
  TPDFObject* result = nullptr;
  if (read_number == number && read_generation == generation) {
    std::size_t i = 0;
    while (i + 1 < t.size() && IsWhite(t[i])) {
      ++i;
    }
    t.remove_prefix(i);
    std::string_view keyword;
    if (t.starts_with("obj<<") || t.starts_with("obj[") || t.starts_with("obj/")) {
      keyword = t.substr(0, 3);
    } else {
      std::size_t k = 0;
      while (k < t.size() && !IsWhite(t[k])) {
        ++k;
      }
      keyword = k < t.size() ? t.substr(0, k) : std::string_view();
    }
    if (keyword == "obj") {
      std::size_t body_start = 3;
      while (body_start < t.size() && IsWhite(t[body_start])) {
        ++body_start;
      }
      const std::string_view body = t.substr(body_start);
      std::size_t consumed = 0;
      result = store.ParseObject(body, consumed);
      std::size_t start = 0;
      std::size_t length = 0;
      bool repaired = false;
      auto* dict = result->As<TPDFDictionary>();
      if (dict != nullptr && body.find("stream") != std::string_view::npos &&
          FindStreamData(body, consumed, *dict, start, length, repaired)) {
        TPDFStream* stream = store.NewStream("");
        stream->SetDictionary(dict);
        const std::string_view data = body.substr(start, length);
        if (compressed) {
          stream->SetRawData(std::string(data));  // scratch text does not outlive this call
        } else {
          stream->SetRawDataView(data);
        }
        result = stream;
      }
    }
  }
  if (result == nullptr) {
    result = store.NewNull();
  }
  // The parser shares its names and numbers between the places that hold them; an indirect
  // object's value carries its own number, so it gets a value of its own.
  if (const auto* name = result->As<TPDFName>(); name != nullptr && name->Parsed()) {
    result = store.NewName(name->Value());
  } else if (const auto* numeric = result->As<TPDFNumeric>();
             numeric != nullptr && numeric->Parsed()) {
    result = store.NewNumber(numeric->GetValue());
  }
  result->SetIndirect(read_number, read_generation);
  value = result;
}

void TPDFIndObj::DecryptOnDemand() { document_->security_.DecryptOnDemand(*this); }

void TPDFIndObj::EncryptForWriting() { document_->security_.EncryptForWriting(*this); }

bool TPDFIndObj::TextHasHeader() {
  std::string scratch;
  return compressed || HeaderMatches(GetText(scratch), number, generation);
}

std::string_view TPDFIndObj::GetText(std::string& scratch) {
  TPDFDocument& doc = *document_;
  if (!compressed) {
    if (text_offset <= 0 || text_offset >= static_cast<std::int64_t>(doc.file_text_.size())) {
      return {};
    }
    return std::string_view(doc.file_text_)
        .substr(static_cast<std::size_t>(text_offset), static_cast<std::size_t>(text_length));
  }
  scratch = IntToText(number) + " " + IntToText(generation);
  const std::size_t header_size = scratch.size();
  scratch += " obj\rnull\rendobj";
  TPDFIndObj* holder = doc.FindObject(object_stream_number);
  if (doc.load_depth_ >= TPDFDocument::kMaxLoadDepth) {
    return scratch;
  }
  // From here on, a member that no object stream lists where its entry says is no object:
  // the entry points at nothing, as an in-use entry without its header does.
  missing = true;
  if (holder == nullptr || holder == this) {
    return scratch;
  }
  TPDFObjectStream* objstm = doc.object_streams_.Of(*holder);
  if (objstm == nullptr || !objstm->HeaderUsable()) {
    return scratch;
  }
  const std::int64_t member_index = objstm->MemberOf(number, index);
  if (member_index < 0) {
    return scratch;
  }
  const TPDFObjectStream::Member& member =
      objstm->Members()[static_cast<std::size_t>(member_index)];
  if (!(member.number == number)) {
    return scratch;
  }
  missing = false;
  scratch.resize(header_size);
  scratch += " obj\r";
  // A member out of order, or outside the data, is nothing but its header.
  if (member.begin >= 0 && !objstm->Released()) {
    scratch.append(objstm->Data(), static_cast<std::size_t>(member.begin),
                   static_cast<std::size_t>(member.end - member.begin));
  }
  if (!objstm->loading_members && !objstm->Released()) {
    doc.object_streams_.LoadMembers(*objstm, object_stream_number);
  }
  return scratch;
}

std::string TPDFIndObj::Serialize() {
  std::string text = IntToText(number) + " " + IntToText(generation) + " obj\n";
  const TPDFSecurityState& security = document_->security_;
  const auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr;
  if (stream != nullptr && security.EncryptsOnWrite(*stream)) {
    // Stream data waiting for its encryption is encrypted straight into the text, from the
    // file's bytes, framed as TPDFStream::AppendText frames it; the document set Length to
    // the bytes written before the save began.
    if (stream->AppendTextBeforeData(text, 0)) {
      text.reserve(text.size() + security.WrittenDataSize(*stream) + 10);
      security.AppendWrittenData(*stream, text);
      TPDFStream::AppendTextAfterData(text);
    } else {
      text += "null";
    }
  } else if (value != nullptr && !value->AppendText(text, 0)) {
    text += "null";
  }
  if (text.back() != '\n') {
    text += '\n';
  }
  text += "endobj\n";
  return text;
}

bool TPDFIndObj::OpensObjectAt(std::string_view file, std::int64_t offset, std::int32_t number,
                               std::int32_t generation) {
  if (offset <= 0 || offset >= static_cast<std::int64_t>(file.size())) {
    return false;
  }
  std::string_view t = file.substr(static_cast<std::size_t>(offset), kHeaderWindow);
  if (TakeNumber(t) != number || TakeNumber(t) != generation) {
    return false;
  }
  std::size_t i = 0;
  while (i < t.size() && IsWhite(t[i])) {
    ++i;
  }
  return t.substr(i).starts_with("obj");
}

}  // namespace kelvorn
