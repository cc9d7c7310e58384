// The PDF Standard security handler for revisions 2 to 4 (ISO 32000-1, 7.6.3), as pure
// functions over byte strings: permission words, password padding, the O and U entries, the
// file key, the user and owner password checks, per-object keys and the encryption of one
// string or stream, and new file identifiers.
//
// Nothing here knows about PDF objects: the caller reads the Encrypt dictionary and the
// trailer's ID, fills a TPDFSecurityParams and passes byte strings in; keys and entries come
// back as byte strings. Revisions 5 and 6 (AES-256, ISO 32000-2, 7.6.4.3) have functions of
// their own at the end: their keys are random and the entries wrap them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "security/tarvel_random_source.h"

namespace kelvorn {

// The 32-byte string that pads every password (ISO 32000-1, 7.6.3.3, algorithm 2 step a).
inline constexpr std::string_view kPasswordPadding(
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
    32);

// The permissions as two groups of four flags.
//   allow:     1 print, 2 copy contents, 4 change, 8 add or change annotations
//   allow_ext: 1 fill in forms, 2 copy for accessibility, 4 assemble, 8 print in high quality
// Only the four low bits of each are meaningful.
struct TPDFAllowFlags {
  std::uint8_t allow = 0;
  std::uint8_t allow_ext = 0;

  bool operator==(const TPDFAllowFlags&) const = default;
};

// --- The application's permission word ---------------------------------------------------
//
// Eight permissions packed into one integer: bit values 1 print, 2 copy, 4 change, 8 annotate,
// 16 fill forms, 32 copy for accessibility, 64 assemble, 128 print in high quality, plus a
// check byte (the low byte XOR 0xCD) in bits 16 to 23 that catches a word not made here.

// Each argument grants its permission only when it equals 1 (2 or -1 grant nothing).
// Nothing granted gives 0xCD0000, everything 0x3200FF.
std::int32_t EncodePermissions(int print, int copy, int change, int annotate, int fill_forms,
                               int copy_for_accessibility, int assemble, int print_high_quality);

// The permission word for the word bits granted (the low byte), with its check byte.
std::int32_t PermissionWordOfBits(std::uint8_t bits);

// True when bits 16 to 23 hold the check byte of the low byte. Bits 8 to 15 and 24 to 31 are
// not looked at.
bool PermissionWordCheckByteValid(std::int32_t word);

// The flags of a permission word: bits 0 to 3 give allow, bits 4 to 7 give allow_ext.
TPDFAllowFlags AllowFlagsFromPermissionWord(std::int32_t word);

// --- The P entry (ISO 32000-1, 7.6.3.2, table 22) ----------------------------------------

// P for the given flags: every bit set except the two lowest, then 4 (print), 8 (change),
// 16 (copy) and 32 (annotations) cleared unless allowed. From revision 3 on also 256 (forms),
// 512 (accessibility), 1024 (assemble) and 2048 (high-quality print) are cleared unless allowed;
// revision 2 knows only the first four permissions and leaves those four bits set.
// Nothing allowed: -64 for revision 2, -3904 from revision 3; everything allowed: -4.
std::int32_t ComputePermissionWord(TPDFAllowFlags flags, int revision);

// The flags that the bits of P grant (the inverse of ComputePermissionWord for revision 3).
TPDFAllowFlags DecodePermissions(std::int32_t p);

// --- Keys and password entries ------------------------------------------------------------

// The cipher that protects strings and streams: RC4 (V 1 and 2, or crypt filter V2), AES-128
// CBC (crypt filter AESV2) or AES-256 CBC (crypt filter AESV3, revisions 5 and 6).
enum class TPDFCryptMethod { RC4, AESV2, AESV3 };

// What the key algorithms need from the Encrypt dictionary and the trailer.
struct TPDFSecurityParams {
  int revision = 0;  // R: 2, 3 or 4
  int version = 0;   // V: 1, 2 or 4; carried for the writer, no algorithm reads it
  // Length n of the file key, 5 to 16: 5 for V 1, else Length / 8. Used as given for every
  // revision, as qpdf and MuPDF do (poppler takes 5 for any revision 2 file).
  int key_length_bytes = 0;
  std::string owner_entry;       // O, as stored (32 bytes in a well-formed file)
  std::string user_entry;        // U, as stored (32 bytes in a well-formed file)
  std::int32_t permissions = 0;  // P
  std::string first_id;          // first element of the trailer's ID (empty when missing)
  bool encrypt_metadata = true;  // EncryptMetadata (meaningful for revision 4 only)
};

// True for the revisions and key lengths handled here: revision 2, 3 or 4 and a key of 5 to 16
// bytes.
bool IsSupportedSecurityParams(const TPDFSecurityParams& params);

// The password cut to 32 bytes and filled up to 32 bytes with kPasswordPadding.
std::string PadPassword(std::string_view password);

// The RC4 key that encrypts O (algorithm 3, steps a to d; also step a of algorithm 7): the
// first key_length_bytes bytes of MD5(PadPassword(owner password)); from revision 3 on those
// bytes are hashed 50 more times, as in algorithm 2. Empty when revision or key length is not
// supported.
std::string ComputeOwnerKey(std::string_view owner_password, int revision, int key_length_bytes);

// The O entry (algorithm 3): the padded user password encrypted with the owner key, by 20 RC4
// passes from revision 3 on. An empty owner password means the user password stands in for
// it. 32 bytes; empty when revision or key length is not supported.
std::string ComputeOwnerEntry(std::string_view owner_password, std::string_view user_password,
                              int revision, int key_length_bytes);

// The file key (algorithm 2): the first key_length_bytes bytes of MD5 of the padded user
// password, O (exactly as stored), the four bytes of P lowest first, the first ID element and,
// for revision 4 without metadata encryption, four 0xFF bytes; from revision 3 on the first
// key_length_bytes bytes of the digest are hashed 50 more times. Empty when params are not
// supported.
std::string ComputeFileKey(std::string_view user_password, const TPDFSecurityParams& params);

// The U entry of revision 2 (algorithm 4): the padding string encrypted with the file key.
// 32 bytes; empty for an empty key.
std::string ComputeUserEntryRevision2(std::string_view file_key);

// The U entry of revisions 3 and 4 (algorithm 5): MD5 of the padding string and the first ID
// element, encrypted by 20 RC4 passes (the key XORed with 0 to 19), followed by 16 zero bytes
// (the standard leaves them arbitrary). 32 bytes; empty for an empty key.
std::string ComputeUserEntryRevision3(std::string_view file_key, std::string_view first_id);

// Algorithm 4 or 5 as params.revision says. Empty when params are not supported.
std::string ComputeUserEntry(std::string_view file_key, const TPDFSecurityParams& params);

// Algorithm 6: the file key when password is the user password of params, else nothing.
// Revision 2 compares the computed U with the stored one byte for byte (both whole); revisions
// 3 and 4 compare the first 16 bytes only. Nothing for unsupported params.
std::optional<std::string> CheckUserPassword(std::string_view password,
                                             const TPDFSecurityParams& params);

// Algorithm 7, steps a and b: the padded user password that O yields when it is decrypted with
// the key of owner_password (one RC4 pass for revision 2, twenty for revisions 3 and 4, the
// key XORed with 19 down to 0). Whether it is right is only known by checking it.
// Nothing for unsupported params.
std::optional<std::string> RecoverUserPassword(std::string_view owner_password,
                                               const TPDFSecurityParams& params);

// Algorithm 7: the file key when password is the owner password of params (the user password
// recovered from O passes algorithm 6), else nothing. Nothing for unsupported params.
std::optional<std::string> CheckOwnerPassword(std::string_view password,
                                              const TPDFSecurityParams& params);

// The entries and the key of new protection.
struct TPDFProtectionKeys {
  std::string owner_entry;  // O, 32 bytes
  std::string user_entry;   // U, 32 bytes
  std::string file_key;     // key_length_bytes bytes
};

// Algorithms 3, 2 and 4 or 5 in that order, for new protection with the given passwords.
// Uses revision, key_length_bytes, permissions, first_id and encrypt_metadata of params;
// its owner_entry and user_entry are ignored. Nothing for unsupported params.
std::optional<TPDFProtectionKeys> ComputeProtectionKeys(std::string_view owner_password,
                                                        std::string_view user_password,
                                                        const TPDFSecurityParams& params);

// --- Per-object encryption ------------------------------------------------------------------

// Algorithm 1: the key of one indirect object: MD5 of the file key, the three low bytes of the
// object number and the two low bytes of the generation (lowest byte first) and, for AESV2,
// the bytes "sAlT"; the first min(file key length + 5, 16) bytes. AESV3 (algorithm 1.A) uses
// the 32-byte file key itself for every object.
std::string ObjectKey(std::string_view file_key, std::uint32_t object_number,
                      std::uint32_t generation, TPDFCryptMethod method);

// One string's bytes or one stream's data encrypted with an object key. RC4 keeps the length;
// AESV2 and AESV3 put a 16-byte IV from random in front and pad to whole blocks (an empty
// input gives 32 bytes). Nothing when the key is empty, when AESV2 gets a key that is not 16
// bytes or AESV3 one that is not 32, or when random cannot deliver bytes.
std::optional<std::string> EncryptString(std::string_view object_key, std::string_view data,
                                         TPDFCryptMethod method,
                                         TTarvelRandomSource& random = SystemRandomSource());

// The length EncryptString gives for plain_size bytes: plain_size for RC4; for AESV2 and
// AESV3 the IV and the data padded to whole blocks.
std::size_t EncryptedSize(std::size_t plain_size, TPDFCryptMethod method);

// EncryptString with the IV given (AES; RC4 has none), appended to out: the plain bytes are
// copied once and encrypted where they land, so a large stream is never held twice. False,
// with out unchanged, when the key is empty or not the AES method's key size.
bool AppendEncrypted(std::string_view object_key, std::string_view data, TPDFCryptMethod method,
                     std::span<const std::uint8_t, 16> iv, std::string& out);

// The reverse of EncryptString. Damaged AES data does not fail: 16 bytes or fewer give an
// empty result, a trailing partial block is ignored and bad padding yields garbage, as with a
// wrong key. Nothing when the key is empty or not the AES method's key size.
std::optional<std::string> DecryptString(std::string_view object_key, std::string_view data,
                                         TPDFCryptMethod method);

// --- File identifiers ---------------------------------------------------------------------

// The current time as text that changes from one moment to the next: nanoseconds since
// 1970-01-01 UTC in decimal digits (no locale involved).
std::string CurrentTimeText();

// A new 16-byte file identifier: MD5 of time_text followed by 16 bytes from random, so two
// files protected in the same instant still get different identifiers (and so different
// keys). Nothing when random cannot deliver bytes.
std::optional<std::string> NewDocumentID(std::string_view time_text, TTarvelRandomSource& random);

// The same with CurrentTimeText().
std::optional<std::string> NewDocumentID(TTarvelRandomSource& random = SystemRandomSource());

// --- Revisions 5 and 6: AES-256 (ISO 32000-2, 7.6.4.3 and 7.6.4.4) ---------------------

// Passwords of revisions 5 and 6 are UTF-8 cut to at most this many bytes.
inline constexpr std::size_t kAES256PasswordMaxBytes = 127;

// The password's first 127 bytes (a password is used as given, without SASLprep).
std::string_view TruncateAES256Password(std::string_view password);

// Algorithm 2.B for revision 6, the plain SHA-256 of the same input for revision 5: the 32-byte
// hash of the password (cut to 127 bytes), an 8-byte salt and user_entry (the 48-byte U when
// the owner password is hashed, empty for the user password; bytes past 48 are not used). Revision
// 6 then runs rounds of AES-128-CBC over 64 copies of password, hash and user_entry, and hashes the
// result with SHA-256, SHA-384 or SHA-512 as the sum of its first 16 bytes mod 3 says: at least 64
// rounds, until the last byte of the encryption is at most the round number minus 32. Empty for
// other revisions.
std::string ComputeAES256PasswordHash(std::string_view password, std::string_view salt,
                                      std::string_view user_entry, int revision);

// A password entry of revisions 5 and 6 and the key entry beside it: U and UE, or O and OE.
struct TPDFAES256PasswordEntries {
  std::string entry;      // 48 bytes: the hash, the 8-byte validation salt, the 8-byte key salt
  std::string key_entry;  // 32 bytes: the file key under AES-256-CBC, no IV and no padding
};

// Algorithm 8: U and UE for user_password and the 32-byte file key, with 16 salt bytes from
// random. Nothing when the file key is not 32 bytes or the revision is not 5 or 6. Raises what
// random.Fill raises.
std::optional<TPDFAES256PasswordEntries> ComputeAES256UserEntries(
    std::string_view user_password, std::string_view file_key, int revision,
    TTarvelRandomSource& random = SystemRandomSource());

// Algorithm 9: O and OE, as algorithm 8 with the 48-byte U in every hash. Nothing when the file
// key is not 32 bytes, U not 48 bytes or the revision is not 5 or 6. Raises what random.Fill
// raises.
std::optional<TPDFAES256PasswordEntries> ComputeAES256OwnerEntries(
    std::string_view owner_password, std::string_view file_key, std::string_view user_entry,
    int revision, TTarvelRandomSource& random = SystemRandomSource());

// Algorithm 10: Perms, the 16 bytes P (lowest byte first), four 0xFF bytes, 'T' or 'F' for
// EncryptMetadata, "adb" and four bytes from random, encrypted as one AES-256 block (ECB) with
// the file key. Nothing when the file key is not 32 bytes. Raises what random.Fill raises.
std::optional<std::string> ComputeAES256PermsEntry(
    std::string_view file_key, std::int32_t permissions, bool encrypt_metadata,
    TTarvelRandomSource& random = SystemRandomSource());

// True when Perms decrypts with the file key to "adb" in bytes 9 to 11, P in bytes 0 to 3 and
// 'T' or 'F' in byte 8 as encrypt_metadata says (algorithm 2.A, step f).
bool CheckAES256PermsEntry(std::string_view file_key, std::string_view perms_entry,
                           std::int32_t permissions, bool encrypt_metadata);

// Which password opened a file of revision 5 or 6.
enum class TPDFPasswordKind { User, Owner };

// The 32-byte file key and the password that yielded it.
struct TPDFAES256FileKey {
  std::string file_key;
  TPDFPasswordKind kind = TPDFPasswordKind::User;
};

// Algorithm 2.A: the file key for password when it is the owner password (checked first, its
// hash with the validation salt of O and all of U equals the first 32 bytes of O; the key is OE
// decrypted with the hash over the key salt) or the user password (the same with U alone and
// UE). Nothing when the password is neither, the revision
// is not 5 or 6, or O and U are shorter than 48 bytes or OE and UE not 32 bytes. Perms is not
// looked at: see CheckAES256PermsEntry.
std::optional<TPDFAES256FileKey> ComputeAES256FileKey(std::string_view password, int revision,
                                                      std::string_view owner_entry,
                                                      std::string_view user_entry,
                                                      std::string_view owner_key_entry,
                                                      std::string_view user_key_entry);

}  // namespace kelvorn
