// The Standard security handler of a document (ISO 32000-1, 7.6.3) and the application of
// its keys to the document's objects (7.6.2).
#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

#include "base/number_text.h"
#include "base/pdf_date.h"
#include "pdf/pdf_document.h"
#include "security/tarvel_aes128.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_random_source.h"
#include "security/tarvel_rc4.h"

namespace kelvorn {
namespace {

// The 32-byte padding string of ISO 32000-1, 7.6.3.3, Algorithm 2, step a.
constexpr std::array<std::uint8_t, 32> kPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The padding table as bytes, used by Pad and as input to the U entry.
std::string_view PaddingBytes() {
  return {reinterpret_cast<const char*>(kPadding.data()), kPadding.size()};
}

// The password cut to 32 bytes and filled up from the padding string.
std::string Pad(std::string_view password) {
  // E.g. "ab" keeps its 2 bytes and takes the first 30 padding bytes; a password of 32 bytes or
  // more is cut to 32 and takes none.
  std::string out(password.substr(0, 32));
  out.append(PaddingBytes().substr(0, 32 - out.size()));
  return out;
}

// MD5, then for the 128-bit strengths 50 further rounds over the 16-byte digest
// (Algorithm 2, step h; Algorithm 3, step c).
std::string Hash(std::string_view data, int strength) {
  // Only strength 0 stops after the first MD5. The result is always 16 bytes, so callers cut it to
  // the key length.
  TMD5Digest digest = MD5OfBytes(data);
  if (strength != 0) {
    for (int i = 0; i < 50; ++i) {
      digest = MD5OfBytes(std::span<const std::uint8_t>(digest));
    }
  }
  return DigestToBytes(digest);
}

// Each key byte XORed with value; the rounds of Algorithms 3, 5 and 7 use it to derive one RC4 key
// per round.
std::string XorKey(std::string_view key, int value) {
  std::string out(key);
  for (char& c : out) {
    c = static_cast<char>(static_cast<unsigned char>(c) ^ value);
  }
  return out;
}

// This and NameValue read an entry with references resolved, and give an empty string when it is
// missing or of another type.
std::string StringValue(const TPDFDictionary& dict, std::string_view key) {
  const TPDFObject* value = dict.GetValue(key, true);
  const auto* text = value != nullptr ? value->As<TPDFString>() : nullptr;
  return text != nullptr ? text->Value() : std::string();
}

std::string NameValue(const TPDFDictionary& dict, std::string_view key) {
  const TPDFObject* value = dict.GetValue(key, true);
  const auto* name = value != nullptr ? value->As<TPDFName>() : nullptr;
  return name != nullptr ? name->Value() : std::string();
}

// Views the first 16 bytes of key without copying, so key must hold at least 16 bytes. ObjectKey
// gives exactly 16 at strength 2.
std::span<const std::uint8_t, 16> AesKey(std::string_view key) {
  return std::span<const std::uint8_t, 16>(reinterpret_cast<const std::uint8_t*>(key.data()), 16);
}

}  // namespace

// An injected source when one is set, otherwise the system source.
TTarvelRandomSource& TPDFDocument::Random() const {
  return random_ != nullptr ? *random_ : SystemRandomSource();
}

// ---------------------------------------------------------------------------------------
// Status and the Encrypt dictionary

int TPDFDocument::EncryptionStatus() {
  // The Encrypt dictionary is read on first use, and again after encryption_read is cleared. The
  // result is 0 without an Encrypt entry, 1 when a supported Standard variant was taken (version
  // set), and 2 for an Encrypt entry that was not taken.
  if (!encryption_.encryption_read) {
    ReadEncryption();
  }
  if (!encryption_.encrypted) {
    return 0;
  }
  return encryption_.version != 0 ? 1 : 2;
}

// Every field is reset before parsing, so an unsupported dictionary leaves zeros and empty O and
// U. encrypted only means the trailer has an Encrypt key; take runs just for the variants
// recognised below.
void TPDFDocument::ReadEncryption() {
  TPDFEncryption& e = encryption_;
  e.key_bits = 0;
  e.revision = 0;
  e.version = 0;
  e.p_value = 0;
  e.o_value.clear();
  e.u_value.clear();
  e.encryption_read = true;
  e.encrypted = false;
  if (trailer_ == nullptr || trailer_->GetValue("Encrypt", false) == nullptr) {
    return;
  }
  e.encrypted = true;
  TPDFObject* value = trailer_->GetValue("Encrypt", true);
  const auto* dict = value != nullptr ? value->As<TPDFDictionary>() : nullptr;
  if (dict == nullptr) {
    return;
  }
  const std::string filter = NameValue(*dict, "Filter");
  const std::int32_t v = dict->GetInteger("V", 0);
  const std::int32_t r = dict->GetInteger("R", 0);
  const std::int32_t length = dict->GetInteger("Length", 0);
  const std::int32_t p = dict->GetInteger("P", 0);
  auto take = [&] {
    e.revision = r;
    e.version = v;
    e.o_value = StringValue(*dict, "O");
    e.u_value = StringValue(*dict, "U");
    e.p_value = p;
  };
  if (filter == "Standard") {
    if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
      take();
      // Key length in bits: V 1 is fixed at 40, V 2 uses Length.
      e.key_bits = v == 2 ? length : 40;
    } else if (v == 4 && r == 4 && NameValue(*dict, "StrF") == "StdCF" &&
               NameValue(*dict, "StmF") == "StdCF") {
      const TPDFObject* cf_value = dict->GetValue("CF", true);
      const auto* cf = cf_value != nullptr ? cf_value->As<TPDFDictionary>() : nullptr;
      const TPDFObject* std_value = cf != nullptr ? cf->GetValue("StdCF", true) : nullptr;
      const auto* std_cf = std_value != nullptr ? std_value->As<TPDFDictionary>() : nullptr;
      if (std_cf != nullptr) {
        const std::string method = NameValue(*std_cf, "CFM");
        const TPDFObject* cf_length = std_cf->GetValue("Length", true);
        const auto* cf_bytes = cf_length != nullptr ? cf_length->As<TPDFNumeric>() : nullptr;
        if (method == "AESV2") {
          take();
          // The crypt filter's Length is in bytes, hence the times 8. Without it, AESV2 defaults
          // to 128 bits and V2 to 40; AESV2 also sets strength_ to 2 at once.
          e.key_bits = cf_bytes != nullptr ? cf_bytes->AsInteger() * 8 : 128;
          e.uses_aes = true;
          strength_ = 2;
        } else if (method == "V2") {
          take();
          e.key_bits = cf_bytes != nullptr ? cf_bytes->AsInteger() * 8 : 40;
        }
      }
    }
  }
  // P is decoded even when the dictionary was not taken.
  DecodePermissions(p);
}

// Maps P bit values 4, 8, 16, 32 to flags 1, 4, 2, 8, and 256, 512, 1024, 2048 to extended flags
// 1, 2, 4, 8.
void TPDFDocument::DecodePermissions(std::int32_t p) {
  permission_word_ = p;
  const auto bits = static_cast<std::uint32_t>(p);
  allow_flags_ = static_cast<std::uint8_t>(((bits & 4) ? 1 : 0) | ((bits & 8) ? 4 : 0) |
                                           ((bits & 16) ? 2 : 0) | ((bits & 32) ? 8 : 0));
  allow_flags_ext_ = static_cast<std::uint8_t>(((bits & 256) ? 1 : 0) | ((bits & 512) ? 2 : 0) |
                                               ((bits & 1024) ? 4 : 0) | ((bits & 2048) ? 8 : 0));
}

void TPDFDocument::ComputePermissionWord() {
  // Starts with every bit set except the two lowest, then clears each permission whose flag is
  // off. E.g. allow_flags 1 at strength 0 clears 8, 16 and 32, giving 0xFFFFFFC4, stored as -60.
  // The extended bits are cleared only above strength 0.
  std::uint32_t p = 0xFFFFFFFCu;
  if ((allow_flags_ & 1) == 0) p &= ~4u;
  if ((allow_flags_ & 4) == 0) p &= ~8u;
  if ((allow_flags_ & 2) == 0) p &= ~16u;
  if ((allow_flags_ & 8) == 0) p &= ~32u;
  if (strength_ != 0) {
    if ((allow_flags_ext_ & 1) == 0) p &= ~256u;
    if ((allow_flags_ext_ & 2) == 0) p &= ~512u;
    if ((allow_flags_ext_ & 4) == 0) p &= ~1024u;
    if ((allow_flags_ext_ & 8) == 0) p &= ~2048u;
  }
  permission_word_ = static_cast<std::int32_t>(p);
}

// An existing ID array is returned as it is, whatever its elements. Only a missing or non-array ID
// is replaced, by two equal 16-byte strings.
TPDFArray* TPDFDocument::DocumentID() {
  TPDFObject* value = trailer_->GetValue("ID", true);
  if (auto* array = value != nullptr ? value->As<TPDFArray>() : nullptr) {
    return array;
  }
  trailer_->RemoveKey("ID");
  // The time alone could repeat for two files protected in the same instant (and with it
  // the file key); 16 random bytes make every identifier new.
  std::string seed = PdfDateNow();
  std::uint8_t random[16];
  Random().Fill(random);
  seed.append(reinterpret_cast<const char*>(random), sizeof random);
  const std::string id = DigestToBytes(MD5OfBytes(seed));
  TPDFArray* ids = store_.NewArray();
  ids->Add(store_.NewString(id, true));
  ids->Add(store_.NewString(id, true));
  trailer_->SetValue("ID", ids);
  return ids;
}

// ---------------------------------------------------------------------------------------
// Keys and passwords

void TPDFDocument::ComputeKeys() {
  // Key length in bytes: 5 at strength 0, 16 otherwise.
  const std::size_t n = strength_ == 0 ? 5 : 16;
  file_key_.clear();
  // The first element of ID; a missing or non-string element counts as empty.
  const TPDFArray* ids = DocumentID();
  const TPDFObject* first = ids->GetResolved(0);
  const auto* first_string = first != nullptr ? first->As<TPDFString>() : nullptr;
  const std::string id0 = first_string != nullptr ? first_string->Value() : std::string();

  // When U is already set, the owner key is kept in file_key_, which CheckOwnerPassword reads.
  // When U is empty, the user password is the plaintext encrypted into O.
  if (owner_entry_.empty()) {
    // Algorithm 3: the O entry.
    const std::string& source = owner_password_.empty() ? user_password_ : owner_password_;
    const std::string owner_key = Hash(Pad(source), strength_).substr(0, n);
    if (user_entry_.empty()) {
      user_entry_ = user_password_;
    } else {
      file_key_ = owner_key;
    }
    owner_entry_ = RC4Crypt(owner_key, Pad(user_entry_));
    if (strength_ != 0) {
      for (int i = 1; i <= 19; ++i) {
        RC4CryptInPlace(XorKey(owner_key, i), owner_entry_);
      }
    }
  }
  // Algorithm 2: the file key.
  std::string material = Pad(user_password_);
  material += owner_entry_;
  const auto p = static_cast<std::uint32_t>(permission_word_);
  for (int shift = 0; shift < 32; shift += 8) {
    material += static_cast<char>((p >> shift) & 0xFF);
  }
  material += id0;
  const std::string key = Hash(material, strength_).substr(0, n);
  // An owner key already held in file_key_ is not overwritten.
  if (file_key_.empty()) {
    file_key_ = key;
  }
  // Algorithms 4 and 5: the U entry.
  if (strength_ == 0) {
    user_entry_ = RC4Crypt(key, PaddingBytes());
  } else {
    std::string seed(PaddingBytes());
    seed += id0;
    user_entry_ = RC4Crypt(key, DigestToBytes(MD5OfBytes(seed)));
    for (int i = 1; i <= 19; ++i) {
      RC4CryptInPlace(XorKey(key, i), user_entry_);
    }
    user_entry_.append(16, '\0');
  }
}

// Without encryption only the empty password passes. Strength follows the stored key length and
// AES flag. O is taken from the file and U is cleared, so ComputeKeys derives the file key and U
// from the candidate. For 40-bit keys the whole U must match the stored one, otherwise its first
// 16 bytes.
bool TPDFDocument::CheckUserPassword(std::string_view password) {
  if (EncryptionStatus() == 0) {
    return password.empty();
  }
  strength_ = encryption_.key_bits == 40 ? 0 : 1;
  if (encryption_.uses_aes) {
    strength_ = 2;
  }
  user_password_ = std::string(password);
  owner_password_.clear();
  owner_entry_ = encryption_.o_value;
  user_entry_.clear();
  ComputeKeys();
  if (encryption_.key_bits == 40) {
    return user_entry_ == encryption_.u_value;
  }
  return user_entry_.size() >= 16 && encryption_.u_value.size() >= 16 &&
         user_entry_.compare(0, 16, encryption_.u_value, 0, 16) == 0;
}

// The first pass clears O and takes U from the file, so ComputeKeys leaves the owner key derived
// from the candidate in file_key_. That key decrypts O into the user password: one RC4 pass for
// revision 2, or keys XORed with 19 down to 0 for revisions 3 and 4. The second pass checks the
// recovered password as CheckUserPassword does.
bool TPDFDocument::CheckOwnerPassword(std::string_view password) {
  if (EncryptionStatus() == 0) {
    return password.empty();
  }
  strength_ = encryption_.key_bits == 40 ? 0 : 1;
  if (encryption_.uses_aes) {
    strength_ = 2;
  }
  owner_password_ = std::string(password);
  user_password_ = std::string(password);
  owner_entry_.clear();
  user_entry_ = encryption_.u_value;
  ComputeKeys();
  const std::string owner_key = file_key_;
  // Algorithm 7: recover the user password from O.
  std::string recovered(password);
  if (encryption_.revision == 2) {
    recovered = RC4Crypt(owner_key, encryption_.o_value);
  } else if (encryption_.revision == 3 || encryption_.revision == 4) {
    recovered = encryption_.o_value;
    for (int i = 19; i >= 0; --i) {
      RC4CryptInPlace(XorKey(owner_key, i), recovered);
    }
  }
  user_password_ = recovered;
  owner_entry_ = encryption_.o_value;
  user_entry_.clear();
  ComputeKeys();
  if (encryption_.key_bits == 40) {
    return user_entry_ == encryption_.u_value;
  }
  return user_entry_.size() >= 16 && encryption_.u_value.size() >= 16 &&
         user_entry_.compare(0, 16, encryption_.u_value, 0, 16) == 0;
}

// The leading "!" keeps an accepted empty password from leaving accepted_password_ empty;
// DecryptDocument strips it. object_key_base_ takes the file key of the check that succeeded.
void TPDFDocument::SetPassword(std::string_view password) {
  if (CheckUserPassword(password) || CheckOwnerPassword(password)) {
    accepted_password_ = "!" + std::string(password);
    object_key_base_ = file_key_;
  } else {
    accepted_password_.clear();
  }
}

// P is computed before the keys because Algorithm 2 hashes it, and object_key_base_ is set before
// EncryptAllObjects derives object keys. The Encrypt dictionary is built only after every object
// is encrypted, so its own O and U strings stay unencrypted; on failure nothing is added to the
// trailer.
bool TPDFDocument::SetupEncryption(std::string_view owner_password, std::string_view user_password,
                                   int strength, std::uint8_t allow_flags,
                                   std::uint8_t allow_flags_ext) {
  owner_password_ = std::string(owner_password);
  user_password_ = std::string(user_password);
  allow_flags_ = allow_flags;
  allow_flags_ext_ = allow_flags_ext;
  owner_entry_.clear();
  user_entry_.clear();
  strength_ = strength;
  ComputePermissionWord();
  ComputeKeys();
  object_key_base_ = file_key_;
  if (!EncryptAllObjects()) {
    return false;
  }
  trailer_->RemoveKey("Encrypt");
  TPDFDictionary* dict = store_.NewDictionary();
  dict->SetValue("Filter", store_.NewName("Standard"));
  // Strength 0 writes V 1 R 2, strength 1 writes V 2 R 3 with a 128-bit Length, and any other
  // value writes the AESV2 form with V 4 R 4.
  if (strength == 0) {
    dict->SetValue("V", store_.NewNumber(1));
    dict->SetValue("R", store_.NewNumber(2));
  } else if (strength == 1) {
    dict->SetValue("V", store_.NewNumber(2));
    dict->SetValue("R", store_.NewNumber(3));
    dict->SetValue("Length", store_.NewNumber(128));
  } else {
    dict->SetValue("V", store_.NewNumber(4));
    dict->SetValue("R", store_.NewNumber(4));
    dict->SetValue("Length", store_.NewNumber(128));
    dict->SetValue("StrF", store_.NewName("StdCF"));
    dict->SetValue("StmF", store_.NewName("StdCF"));
    TPDFDictionary* cf = store_.NewDictionary();
    TPDFDictionary* std_cf = store_.NewDictionary();
    std_cf->SetValue("AuthEvent", store_.NewName("DocOpen"));
    std_cf->SetValue("Length", store_.NewNumber(16));
    std_cf->SetValue("CFM", store_.NewName("AESV2"));
    cf->SetValue("StdCF", std_cf);
    dict->SetValue("CF", cf);
  }
  dict->SetValue("O", store_.NewString(owner_entry_, true));
  dict->SetValue("U", store_.NewString(user_entry_, true));
  dict->SetValue("P", store_.NewNumber(permission_word_));
  trailer_->SetValue("Encrypt", AddIndirectRef(dict));
  encryption_.encryption_read = false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Object keys and the walks over values

std::string TPDFDocument::ObjectKey(std::int32_t number, std::int32_t generation) const {
  // Algorithm 1, with "sAlT" for AES.
  std::string material = object_key_base_;
  // The object number's three low bytes and the generation's two low bytes are added, lowest
  // first. E.g. object 7 generation 0 adds 07 00 00 00 00.
  const auto n = static_cast<std::uint32_t>(number);
  const auto g = static_cast<std::uint32_t>(generation);
  material += static_cast<char>(n & 0xFF);
  material += static_cast<char>((n >> 8) & 0xFF);
  material += static_cast<char>((n >> 16) & 0xFF);
  material += static_cast<char>(g & 0xFF);
  material += static_cast<char>((g >> 8) & 0xFF);
  if (strength_ == 2) {
    material += "sAlT";
  }
  // The key is the base plus 5 bytes, capped at 16: a 5-byte base gives 10 bytes, a 16-byte base
  // gives 16.
  return DigestToBytes(MD5OfBytes(material)).substr(0, std::min<std::size_t>(object_key_base_.size() + 5, 16));
}

namespace {

// Visits every string and stream inside a value, depth first, with an explicit stack (a
// value made through the API may nest without bound). References are not followed.
template <typename StringFn, typename StreamFn>
void WalkValue(TPDFObject* root, StringFn on_string, StreamFn on_stream) {
  // Children are pushed in reverse so they are visited in their stored order. A stream's
  // dictionary is pushed after its data is handled, so strings in stream dictionaries are visited
  // too.
  std::vector<TPDFObject*> pending{root};
  while (!pending.empty()) {
    TPDFObject* value = pending.back();
    pending.pop_back();
    if (value == nullptr) {
      continue;
    }
    switch (value->Kind()) {
      case TPDFKind::String:
        on_string(*static_cast<TPDFString*>(value));
        break;
      case TPDFKind::Stream: {
        auto* stream = static_cast<TPDFStream*>(value);
        on_stream(*stream);
        pending.push_back(stream->Dict());
        break;
      }
      case TPDFKind::Array: {
        const auto& elements = static_cast<TPDFArray*>(value)->Elements();
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
          pending.push_back(*it);
        }
        break;
      }
      case TPDFKind::Dictionary: {
        const auto& pairs = static_cast<TPDFDictionary*>(value)->Pairs();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
          pending.push_back(it->second);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

void TPDFDocument::EncryptValueTree(std::string_view key, TPDFObject* value) {
  auto encrypt = [&](std::string& bytes) {
    if (strength_ == 2) {
      // AES output carries a random IV and padding, so its length differs from the input;
      // UpdateLength keeps the stream's Length in step. RC4 keeps the length.
      bytes = AESEncryptData(AesKey(key), bytes, Random());
    } else {
      RC4CryptInPlace(key, bytes);
    }
  };
  WalkValue(
      value, [&](TPDFString& string) { encrypt(string.MutableValue()); },
      [&](TPDFStream& stream) {
        encrypt(stream.MutableData());
        stream.UpdateLength();
      });
}

void TPDFDocument::DecryptValueTree(std::string_view key, TPDFObject* value) {
  auto decrypt = [&](std::string& bytes) {
    // The cipher comes from the Encrypt dictionary that was read, not from strength_.
    if (encryption_.uses_aes) {
      bytes = AESDecryptData(AesKey(key), bytes);
    } else {
      RC4CryptInPlace(key, bytes);
    }
  };
  WalkValue(
      value, [&](TPDFString& string) { decrypt(string.MutableValue()); },
      [&](TPDFStream& stream) {
        decrypt(stream.MutableData());
        stream.UpdateLength();
      });
}

bool TPDFDocument::EncryptAllObjects() {
  // A failure on any object fails the whole protection: a file that claims to be protected
  // must not carry an object written in the clear.
  try {
    for (const auto& record : objects_) {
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

void TPDFDocument::DecryptAllObjects() {
  for (const auto& record : objects_) {
    // Compressed records are skipped. Each other record whose plain flag is false is decrypted on
    // its own, and an exception leaves only that object as it was.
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

bool TPDFDocument::DecryptDocument() {
  // Works only for a supported encryption after SetPassword accepted a password. Re-running the
  // checks with that password sets strength_ from the Encrypt dictionary before the objects are
  // decrypted.
  if (EncryptionStatus() != 1 || accepted_password_.empty()) {
    return false;
  }
  const std::string password = accepted_password_.substr(1);
  if (!CheckUserPassword(password)) {
    CheckOwnerPassword(password);
  }
  DecryptAllObjects();
  // The trailer loses its Encrypt entry; a referenced target is also removed when it resolves to a
  // dictionary. Clearing encryption_read makes the next status query read the trailer again.
  TPDFObject* entry = trailer_->GetValue("Encrypt", false);
  if (entry != nullptr) {
    if (const auto* ref = entry->As<TPDFIndRef>()) {
      const std::int32_t number = ref->TargetNumber();
      const std::int32_t generation = ref->TargetGeneration();
      TPDFObject* target = ResolveNumber(number);
      trailer_->RemoveKey("Encrypt");
      if (target != nullptr && target->Kind() == TPDFKind::Dictionary) {
        RemoveObject(number, generation);
      }
    } else {
      trailer_->RemoveKey("Encrypt");
    }
  }
  encryption_.encryption_read = false;
  return true;
}

// plain is set before the walk, so a second call leaves the bytes alone.
void TPDFIndObj::DecryptOnDemand() {
  TPDFObject* v = LoadedValue();
  if (!plain) {
    plain = true;
    TPDFDocument& doc = Document();
    doc.DecryptValueTree(doc.ObjectKey(number, generation), v);
  }
}

// Only a plain object is encrypted, and it is marked as not plain afterwards.
void TPDFIndObj::EncryptForWriting() {
  if (plain) {
    TPDFDocument& doc = Document();
    doc.EncryptValueTree(doc.ObjectKey(number, generation), LoadedValue());
    plain = false;
  }
}

}  // namespace kelvorn
