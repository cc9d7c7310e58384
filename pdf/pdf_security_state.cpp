// TPDFSecurityState: the Standard security handler of a document (ISO 32000-1, 7.6.3) and
// the application of its keys to the document's objects (7.6.2).
#include "pdf/pdf_security_state.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_structure.h"
#include "pdf/pdf_value_walker.h"
#include "security/tarvel_random_source.h"

namespace kelvorn {
namespace {

std::string StringValue(const TPDFDictionary& dict, std::string_view key) {
  const TPDFObject* value = dict.GetValue(key, true);
  const auto* text = value != nullptr ? value->As<TPDFString>() : nullptr;
  return text != nullptr ? text->Value() : std::string();
}

// The permission word. Some writers store the 32 bits unsigned (4294967292 for -4); the
// key derivation uses the same 32 bits either way, so such a value is taken as the signed
// word it stands for. Values outside both ranges are clamped as any integer is.
std::int32_t PermissionValue(const TPDFDictionary& dict) {
  const TPDFObject* value = dict.GetValue("P", true);
  const auto* number = value != nullptr ? value->As<TPDFNumeric>() : nullptr;
  if (number == nullptr) {
    return 0;
  }
  const double p = std::nearbyint(number->GetValue());
  if (p >= 2147483648.0 && p <= 4294967295.0) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p));
  }
  return number->AsInteger();
}

// A file identifier both readers and we can use: an array of exactly two strings, neither
// of them longer than any real identifier needs (a hostile one could be megabytes).
constexpr std::size_t kMaxIdentifierBytes = 255;
bool IsUsableIdentifier(const TPDFObject* value) {
  const auto* array = value != nullptr ? value->As<TPDFArray>() : nullptr;
  if (array == nullptr || array->Count() != 2) {
    return false;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const TPDFObject* element = array->Get(i);
    const auto* text = element != nullptr ? element->As<TPDFString>() : nullptr;
    if (text == nullptr || text->Value().size() > kMaxIdentifierBytes) {
      return false;
    }
  }
  return true;
}

// PDF reads a null value and a reference to a missing object alike as null (ISO 32000-1,
// 7.3.9): an Encrypt entry of either kind means the file is not protected.
bool IsNullEntry(TPDFDictionary& trailer, std::string_view key) {
  const TPDFObject* direct = trailer.GetValue(key, false);
  if (direct == nullptr || direct->Kind() == TPDFKind::Null) {
    return true;
  }
  const TPDFObject* resolved = trailer.GetValue(key, true);
  return resolved == nullptr || resolved->Kind() == TPDFKind::Null;
}

// The first string of an identifier; a missing or non-string first element counts as empty.
std::string FirstString(const TPDFArray& ids) {
  const TPDFObject* first = ids.GetResolved(0);
  const auto* first_string = first != nullptr ? first->As<TPDFString>() : nullptr;
  return first_string != nullptr ? first_string->Value() : std::string();
}

std::string NameValue(const TPDFDictionary& dict, std::string_view key) {
  const TPDFObject* value = dict.GetValue(key, true);
  const auto* name = value != nullptr ? value->As<TPDFName>() : nullptr;
  return name != nullptr ? name->Value() : std::string();
}

}  // namespace

void TPDFSecurityState::Reset() {
  encryption_.encryption_read = false;
  accepted_password_.clear();
  signed_ = false;
  pending_streams_.clear();
}

// ---------------------------------------------------------------------------------------
// Status and the Encrypt dictionary

int TPDFSecurityState::EncryptionStatus() {
  if (!encryption_.encryption_read) {
    ReadEncryption();
  }
  if (!encryption_.encrypted) {
    return 0;
  }
  return encryption_.profile ? 1 : 2;
}

void TPDFSecurityState::ReadEncryption() {
  TPDFEncryption& e = encryption_;
  e.profile.reset();
  e.p_value = 0;
  e.o_value.clear();
  e.u_value.clear();
  e.encryption_read = true;
  e.encrypted = false;
  TPDFDictionary* trailer = document_.Trailer();
  if (trailer == nullptr) {
    return;
  }
  if (IsNullEntry(*trailer, "Encrypt")) {
    // Nothing would ever write it back: drop it so the output carries no stale entry.
    trailer->RemoveKey("Encrypt");
    return;
  }
  e.encrypted = true;
  TPDFObject* value = trailer->GetValue("Encrypt", true);
  const auto* dict = value != nullptr ? value->As<TPDFDictionary>() : nullptr;
  if (dict == nullptr) {
    return;
  }
  TPDFEncryptEntries entries;
  entries.filter = NameValue(*dict, "Filter");
  entries.version = dict->GetInteger("V", 0);
  entries.revision = dict->GetInteger("R", 0);
  entries.length = dict->GetInteger("Length", 0);
  entries.string_filter = NameValue(*dict, "StrF");
  entries.stream_filter = NameValue(*dict, "StmF");
  const TPDFObject* cf_value = dict->GetValue("CF", true);
  const auto* cf = cf_value != nullptr ? cf_value->As<TPDFDictionary>() : nullptr;
  const TPDFObject* std_value = cf != nullptr ? cf->GetValue("StdCF", true) : nullptr;
  if (const auto* std_cf = std_value != nullptr ? std_value->As<TPDFDictionary>() : nullptr) {
    entries.has_standard_crypt_filter = true;
    entries.crypt_filter_method = NameValue(*std_cf, "CFM");
    const TPDFObject* cf_length = std_cf->GetValue("Length", true);
    if (const auto* bytes = cf_length != nullptr ? cf_length->As<TPDFNumeric>() : nullptr) {
      entries.crypt_filter_length = bytes->AsInteger();
    }
  }
  const std::int32_t p = PermissionValue(*dict);
  e.profile = TPDFProtectionProfile::FromEncryptEntries(entries);
  if (e.profile) {
    e.o_value = StringValue(*dict, "O");
    e.u_value = StringValue(*dict, "U");
    e.p_value = p;
    profile_ = e.profile;
  }
  DecodePermissions(p);
}

void TPDFSecurityState::DecodePermissions(std::int32_t p) {
  permission_word_ = p;
  const TPDFAllowFlags flags = kelvorn::DecodePermissions(p);
  allow_flags_ = flags.allow;
  allow_flags_ext_ = flags.allow_ext;
}

void TPDFSecurityState::ComputePermissionWord() {
  // Revision 2 (40-bit RC4) leaves the four extended bits set.
  permission_word_ = kelvorn::ComputePermissionWord({allow_flags_, allow_flags_ext_},
                                                    profile_ ? profile_->Revision() : 2);
}

TPDFArray* TPDFSecurityState::KeptDocumentID() {
  TPDFDictionary* trailer = document_.Trailer();
  TPDFObject* value = trailer->GetValue("ID", true);
  auto* array = value != nullptr ? value->As<TPDFArray>() : nullptr;
  if (array != nullptr && EncryptionStatus() != 0) {
    return array;  // the keys of a protected file depend on its identifier as it stands
  }
  if (array != nullptr && IsUsableIdentifier(trailer->GetValue("ID", false))) {
    return array;
  }
  // Missing or malformed (one string, numbers, an indirect array, an outsized string):
  // readers would ignore it or read it otherwise than we do, and the keys derived from it
  // would then not match.
  return nullptr;
}

std::string TPDFSecurityState::MakeDocumentID() {
  // The time alone could repeat for two files protected in the same instant (and with it
  // the file key); the random bytes hashed with it make every identifier new.
  std::optional<std::string> made = NewDocumentID(document_.Random());
  if (!made) {
    throw std::runtime_error("no random bytes for a document identifier");
  }
  return std::move(*made);
}

TPDFArray* TPDFSecurityState::InstallDocumentID(const std::string& id) {
  TPDFStructure& store = document_.Store();
  TPDFDictionary* trailer = document_.Trailer();
  TPDFArray* ids = store.NewArray();
  ids->Add(store.NewString(id, true));
  ids->Add(store.NewString(id, true));
  trailer->RemoveKey("ID");
  trailer->SetValue("ID", ids);
  return ids;
}

TPDFArray* TPDFSecurityState::DocumentID() {
  if (TPDFArray* kept = KeptDocumentID()) {
    return kept;
  }
  return InstallDocumentID(MakeDocumentID());  // a fresh identifier replaces the trailer's
}

// ---------------------------------------------------------------------------------------
// Keys and passwords

std::string TPDFSecurityState::FirstIdentifier() { return FirstString(*DocumentID()); }

TPDFSecurityParams TPDFSecurityState::FileSecurityParams() {
  TPDFSecurityParams params = encryption_.profile->SecurityParams();
  params.owner_entry = encryption_.o_value;
  params.user_entry = encryption_.u_value;
  params.permissions = encryption_.p_value;
  params.first_id = FirstIdentifier();
  return params;
}

bool TPDFSecurityState::UseFileProfile() {
  if (!encryption_.profile) {
    return false;  // a form this handler does not support opens with no password
  }
  profile_ = encryption_.profile;  // the file's keys are made for its own form
  return true;
}

bool TPDFSecurityState::CheckUserPassword(std::string_view password) {
  if (EncryptionStatus() == 0) {
    return password.empty();
  }
  if (!UseFileProfile()) {
    return false;
  }
  const std::optional<std::string> key = kelvorn::CheckUserPassword(password, FileSecurityParams());
  if (!key) {
    return false;
  }
  file_key_ = *key;
  return true;
}

bool TPDFSecurityState::CheckOwnerPassword(std::string_view password) {
  if (EncryptionStatus() == 0) {
    return password.empty();
  }
  if (!UseFileProfile()) {
    return false;
  }
  const std::optional<std::string> key =
      kelvorn::CheckOwnerPassword(password, FileSecurityParams());
  if (!key) {
    return false;
  }
  file_key_ = *key;
  return true;
}

void TPDFSecurityState::SetPassword(std::string_view password) {
  if (CheckUserPassword(password) || CheckOwnerPassword(password)) {
    accepted_password_ = "!" + std::string(password);
    object_key_base_ = file_key_;
  } else {
    accepted_password_.clear();
  }
}

void TPDFSecurityState::RecheckAcceptedPassword() {
  const std::string password = accepted_password_.substr(1);
  if (!CheckUserPassword(password)) {
    CheckOwnerPassword(password);
  }
}

bool TPDFSecurityState::SetupEncryption(std::string_view owner_password,
                                        std::string_view user_password,
                                        const TPDFProtectionProfile& profile,
                                        std::uint8_t allow_flags, std::uint8_t allow_flags_ext) {
  // The Encrypt dictionary is read first if it has not been: reading it sets the
  // permissions and the profile from the file, which must not replace those set below.
  EncryptionStatus();
  // Until the objects are encrypted, a refusal (keys that cannot be made, no random bytes
  // for a new identifier) leaves the document exactly as it was: its permissions and
  // profile are put back, and its passwords and identifier change only once the keys are
  // made.
  const std::uint8_t old_allow = allow_flags_;
  const std::uint8_t old_allow_ext = allow_flags_ext_;
  const std::optional<TPDFProtectionProfile> old_profile = profile_;
  const std::int32_t old_word = permission_word_;
  std::optional<std::string> new_id;  // made when the trailer's identifier cannot be kept
  const auto restore = [&] {
    allow_flags_ = old_allow;
    allow_flags_ext_ = old_allow_ext;
    profile_ = old_profile;
    permission_word_ = old_word;
    return false;
  };
  std::optional<TPDFProtectionKeys> keys;
  try {
    allow_flags_ = allow_flags;
    allow_flags_ext_ = allow_flags_ext;
    profile_ = profile;
    ComputePermissionWord();
    TPDFSecurityParams params = profile.SecurityParams();
    params.permissions = permission_word_;
    if (const TPDFArray* kept = KeptDocumentID()) {
      params.first_id = FirstString(*kept);
    } else {
      new_id = MakeDocumentID();
      params.first_id = *new_id;
    }
    keys = ComputeProtectionKeys(owner_password, user_password, params);
  } catch (...) {
    restore();
    throw;
  }
  if (!keys) {
    return restore();
  }
  if (new_id) {
    InstallDocumentID(*new_id);
  }
  owner_password_ = std::string(owner_password);
  user_password_ = std::string(user_password);
  owner_entry_ = keys->owner_entry;
  user_entry_ = keys->user_entry;
  file_key_ = keys->file_key;
  object_key_base_ = file_key_;
  if (!EncryptAllObjects()) {
    return false;
  }
  TPDFStructure& store = document_.Store();
  TPDFDictionary* trailer = document_.Trailer();
  trailer->RemoveKey("Encrypt");
  // Entries in the order of ISO 32000-1, tables 20 and 21; the crypt filter as table 25.
  TPDFDictionary* dict = store.NewDictionary();
  dict->SetValue("Filter", store.NewName("Standard"));
  dict->SetValue("V", store.NewNumber(profile.Version()));
  dict->SetValue("R", store.NewNumber(profile.Revision()));
  if (profile.WritesLength()) {
    dict->SetValue("Length", store.NewNumber(profile.KeyBits()));
  }
  if (profile.UsesCryptFilter()) {
    dict->SetValue("StrF", store.NewName(std::string(profile.CryptFilterName())));
    dict->SetValue("StmF", store.NewName(std::string(profile.CryptFilterName())));
    TPDFDictionary* cf = store.NewDictionary();
    TPDFDictionary* filter = store.NewDictionary();
    filter->SetValue("AuthEvent", store.NewName("DocOpen"));
    filter->SetValue("Length", store.NewNumber(profile.KeyLengthBytes()));
    filter->SetValue("CFM", store.NewName(std::string(profile.CryptFilterMethodName())));
    cf->SetValue(profile.CryptFilterName(), filter);
    dict->SetValue("CF", cf);
  }
  dict->SetValue("O", store.NewString(owner_entry_, true));
  dict->SetValue("U", store.NewString(user_entry_, true));
  dict->SetValue("P", store.NewNumber(permission_word_));
  trailer->SetValue("Encrypt", document_.AddIndirectRef(dict));
  encryption_.encryption_read = false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Object keys and the walks over values

std::string TPDFSecurityState::ObjectKey(std::int32_t number, std::int32_t generation) const {
  return kelvorn::ObjectKey(object_key_base_, static_cast<std::uint32_t>(number),
                            static_cast<std::uint32_t>(generation), Method());
}

void TPDFSecurityState::EncryptValueTree(std::string_view key, TPDFObject* value) {
  const TPDFCryptMethod method = Method();
  TTarvelRandomSource& random = document_.Random();
  auto encrypt = [&](std::string& bytes) {
    std::optional<std::string> sealed = EncryptString(key, bytes, method, random);
    if (!sealed) {
      throw std::runtime_error("encryption failed");
    }
    bytes = std::move(*sealed);
  };
  // Strings and streams in the order of the walk; a signature's Contents stays in clear.
  TPDFValueWalker walker({.signatures = true});
  const TPDFWalkEnd end = walker.Walk(value, [&](const TPDFWalkItem& item) {
    if (item.signature_dictionary) {
      signed_ = true;
    }
    if (item.signature_contents) {
      return TPDFWalkStep::kSkip;
    }
    if (auto* string = item.value->As<TPDFString>()) {
      encrypt(string->MutableValue());
    } else if (auto* stream = item.value->As<TPDFStream>()) {
      // The IV is drawn now, in the order of the walk, so that every save writes the same
      // bytes.
      std::array<std::uint8_t, 16> iv{};
      if (method == TPDFCryptMethod::AESV2) {
        random.Fill(iv);
      }
      if (EncryptsOnWrite(*stream)) {
        EncryptPendingNow(*stream);  // never two encryptions waiting at once
      }
      if (stream == value) {
        // An object's own stream: its data (usually still the file's bytes) is encrypted
        // when it is written.
        pending_streams_[stream] = TPendingStream{std::string(key), method, iv};
        stream->SetLength(EncryptedSize(stream->DataSize(), method));
        return TPDFWalkStep::kEnter;
      }
      std::string sealed;
      if (!AppendEncrypted(key, stream->Data(), method, iv, sealed)) {
        throw std::runtime_error("encryption failed");
      }
      stream->SetRawData(std::move(sealed));
    }
    return TPDFWalkStep::kEnter;
  });
  if (end != TPDFWalkEnd::kComplete) {
    throw std::runtime_error("value nested too deep to encrypt");
  }
}

void TPDFSecurityState::DecryptValueTree(std::string_view key, TPDFObject* value) {
  const TPDFCryptMethod method = Method();
  auto decrypt = [&](std::string& bytes) {
    bytes = DecryptString(key, bytes, method).value_or(std::string());
  };
  TPDFValueWalker walker({.signatures = true});
  walker.Walk(value, [&](const TPDFWalkItem& item) {
    if (item.signature_contents) {
      return TPDFWalkStep::kSkip;
    }
    if (auto* string = item.value->As<TPDFString>()) {
      decrypt(string->MutableValue());
    } else if (auto* stream = item.value->As<TPDFStream>()) {
      // A stream whose encryption still waits holds its plain bytes: nothing to undo.
      if (pending_streams_.erase(stream) == 0) {
        decrypt(stream->MutableData());
      }
      stream->UpdateLength();
    }
    return TPDFWalkStep::kEnter;
  });
}

void TPDFSecurityState::EncryptPendingNow(TPDFStream& stream) {
  std::string sealed;
  AppendWrittenData(stream, sealed);
  pending_streams_.erase(&stream);
  stream.SetRawData(std::move(sealed));
}

bool TPDFSecurityState::EncryptAllObjects() {
  // A failure on any object fails the whole protection: a file that claims to be protected
  // must not carry an object written in the clear.
  signed_ = false;
  try {
    for (const auto& record : document_.Objects()) {
      const std::string key = ObjectKey(record->number, record->generation);
      TPDFObject* value = record->LoadedValue();
      if (!record->plain) {
        EncryptValueTree(key, value);
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TPDFSecurityState::DecryptAllObjects() {
  for (const auto& record : document_.Objects()) {
    if (record->compressed) {
      continue;
    }
    try {
      const std::string key = ObjectKey(record->number, record->generation);
      TPDFObject* value = record->LoadedValue();
      if (!record->plain) {
        DecryptValueTree(key, value);
      }
    } catch (const std::exception&) {
      // this object stays as it is; the others go on
    }
  }
}

bool TPDFSecurityState::DecryptDocument() {
  if (EncryptionStatus() != 1 || accepted_password_.empty()) {
    return false;
  }
  RecheckAcceptedPassword();
  DecryptAllObjects();
  TPDFDictionary* trailer = document_.Trailer();
  TPDFObject* entry = trailer->GetValue("Encrypt", false);
  if (entry != nullptr) {
    if (const auto* ref = entry->As<TPDFIndRef>()) {
      const std::int32_t number = ref->TargetNumber();
      const std::int32_t generation = ref->TargetGeneration();
      TPDFObject* target = document_.ResolveNumber(number);
      trailer->RemoveKey("Encrypt");
      if (target != nullptr && target->Kind() == TPDFKind::Dictionary) {
        document_.RemoveObject(number, generation);
      }
    } else {
      trailer->RemoveKey("Encrypt");
    }
  }
  encryption_.encryption_read = false;
  return true;
}

void TPDFSecurityState::DecryptOnDemand(TPDFIndObj& record) {
  TPDFObject* value = record.LoadedValue();
  if (!record.plain) {
    record.plain = true;
    DecryptValueTree(ObjectKey(record.number, record.generation), value);
  }
}

void TPDFSecurityState::EncryptForWriting(TPDFIndObj& record) {
  if (record.plain) {
    EncryptValueTree(ObjectKey(record.number, record.generation), record.LoadedValue());
    record.plain = false;
  }
}

// ---------------------------------------------------------------------------------------
// Writing

bool TPDFSecurityState::EncryptsOnWrite(const TPDFStream& stream) const {
  return pending_streams_.contains(&stream);
}

std::size_t TPDFSecurityState::WrittenDataSize(const TPDFStream& stream) const {
  const auto pending = pending_streams_.find(&stream);
  return pending == pending_streams_.end()
             ? stream.DataSize()
             : EncryptedSize(stream.DataSize(), pending->second.method);
}

void TPDFSecurityState::AppendWrittenData(const TPDFStream& stream, std::string& out) const {
  const auto pending = pending_streams_.find(&stream);
  if (pending == pending_streams_.end()) {
    out += stream.Data();
    return;
  }
  const TPendingStream& how = pending->second;
  if (!AppendEncrypted(how.key, stream.Data(), how.method, how.iv, out)) {
    throw std::runtime_error("stream encryption failed");
  }
}

}  // namespace kelvorn
