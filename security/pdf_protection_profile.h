// TPDFProtectionProfile: which form of the Standard security handler protects a document
// (ISO 32000-1, 7.6.3): the revision R, the version V, the file key's length, the cipher of
// strings and streams and, from V 4 on, the crypt filter that names that cipher.
//
// A profile is made in exactly two ways: from the level a user chose (ForLevel) and from the
// entries of an Encrypt dictionary (FromEncryptEntries). Code that needs to know the method
// asks a profile; it never compares levels, V/R pairs or filter names itself. A new form
// (AES-256) is then new primitives, its algorithms and one more profile made here.
//
// What it rejects (nothing is made): levels other than 0, 1 and 2; a handler other than
// Standard; V/R pairs other than V 1 or 2 with R 2 or 3, and V 4 with R 4; for V 4, string
// and stream filters other than StdCF, a missing StdCF crypt filter, and crypt filter methods
// other than V2 and AESV2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "security/standard_security.h"

namespace kelvorn {

// The entries of an Encrypt dictionary that decide its form, as the reader found them.
struct TPDFEncryptEntries {
  std::string filter;         // Filter (a name; empty when missing)
  int version = 0;            // V
  int revision = 0;           // R
  int length = 0;             // Length in bits (0 when missing)
  std::string string_filter;  // StrF (V 4)
  std::string stream_filter;  // StmF (V 4)
  // The StdCF crypt filter of CF (V 4): whether it is a dictionary, its CFM and its Length
  // in bytes (nothing when that is not a number).
  bool has_standard_crypt_filter = false;
  std::string crypt_filter_method;
  std::optional<std::int64_t> crypt_filter_length;
};

class TPDFProtectionProfile {
 public:
  // The application's levels: 0 RC4 with a 40-bit key (V 1, R 2), 1 RC4 with a 128-bit key
  // (V 2, R 3), 2 AES-128 through the crypt filter StdCF of method AESV2 (V 4, R 4).
  static std::optional<TPDFProtectionProfile> ForLevel(int level);
  // The form of a read Encrypt dictionary; nothing when this handler does not support it.
  static std::optional<TPDFProtectionProfile> FromEncryptEntries(const TPDFEncryptEntries& entries);

  int Revision() const { return revision_; }
  int Version() const { return version_; }
  // The key length the dictionary declares in bits: 40 for V 1, Length for V 2 (0 when it
  // has none), the crypt filter's Length times 8 for V 4 (128 for AESV2, 40 for V2 when it
  // has none).
  int KeyBits() const { return key_bits_; }
  // The length of the file key in bytes, 5 to 16: AESV2 keys are 16 bytes whatever Length
  // says, and a V 2 dictionary without Length is read as 128 bits.
  int KeyLengthBytes() const;
  // The cipher of strings and streams.
  TPDFCryptMethod Method() const { return method_; }

  // Whether the cipher is named through a crypt filter (V 4): StrF, StmF and CF are written.
  bool UsesCryptFilter() const { return !crypt_filter_.empty(); }
  // The crypt filter's name (StdCF) and its CFM (V2 or AESV2); empty without crypt filters.
  std::string_view CryptFilterName() const { return crypt_filter_; }
  std::string_view CryptFilterMethodName() const;
  // Whether the Encrypt dictionary states the key length as Length (V 2 and later).
  bool WritesLength() const { return version_ >= 2; }
  // Whether P carries the permissions of revision 3 and later (forms, accessibility,
  // assembly, high-quality print); revision 2 knows only the first four (table 22).
  bool CarriesExtendedPermissions() const { return revision_ >= 3; }
  // The lowest PDF version whose readers know the form, as tens (16 for 1.6); 0 when the
  // form asks for no raise. AESV2 crypt filters came with PDF 1.6.
  int MinimumPdfVersion() const;

  // The parameters of the key algorithms, without O, U, P and the identifier.
  TPDFSecurityParams SecurityParams() const;

  bool operator==(const TPDFProtectionProfile&) const = default;

 private:
  TPDFProtectionProfile(int revision, int version, int key_bits, TPDFCryptMethod method,
                        std::string_view crypt_filter)
      : revision_(revision),
        version_(version),
        key_bits_(key_bits),
        method_(method),
        crypt_filter_(crypt_filter) {}

  int revision_;
  int version_;
  int key_bits_;
  TPDFCryptMethod method_;
  std::string_view crypt_filter_;  // a literal: "StdCF" or empty
};

}  // namespace kelvorn
