#include "engine/output_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/tarvel_wide_file_stream.h"
#include "base/text_encoding.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "pdf/pdf_value_walker.h"
#include "security/standard_security.h"

namespace kelvorn {
namespace {

// The loader turns an object whose text is damaged (a wrong header, no "obj") into null, so
// a null value passes only when the text really says "n g obj null".
bool WrittenAsNull(TPDFIndObj& record) {
  std::string scratch;
  std::string_view text = record.GetText(scratch);
  const std::size_t keyword = text.find("obj");
  if (keyword == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(keyword + 3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' ||
                           text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text.starts_with("null");
}

// Whether a null value is what the record's text says: "n g obj null" for an object of its
// own, "null" for a member of an object stream.
bool SpelledNull(TPDFIndObj& record) {
  if (!record.compressed) {
    return WrittenAsNull(record);
  }
  std::string scratch;
  std::string_view text = record.GetText(scratch);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' ||
                           text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text.starts_with("null");
}

// A password to check and how a message names it ("user", "owner"; empty: not named).
struct TVerifyPassword {
  std::string_view label;
  std::string_view password;
};

std::string WithPassword(std::string_view label, const std::string& problem) {
  return label.empty() ? problem : "with the " + std::string(label) + " password: " + problem;
}

// The encrypted strings and streams of one indirect object's value, each decrypted with
// the object's key. AESV2 data that is not an IV followed by whole blocks (at least one,
// for the padding) cannot be what the writer made. A signature's Contents is written in
// clear and not looked at.
bool ObjectDecrypts(TPDFDocument& document, TPDFIndObj& record, TPDFObject* value,
                    TPDFCryptMethod method) {
  const std::string key = document.ObjectKey(record.number, record.generation);
  const auto decrypts = [&](std::string_view data) {
    if (method == TPDFCryptMethod::AESV2 && (data.size() < 32 || data.size() % 16 != 0)) {
      return false;
    }
    return DecryptString(key, data, method).has_value();
  };
  TPDFValueWalker walker({.signatures = true});
  const TPDFWalkEnd end = walker.Walk(value, [&](const TPDFWalkItem& item) {
    if (item.signature_contents) {
      return TPDFWalkStep::kSkip;
    }
    if (const auto* string = item.value->As<TPDFString>()) {
      return decrypts(string->Value()) ? TPDFWalkStep::kEnter : TPDFWalkStep::kStop;
    }
    if (const auto* stream = item.value->As<TPDFStream>()) {
      return decrypts(stream->Data()) ? TPDFWalkStep::kEnter : TPDFWalkStep::kStop;
    }
    return TPDFWalkStep::kEnter;
  });
  return end == TPDFWalkEnd::kComplete;
}

// What may differ between an input object and its protected copy, on purpose.
struct TComparison {
  TPDFDocument* output = nullptr;
  std::string key;  // the output object's key; empty: its strings are not encrypted
  TPDFCryptMethod method = TPDFCryptMethod::RC4;
  bool information = false;  // the information dictionary: Creator and Producer are set
};

bool SkippedKey(std::string_view key, bool information, bool stream_dictionary) {
  // A stream's Length follows its encrypted data; the run sets Creator and Producer.
  return (stream_dictionary && key == "Length") ||
         (information && (key == "Creator" || key == "Producer"));
}

// Counts a dictionary's keys that take part in the comparison.
std::size_t ComparedKeys(const TPDFDictionary& dict, bool information, bool stream_dictionary) {
  std::size_t count = 0;
  for (const auto& pair : dict.Pairs()) {
    if (!SkippedKey(pair.first->Value(), information, stream_dictionary)) {
      ++count;
    }
  }
  return count;
}

// Whether the output's value (strings and streams decrypted) equals the input's: same kinds,
// same numbers, names, references and bytes, stream data as stored. Walks both values side
// by side, visiting each value of the input once.
bool SameValue(TPDFObject* input, TPDFObject* output, const TComparison& how) {
  const auto decrypted = [&](std::string_view data) -> std::optional<std::string> {
    if (how.key.empty()) {
      return std::string(data);
    }
    // As in ObjectDecrypts: AESV2 data the writer made is an IV and whole blocks.
    if (how.method == TPDFCryptMethod::AESV2 && (data.size() < 32 || data.size() % 16 != 0)) {
      return std::nullopt;
    }
    return DecryptString(how.key, data, how.method);
  };
  // The object's own dictionary (of its value, or of its stream) stands at depth 0: its
  // keys are the information dictionary's.
  const auto skipped = [&](const TPDFWalkItem& item) {
    return item.key != nullptr && SkippedKey(item.KeyText(), how.information && item.depth == 1,
                                             item.in_stream_dictionary);
  };
  const auto same = [&](const TPDFWalkItem& item) {
    TPDFObject* a = item.value;
    TPDFObject* b = item.other;
    if (b == nullptr || a->Kind() != b->Kind()) {
      return false;
    }
    switch (a->Kind()) {
      case TPDFKind::Null:
        return true;
      case TPDFKind::Boolean:
        return a->As<TPDFBoolean>()->Value() == b->As<TPDFBoolean>()->Value();
      case TPDFKind::Numeric:
        return a->As<TPDFNumeric>()->GetValue() == b->As<TPDFNumeric>()->GetValue();
      case TPDFKind::Name:
        return a->As<TPDFName>()->Value() == b->As<TPDFName>()->Value();
      case TPDFKind::IndRef: {
        const auto* x = a->As<TPDFIndRef>();
        const auto* y = b->As<TPDFIndRef>();
        return x->TargetNumber() == y->TargetNumber() &&
               x->TargetGeneration() == y->TargetGeneration();
      }
      case TPDFKind::String: {
        if (item.signature_contents) {
          // Written in clear: equal bytes, no decryption.
          return b->As<TPDFString>()->Value() == a->As<TPDFString>()->Value();
        }
        const std::optional<std::string> plain = decrypted(b->As<TPDFString>()->Value());
        return plain && *plain == a->As<TPDFString>()->Value();
      }
      case TPDFKind::Array:
        return a->As<TPDFArray>()->Count() == b->As<TPDFArray>()->Count();
      case TPDFKind::Dictionary: {
        const bool information = item.depth == 0 && how.information;
        return ComparedKeys(*a->As<TPDFDictionary>(), information, item.stream_dictionary) ==
               ComparedKeys(*b->As<TPDFDictionary>(), information, item.stream_dictionary);
      }
      case TPDFKind::Stream: {
        const std::optional<std::string> plain = decrypted(b->As<TPDFStream>()->Data());
        return plain && *plain == a->As<TPDFStream>()->Data();
      }
    }
    return false;
  };
  TPDFValueWalker walker({.signatures = true});
  if (output == nullptr) {
    return false;
  }
  const TPDFWalkEnd end = walker.WalkPair(input, output, [&](const TPDFWalkItem& item) {
    if (skipped(item)) {
      return TPDFWalkStep::kSkip;
    }
    return same(item) ? TPDFWalkStep::kEnter : TPDFWalkStep::kStop;
  });
  return input != nullptr && end == TPDFWalkEnd::kComplete;
}

// Every object in use in the input must be in the output with an equal value. Object and
// cross-reference streams are not objects of the output (their members are written as
// ordinary objects). One object of each document is compared at a time; decrypted bytes
// live only while their comparison runs.
std::string CompareWithInput(TPDFDocument& input, TPDFDocument& output, std::int32_t encrypt_number,
                             TPDFCryptMethod method, std::vector<std::int32_t>& compared) {
  std::int32_t information_number = -1;
  if (const TPDFObject* entry = input.Trailer()->GetValue("Info", false)) {
    if (const auto* ref = entry->As<TPDFIndRef>()) {
      information_number = ref->TargetNumber();
    }
  }
  if (input.RejectedEntryCount() > 0) {
    // An entry whose text is not its object's (a wrong offset) makes no object at all.
    const std::size_t more = input.RejectedEntryCount() - 1;
    return "object " + std::to_string(input.FirstRejectedNumber()) +
           (more > 0 ? " (and " + std::to_string(more) + " more)" : std::string()) +
           " of the input cannot be read and would be lost";
  }
  for (const auto& record : input.Objects()) {
    TPDFObject* value = record->LoadedValue();
    if (value == nullptr || (value->Kind() == TPDFKind::Null && !SpelledNull(*record))) {
      // The loader could not read it (a wrong offset, damaged text): the output would hold
      // null where the input has an object.
      return "object " + std::to_string(record->number) +
             " of the input cannot be read and would be lost";
    }
    if (const auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr) {
      const std::string_view type = stream->Dict()->GetType();
      if (type == "ObjStm" || type == "XRef") {
        continue;
      }
    }
    const std::string name = "object " + std::to_string(record->number);
    TPDFIndObj* copy = output.FindObject(record->number);
    if (copy == nullptr || copy->number == encrypt_number) {
      return name + " of the input is missing from the output";
    }
    TPDFObject* copied = copy->LoadedValue();
    if (value != nullptr && value->Kind() != TPDFKind::Null &&
        (copied == nullptr || copied->Kind() == TPDFKind::Null)) {
      return name + " of the input is null in the output";
    }
    TComparison how;
    how.output = &output;
    if (!copy->compressed) {
      how.key = output.ObjectKey(copy->number, copy->generation);
    }
    how.method = method;
    how.information = record->number == information_number;
    if (!SameValue(value, copied, how)) {
      return name + " differs from the input's";
    }
    compared.push_back(record->number);
  }
  std::sort(compared.begin(), compared.end());
  return {};
}

// Opens a protected file as a reader does. The document is loaded without a password, so
// nothing is decrypted in place; each password must then be accepted and give the same
// file key (the owner password leads to the user password's key, ISO 32000-1, 7.6.3.4), and
// with that key every object must parse and its strings and streams decrypt. One pass over
// the objects serves every password, and decrypted bytes are dropped as soon as they are
// made, so verification costs about one read of the file.
std::string VerifyProtected(std::string bytes, const std::vector<TVerifyPassword>& passwords,
                            int expected_pages, std::string input_bytes = {},
                            TOwnerCheckMemo* memo = nullptr) {
  try {
    TPDFDocument document;
    document.allow_repair = false;  // our own output must be right as it stands
    if (!document.LoadFromBytes(std::move(bytes))) {
      return "the output does not open";
    }
    if (document.EncryptionStatus() != 1) {
      return "the output is not protected in a form this program reads";
    }
    std::string file_key;
    for (const TVerifyPassword& entry : passwords) {
      if (&entry != &passwords.front()) {
        // A reader takes a further password (the owner's) to the user password hidden in O
        // and goes on with that; when it is exactly the first password, padded, the reader
        // reaches the key just checked. This costs one recovery instead of two full checks.
        const TPDFEncryption& encryption = document.Encryption();
        TPDFSecurityParams params = encryption.profile->SecurityParams();
        params.owner_entry = encryption.o_value;
        params.user_entry = encryption.u_value;
        params.permissions = encryption.p_value;
        std::string memo_key = params.owner_entry;
        memo_key += '\0' + std::to_string(params.revision) + '\0' +
                    std::to_string(params.key_length_bytes) + '\0' + PadPassword(entry.password) +
                    '\0' + PadPassword(passwords.front().password);
        if (memo != nullptr && memo->Known(memo_key)) {
          continue;
        }
        const std::optional<std::string> recovered = RecoverUserPassword(entry.password, params);
        if (!recovered || *recovered != PadPassword(passwords.front().password)) {
          return WithPassword(entry.label, "the password is not accepted by the output");
        }
        if (memo != nullptr) {
          memo->Remember(memo_key);
        }
        continue;
      }
      document.SetPassword(entry.password);
      if (document.AcceptedPassword().empty()) {
        return WithPassword(entry.label, "the password is not accepted by the output");
      }
      const std::string key = document.ObjectKey(0, 0);
      if (!file_key.empty() && key != file_key) {
        return WithPassword(entry.label, "the password gives another key");
      }
      file_key = key;
    }
    const TPDFCryptMethod method = document.Encryption().profile->Method();
    std::int32_t encrypt_number = -1;
    if (const TPDFObject* entry = document.Trailer()->GetValue("Encrypt", false)) {
      if (const auto* ref = entry->As<TPDFIndRef>()) {
        encrypt_number = ref->TargetNumber();
      }
    }
    // Every entry of our own table must lead to its object.
    if (document.RejectedEntryCount() > 0) {
      return "object " + std::to_string(document.FirstRejectedNumber()) + " does not parse";
    }
    // Objects compared with the input were decrypted there; the others (the Encrypt
    // dictionary, what the run added) are decrypted on their own below.
    std::vector<std::int32_t> compared;
    if (!input_bytes.empty()) {
      TPDFDocument input;
      if (!input.LoadFromBytes(std::move(input_bytes))) {
        return "the input changed while it was protected";
      }
      std::string difference = CompareWithInput(input, document, encrypt_number, method, compared);
      if (!difference.empty()) {
        return difference;
      }
    }
    for (const auto& record : document.Objects()) {
      TPDFObject* value = record->LoadedValue();
      if (value == nullptr || (value->Kind() == TPDFKind::Null && !WrittenAsNull(*record))) {
        return "object " + std::to_string(record->number) + " does not parse";
      }
      // The Encrypt dictionary is never encrypted; objects inside object streams were
      // decrypted with their stream.
      if (record->number == encrypt_number || record->compressed ||
          std::binary_search(compared.begin(), compared.end(), record->number)) {
        continue;
      }
      if (!ObjectDecrypts(document, *record, value, method)) {
        return "object " + std::to_string(record->number) + " does not decrypt";
      }
    }
    if (document.PageTree().PageCount() != expected_pages) {
      return "the output's page count differs from the input's";
    }
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}
}  // namespace

std::string VerifyProtectedFile(std::string_view path_utf8, const TProtectOptions& options,
                                int expected_pages) {
  std::string bytes;
  try {
    TTarvelWideFileStream file(DecodeUtf8OrUtf16(path_utf8), TTarvelWideFileStream::kLoadMode);
    const std::int64_t size = file.Size();
    if (size < 0) {
      return "the output cannot be read";
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
      return "the output cannot be read";
    }
  } catch (const std::exception&) {
    return "the output cannot be read";
  }
  std::vector<TVerifyPassword> passwords = {{"user", options.user_password}};
  if (!options.owner_password.empty()) {
    passwords.push_back({"owner", options.owner_password});
  }
  return VerifyProtected(std::move(bytes), passwords, expected_pages);
}

std::string VerifyAgainstInput(std::string output_bytes, std::string input_bytes,
                               const TProtectOptions& options, int expected_pages) {
  std::vector<TVerifyPassword> passwords = {{"user", options.user_password}};
  if (!options.owner_password.empty()) {
    passwords.push_back({"owner", options.owner_password});
  }
  if (input_bytes.empty()) {
    return "the input is empty";
  }
  return VerifyProtected(std::move(output_bytes), passwords, expected_pages, std::move(input_bytes),
                         options.owner_checks.get());
}

std::string VerifyProtectedBytes(const std::string& bytes, std::string_view password,
                                 int expected_pages) {
  return VerifyProtected(bytes, {{"", password}}, expected_pages);
}

}  // namespace kelvorn
