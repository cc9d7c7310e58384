// TPDFSecurityState: the Standard security handler of one document (ISO 32000-1, 7.6.3) and
// every encryption and decryption of the document's objects (7.6.2).
//
// Owns the record of the Encrypt dictionary as read, the protection profile in use, the
// passwords, the O and U entries, the file key and the key base of object keys, the
// permission word and its flags, and the stream encryptions that wait for the writer. Values
// hold bytes only: strings are encrypted where they lie, and the data of a stream that is an
// indirect object's value is encrypted when the writer writes it, straight from the file's
// bytes into the output (never held twice in memory); its Length counts the encrypted bytes
// from the moment it is encrypted.
//
// What it rejects: forms of protection the profile does not support (status 2: no password
// opens them and nothing is decrypted), wrong passwords (nothing is decrypted), and, when
// protection is set up, any object that cannot be encrypted (the protection fails as a
// whole rather than leave an object in clear text).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "security/pdf_protection_profile.h"
#include "security/standard_security.h"

namespace kelvorn {

class TPDFArray;
class TPDFDictionary;
class TPDFDocument;
class TPDFIndObj;
class TPDFObject;
class TPDFStream;

// The Encrypt dictionary as read from the trailer.
struct TPDFEncryption {
  bool encrypted = false;        // the trailer has an Encrypt entry
  bool encryption_read = false;  // examined since the protection last changed
  // The form it protects with; nothing when this handler does not support it.
  std::optional<TPDFProtectionProfile> profile;
  std::string o_value;
  std::string u_value;
  std::int32_t p_value = 0;

  // The profile's R, V and declared key bits; 0 when the form is not supported.
  std::int32_t Revision() const { return profile ? profile->Revision() : 0; }
  std::int32_t Version() const { return profile ? profile->Version() : 0; }
  std::int32_t KeyBits() const { return profile ? profile->KeyBits() : 0; }
};

class TPDFSecurityState {
 public:
  explicit TPDFSecurityState(TPDFDocument& document) : document_(document) {}
  TPDFSecurityState(const TPDFSecurityState&) = delete;
  TPDFSecurityState& operator=(const TPDFSecurityState&) = delete;

  // Forgets what the last document held: the dictionary is read again, no password is
  // accepted and no stream waits for encryption. Keys and the profile stay until replaced.
  void Reset();
  // The trailer changed: the Encrypt dictionary is read again when next asked about.
  void MarkUnread() { encryption_.encryption_read = false; }

  // --- The handler ------------------------------------------------------------------------
  // 0 not protected, 1 protected in a supported form, 2 protected in another form.
  int EncryptionStatus();
  void ReadEncryption();
  void DecodePermissions(std::int32_t p);
  void ComputePermissionWord();
  bool CheckUserPassword(std::string_view password);
  bool CheckOwnerPassword(std::string_view password);
  // Accepts the password when it is the user's or the owner's, and takes its file key.
  void SetPassword(std::string_view password);
  // Checks the accepted password again, so that the keys are the file's again.
  void RecheckAcceptedPassword();
  // The trailer's ID, made when it is missing or unusable (and the file is not protected).
  TPDFArray* DocumentID();
  // False when an object could not be encrypted: the document must then not be saved.
  bool SetupEncryption(std::string_view owner_password, std::string_view user_password,
                       const TPDFProtectionProfile& profile, std::uint8_t allow_flags,
                       std::uint8_t allow_flags_ext);

  // --- The objects --------------------------------------------------------------------------
  std::string ObjectKey(std::int32_t number, std::int32_t generation) const;
  // Every string and stream inside value, in place; a stream that is value itself waits for
  // the writer (EncryptsOnWrite).
  void EncryptValueTree(std::string_view key, TPDFObject* value);
  void DecryptValueTree(std::string_view key, TPDFObject* value);
  // Encrypts every object that is held in its stored form; false when one could not be.
  bool EncryptAllObjects();
  // Decrypts every object not taken from an object stream; one that fails stays as it is.
  void DecryptAllObjects();
  // Removes the protection with the accepted password: decrypts every object and drops the
  // Encrypt dictionary. False (nothing changed) without an accepted password.
  bool DecryptDocument();
  // Makes the object's value plain once, when the document is protected.
  void DecryptOnDemand(TPDFIndObj& record);
  // Encrypts a plain value with its object key just before it is written.
  void EncryptForWriting(TPDFIndObj& record);

  // --- Writing ------------------------------------------------------------------------------
  // Whether the stream's data is encrypted as it is written.
  bool EncryptsOnWrite(const TPDFStream& stream) const;
  // The size of the stream's data as written.
  std::size_t WrittenDataSize(const TPDFStream& stream) const;
  // Appends the stream's data as written: encrypted when EncryptsOnWrite, else as it is.
  void AppendWrittenData(const TPDFStream& stream, std::string& out) const;
  // The value is about to go away (an object loaded again): nothing may wait for it.
  void Forget(const TPDFObject* value) { pending_streams_.erase(value); }

  const TPDFEncryption& Encryption() const { return encryption_; }
  // The form whose keys are in use: the one set up last, or the one read from the file.
  const std::optional<TPDFProtectionProfile>& Profile() const { return profile_; }
  const std::string& AcceptedPassword() const { return accepted_password_; }
  bool PasswordAccepted() const { return !accepted_password_.empty(); }
  std::int32_t PermissionWord() const { return permission_word_; }
  std::uint8_t AllowFlags() const { return allow_flags_; }
  std::uint8_t AllowFlagsExt() const { return allow_flags_ext_; }
  // The last protection met signature dictionaries (their Contents stay in clear text).
  bool Signed() const { return signed_; }

 private:
  // A stream encryption that waits for the writer: the object key and, for AESV2, the IV,
  // drawn when the stream was encrypted so that every save writes the same bytes.
  struct TPendingStream {
    std::string key;
    TPDFCryptMethod method = TPDFCryptMethod::RC4;
    std::array<std::uint8_t, 16> iv{};
  };

  // The cipher of the profile in use (RC4 before any protection was read or set up).
  TPDFCryptMethod Method() const { return profile_ ? profile_->Method() : TPDFCryptMethod::RC4; }
  std::string FirstIdentifier();
  // The trailer's identifier when it can be kept as it stands, else nothing.
  TPDFArray* KeptDocumentID();
  // The bytes of a new identifier.
  std::string MakeDocumentID();
  // Puts [<id> <id>] in the trailer in place of its identifier.
  TPDFArray* InstallDocumentID(const std::string& id);
  TPDFSecurityParams FileSecurityParams();
  // Takes the file's profile for a password check; false for a form not supported.
  bool UseFileProfile();
  // Encrypts a waiting stream's data into the stream itself.
  void EncryptPendingNow(TPDFStream& stream);

  TPDFDocument& document_;
  TPDFEncryption encryption_;
  std::optional<TPDFProtectionProfile> profile_;
  std::string accepted_password_;  // "!" + the accepted password; empty when none
  std::string object_key_base_;
  std::string file_key_;
  std::int32_t permission_word_ = 0;
  std::uint8_t allow_flags_ = 0;
  std::uint8_t allow_flags_ext_ = 0;
  std::string owner_entry_;  // O and U of the protection set up last
  std::string user_entry_;
  std::string owner_password_;
  std::string user_password_;
  bool signed_ = false;
  // Keyed by the stream value; an entry goes with its value (Forget) or with Reset.
  std::unordered_map<const TPDFObject*, TPendingStream> pending_streams_;
};

}  // namespace kelvorn
