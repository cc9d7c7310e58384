#include "engine/protect_job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "base/byte_string.h"
#include "base/pdf_doc_encoding.h"
#include "base/tarvel_wide_file_stream.h"
#include "base/text_encoding.h"
#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "security/standard_security.h"

namespace kelvorn {
namespace {

constexpr std::string_view kAlreadyProtected = "the file is already protected";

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
// for the padding) cannot be what the writer made. Walks with an explicit stack; nested
// values are bounded by the parser's depth limit.
bool ObjectDecrypts(TPDFDocument& document, TPDFIndObj& record, TPDFObject* value,
                    TPDFCryptMethod method) {
  const std::string key = document.ObjectKey(record.number, record.generation);
  const auto decrypts = [&](std::string_view data) {
    if (method == TPDFCryptMethod::AESV2 && (data.size() < 32 || data.size() % 16 != 0)) {
      return false;
    }
    return DecryptString(key, data, method).has_value();
  };
  std::vector<TPDFObject*> pending = {value};
  while (!pending.empty()) {
    TPDFObject* next = pending.back();
    pending.pop_back();
    if (const auto* string = next->As<TPDFString>()) {
      if (!decrypts(string->Value())) {
        return false;
      }
    } else if (const auto* array = next->As<TPDFArray>()) {
      pending.insert(pending.end(), array->Elements().begin(), array->Elements().end());
    } else if (const auto* dict = next->As<TPDFDictionary>()) {
      const bool signature = IsSignatureDictionary(*dict);
      for (const auto& pair : dict->Pairs()) {
        if (signature && pair.first->Value() == "Contents" &&
            pair.second->Kind() == TPDFKind::String) {
          continue;  // a signature's Contents is written in clear
        }
        pending.push_back(pair.second);
      }
    } else if (auto* stream = next->As<TPDFStream>()) {
      if (!decrypts(stream->Data())) {
        return false;
      }
      if (stream->Dict() != nullptr) {
        pending.push_back(stream->Dict());
      }
    }
  }
  return true;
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
    count += SkippedKey(pair.first->Value(), information, stream_dictionary) ? 0 : 1;
  }
  return count;
}

// Whether the output's value (strings and streams decrypted) equals the input's: same kinds,
// same numbers, names, references and bytes, stream data as stored. Walks both values with
// one explicit stack; nested values are bounded by the parser's depth limit, and the walk
// visits each node of the input's value once.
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
  struct TPending {
    TPDFObject* input;
    TPDFObject* output;
    bool top;  // the object's own value (the information dictionary's keys)
    bool stream_dictionary;
  };
  std::vector<TPending> pending = {{input, output, true, false}};
  while (!pending.empty()) {
    const TPending next = pending.back();
    pending.pop_back();
    TPDFObject* a = next.input;
    TPDFObject* b = next.output;
    if (a == nullptr || b == nullptr || a->Kind() != b->Kind()) {
      return false;
    }
    switch (a->Kind()) {
      case TPDFKind::Null:
        break;
      case TPDFKind::Boolean:
        if (a->As<TPDFBoolean>()->Value() != b->As<TPDFBoolean>()->Value()) {
          return false;
        }
        break;
      case TPDFKind::Numeric:
        if (a->As<TPDFNumeric>()->GetValue() != b->As<TPDFNumeric>()->GetValue()) {
          return false;
        }
        break;
      case TPDFKind::Name:
        if (a->As<TPDFName>()->Value() != b->As<TPDFName>()->Value()) {
          return false;
        }
        break;
      case TPDFKind::IndRef: {
        const auto* x = a->As<TPDFIndRef>();
        const auto* y = b->As<TPDFIndRef>();
        if (x->TargetNumber() != y->TargetNumber() ||
            x->TargetGeneration() != y->TargetGeneration()) {
          return false;
        }
        break;
      }
      case TPDFKind::String: {
        const std::optional<std::string> plain = decrypted(b->As<TPDFString>()->Value());
        if (!plain || *plain != a->As<TPDFString>()->Value()) {
          return false;
        }
        break;
      }
      case TPDFKind::Array: {
        const auto& x = a->As<TPDFArray>()->Elements();
        const auto& y = b->As<TPDFArray>()->Elements();
        if (x.size() != y.size()) {
          return false;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
          pending.push_back({x[i], y[i], false, false});
        }
        break;
      }
      case TPDFKind::Dictionary: {
        const auto* x = a->As<TPDFDictionary>();
        const auto* y = b->As<TPDFDictionary>();
        const bool information = next.top && how.information;
        if (ComparedKeys(*x, information, next.stream_dictionary) !=
            ComparedKeys(*y, information, next.stream_dictionary)) {
          return false;
        }
        const bool signature = IsSignatureDictionary(*x);
        for (const auto& pair : x->Pairs()) {
          const std::string_view key = pair.first->Value();
          if (SkippedKey(key, information, next.stream_dictionary)) {
            continue;
          }
          TPDFObject* other = y->GetValue(key);
          if (other == nullptr) {
            return false;
          }
          if (signature && key == "Contents" && pair.second->Kind() == TPDFKind::String) {
            // Written in clear: equal bytes, no decryption.
            if (other->Kind() != TPDFKind::String ||
                other->As<TPDFString>()->Value() != pair.second->As<TPDFString>()->Value()) {
              return false;
            }
            continue;
          }
          pending.push_back({pair.second, other, false, false});
        }
        break;
      }
      case TPDFKind::Stream: {
        auto* x = a->As<TPDFStream>();
        auto* y = b->As<TPDFStream>();
        const std::optional<std::string> plain = decrypted(y->Data());
        if (!plain || *plain != x->Data()) {
          return false;
        }
        pending.push_back({x->Dict(), y->Dict(), next.top, true});
        break;
      }
      default:
        return false;
    }
  }
  return true;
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
      const std::string difference =
          CompareWithInput(input, document, encrypt_number, method, compared);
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

bool TOwnerCheckMemo::Known(const std::string& key) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void TOwnerCheckMemo::Remember(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (keys_.size() < kMaxEntries && std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
    keys_.push_back(key);
  }
}

bool PasswordToBytes(std::u16string_view password, std::string& bytes) {
  bytes.clear();
  for (const char16_t unit : password) {
    const int byte = PdfDocByteOf(unit);
    if (byte < 0) {
      bytes.clear();
      return false;
    }
    bytes += static_cast<char>(byte);
  }
  return true;
}

std::string LoadedBytesRefusal(int load_result, bool locked, std::string_view limit) {
  if (!limit.empty()) {
    return std::string(limit);
  }
  if (locked) {
    return std::string(kAlreadyProtected);
  }
  return load_result == 2 ? "the file has no usable page tree"
                          : "the file is not a PDF file this program can read";
}

std::string LoadRefusal(int load_result, std::string_view path_utf8, bool locked,
                        std::string_view limit) {
  if (load_result == 0 && limit.empty() && !locked &&
      !FileExistsWide(DecodeUtf8OrUtf16(path_utf8))) {
    return "the file does not exist";
  }
  return LoadedBytesRefusal(load_result, locked, limit);
}

std::string ReadRefusal(const TFileRead& read) {
  if (read.error == ENOENT) {
    return "the file does not exist";
  }
  return "the file cannot be read: " + read.Text();
}

std::string FolderSyncWarning(int error) {
  return "the output is in place, but its folder could not be synced (" +
         std::string(std::strerror(error)) + "): a system crash soon could lose its new name";
}

std::string_view CheckPasswords(const TPasswordEntry& user, const TPasswordEntry& owner,
                                TProtectOptions& options) {
  options.user_password.clear();
  options.owner_password.clear();
  if (!user.enabled && !owner.enabled) {
    return kMessageNoPassword;
  }
  const std::u16string user_text =
      user.enabled ? std::u16string(TrimText(user.text)) : std::u16string();
  const std::u16string owner_text =
      owner.enabled ? std::u16string(TrimText(owner.text)) : std::u16string();
  if (user.enabled && user_text.empty()) {
    return kMessageNoUserPassword;
  }
  if (owner.enabled && owner_text.empty()) {
    return kMessageNoOwnerPassword;
  }
  if (user.enabled && owner.enabled && user_text == owner_text) {
    return kMessageSamePasswords;
  }
  std::string user_bytes;
  std::string owner_bytes;
  if (!PasswordToBytes(user_text, user_bytes)) {
    return kMessageUserPasswordChars;
  }
  if (!PasswordToBytes(owner_text, owner_bytes)) {
    return kMessageOwnerPasswordChars;
  }
  options.user_password = std::move(user_bytes);
  options.owner_password = std::move(owner_bytes);
  return {};
}

std::int32_t PermissionWordFor(const TPermissionChoice& choice) {
  const auto flag = [](bool on) { return on ? 1 : 0; };
  return TTarvel::EncodePermissions(flag(choice.print), flag(choice.copy), flag(choice.change),
                                    flag(choice.annotate), flag(choice.fill_forms),
                                    flag(choice.accessibility), flag(choice.assemble),
                                    flag(choice.print && choice.print_high));
}

std::u16string FileNameOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string OutputPathFor(std::u16string_view output_folder, std::u16string_view input_path,
                             TOutputNaming naming, std::u16string_view suffix) {
  const std::u16string name = FileNameOf(input_path);
  std::u16string out(output_folder);
  out += u'/';
  if (naming == TOutputNaming::kKeepOriginal) {
    return out + name;
  }
  const std::size_t dot = name.rfind(u'.');
  out += dot == std::u16string::npos ? name : name.substr(0, dot);
  out += TrimText(suffix);
  out += u".pdf";
  return out;
}

std::string OutputPathFor(std::string_view output_folder, std::string_view input_path,
                          TOutputNaming naming, std::string_view suffix) {
  const std::size_t slash = input_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? input_path : input_path.substr(slash + 1);
  std::string out(output_folder);
  out += '/';
  if (naming == TOutputNaming::kKeepOriginal) {
    return out.append(name);
  }
  const std::size_t dot = name.rfind('.');
  out.append(dot == std::string_view::npos ? name : name.substr(0, dot));
  out.append(TrimBytes(suffix));
  out += ".pdf";
  return out;
}

namespace {

// Reads the input at its file-system path (bytes) and loads it into a fresh facade.
// Empty when it loaded and is not protected, else why the file is refused.
// Inputs up to this size are kept for verification (a copy costs less than reading them
// again); larger ones are read again, so that two copies never sit in memory.
constexpr std::size_t kKeptInputBytes = std::size_t{16} << 20;

std::string LoadInput(TTarvel& facade, std::string_view path, std::uint32_t* mode,
                      std::string* kept = nullptr) {
  std::string bytes;
  const TFileRead read = ReadRegularFile(path, bytes);
  if (!read.ok()) {
    return ReadRefusal(read);
  }
  if (kept != nullptr && bytes.size() <= kKeptInputBytes) {
    *kept = bytes;
  }
  if (mode != nullptr) {
    *mode = read.mode;
  }
  const int loaded = facade.LoadFromBytes(std::move(bytes), path);
  if (loaded != 1) {
    return LoadedBytesRefusal(loaded, facade.LastLoadLocked(), facade.LastLoadLimit());
  }
  if (facade.EncryptionStatus() != 0) {
    return std::string(kAlreadyProtected);
  }
  return {};
}

std::string OutputFailure(std::string_view output, const std::string& what) {
  return "the output '" + std::string(output) + "' could not be written: " + what;
}

}  // namespace

TAdmission AdmitFile(std::string_view path_utf8) {
  TAdmission admission;
  try {
    TTarvel facade;
    admission.reason = LoadInput(facade, path_utf8, nullptr);
    if (!admission.reason.empty()) {
      return admission;
    }
    admission.page_count = facade.PageCount();
    admission.admitted = true;
  } catch (const std::bad_alloc&) {
    admission.reason = "out of memory while reading the file";
  } catch (const std::exception& error) {
    admission.reason = error.what();
  }
  return admission;
}

TProtectOutcome StageProtectedFile(std::string_view input, std::string_view output,
                                   const TProtectOptions& options, const TOutputPolicy& policy,
                                   TTarvelSafeFile& staged) {
  TProtectOutcome outcome;
  staged.Abandon();
  const char* stage = "while reading the file";
  try {
    std::string bytes;
    std::string input_bytes;  // the input as read, when it is small enough to keep
    std::uint32_t input_mode = 0644;
    {
      TTarvel facade;
      outcome.reason = LoadInput(facade, input, &input_mode, &input_bytes);
      if (!outcome.reason.empty()) {
        return outcome;
      }
      outcome.page_count = facade.PageCount();
      facade.SetInformation(5, kCreatorText);
      facade.SetInformation(6, kProducerText);
      stage = "while protecting the file";
      if (facade.Encrypt(options.owner_password, options.user_password, options.strength,
                         options.permission_word) != 1) {
        outcome.reason = "protection failed (code " + std::to_string(facade.LastErrorCode()) + ")";
        return outcome;
      }
      stage = "while writing the output";
      bytes = facade.SaveToBytes();
      if (bytes.empty()) {
        const std::string& limit = facade.Document().LimitReason();
        outcome.reason =
            !limit.empty() ? limit : OutputFailure(output, "the document could not be written");
        return outcome;
      }
      // Objects found away from their entries are only met while saving: asked after it.
      outcome.repaired = facade.Document().Repaired();
      outcome.signatures_broken = facade.Document().Signed();
    }
    if (!staged.Open(output, static_cast<mode_t>(input_mode), policy.replace) ||
        !staged.Write(bytes)) {
      outcome.error = staged.Error();
      outcome.reason = OutputFailure(output, staged.ErrorText());
      staged.Abandon();
      return outcome;
    }
    if (policy.verify) {
      stage = "while verifying the output";
      if (policy.before_verify) {
        policy.before_verify(staged.TemporaryPath());
        const TFileRead reread = ReadRegularFile(staged.TemporaryPath(), bytes);
        if (!reread.ok()) {
          bytes.clear();
        }
      }
      // The input as it was read (or read again): the output must hold every one of its
      // objects.
      TFileRead read;
      if (input_bytes.empty()) {
        read = ReadRegularFile(input, input_bytes);
      }
      if (!read.ok() || input_bytes.empty()) {
        staged.Abandon();
        outcome.reason =
            "verification failed (the input cannot be read again: " + read.Text() + ")";
        return outcome;
      }
      const std::string problem =
          VerifyAgainstInput(std::move(bytes), std::move(input_bytes), options, outcome.page_count);
      if (!problem.empty()) {
        staged.Abandon();
        outcome.reason = "verification failed (" + problem + ")";
        return outcome;
      }
    }
    outcome.succeeded = true;
  } catch (const std::bad_alloc&) {
    staged.Abandon();
    outcome.reason = std::string("out of memory ") + stage;
  } catch (const std::exception& error) {
    staged.Abandon();
    outcome.reason = error.what();
  }
  return outcome;
}

TProtectOutcome ProtectFile(std::string_view input, std::string_view output,
                            const TProtectOptions& options, const TOutputPolicy& policy) {
  TTarvelSafeFile staged;
  TProtectOutcome outcome = StageProtectedFile(input, output, options, policy, staged);
  if (outcome.succeeded && !staged.Commit(true)) {
    outcome.succeeded = false;
    outcome.error = staged.Error();
    outcome.reason = OutputFailure(output, staged.ErrorText());
  }
  outcome.folder_sync_error = outcome.succeeded ? staged.FolderSyncError() : 0;
  return outcome;
}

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
