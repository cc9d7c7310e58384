/*
 * Derives the keys and password entries of the Standard security handler and encrypts object data
 * with them. For revisions 2 to 4, MD5 and RC4 produce O, the file key and U, in that order,
 * because the file key hashes O and U is made from the file key. Reading goes back the other way:
 * CheckUserPassword, or CheckOwnerPassword through the user password it recovers from O, yields
 * the file key, ObjectKey turns it into a per-object key, and the encrypt and decrypt functions
 * apply RC4, AES-128 or AES-256. Revisions 5 and 6 hash passwords with SHA-2 and salts, wrap a
 * 32-byte file key and seal P in a one-block Perms entry.
 */
#include "security/standard_security.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <span>
#include <system_error>
#include <utility>

#include "security/permission_table.h"
#include "security/tarvel_aes128.h"
#include "security/tarvel_aes256.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_rc4.h"
#include "security/tarvel_sha256.h"
#include "security/tarvel_sha512.h"

namespace kelvorn {
namespace {

// Key lengths of 40 to 128 bits in whole bytes (ISO 32000-1, table 20, Length).
constexpr int kMinKeyBytes = 5;
// 16 is also the size of an MD5 digest, so DigestPrefix and RehashDigest stay inside the digest
// for every accepted length.
constexpr int kMaxKeyBytes = 16;

// Revision 3 and later strengthen the key derivations with 50 extra MD5 rounds and the O and U
// encryptions with 19 extra RC4 passes (algorithms 2, 3 and 5).
constexpr int kExtraMD5Rounds = 50;
// One pass with the key itself plus 19 with the key XORed by the pass number; XOR with 0 leaves a
// key unchanged, so loops starting at pass 0 need no separate first pass.
constexpr int kRC4Passes = 20;

// Revisions 3 and later compare only the first 16 bytes of U: the rest is arbitrary padding.
constexpr std::size_t kUserEntryCheckedBytes = 16;

bool IsSupportedRevision(int revision) { return revision >= 2 && revision <= 4; }

bool IsSupportedKeyLength(int key_length_bytes) {
  return key_length_bytes >= kMinKeyBytes && key_length_bytes <= kMaxKeyBytes;
}

// length must not exceed 16; every caller passes a checked key length or a value capped at 16.
std::string DigestPrefix(const TMD5Digest& digest, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

// MD5 applied again `rounds` times to the first `length` bytes of the previous digest.
TMD5Digest RehashDigest(TMD5Digest digest, int rounds, std::size_t length) {
  // Each round hashes only the first length bytes of the previous digest but keeps all 16; with a
  // 5-byte key every round hashes 5 bytes, and the caller truncates afterwards.
  for (int round = 0; round < rounds; ++round) {
    digest = MD5OfBytes(std::span<const std::uint8_t>(digest.data(), length));
  }
  return digest;
}

// The key with every byte XORed with value: the per-pass keys of the 20-pass RC4 loops.
std::string XorKey(std::string_view key, std::uint8_t value) {
  std::string result(key);
  for (char& c : result) {
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ value);
  }
  return result;
}

// P as four bytes, lowest first, whatever the machine's byte order (algorithm 2 step d).
std::string PermissionBytes(std::int32_t permissions) {
  // Example: P = -3900, which is 0xFFFFF0C4, gives the bytes C4 F0 FF FF.
  const auto p = static_cast<std::uint32_t>(permissions);
  std::string bytes(4, '\0');
  for (std::size_t n = 0; n < 4; ++n) {
    bytes[n] = static_cast<char>((p >> (8 * n)) & 0xFF);
  }
  return bytes;
}

// The key size of an AES method: 32 bytes for AESV3, 16 for AESV2.
std::size_t AESKeySize(TPDFCryptMethod method) {
  // AESV2 takes the AES-128 block size, 16 bytes, which equals its key size; every method other
  // than AESV3 gets 16, and RC4 callers return before asking.
  return method == TPDFCryptMethod::AESV3 ? TTarvelAES256::kKeySize : TTarvelAES128::kBlockSize;
}

// A 32-byte AESV3 key as the cipher takes it (the caller has checked the size).
std::array<std::uint8_t, 32> ToKey256(std::string_view key) {
  std::array<std::uint8_t, 32> block{};
  std::copy_n(key.begin(), std::min(block.size(), key.size()), block.begin());
  return block;
}

std::array<std::uint8_t, 16> ToKeyBlock(std::string_view key) {
  std::array<std::uint8_t, 16> block{};
  // Copies exactly 16 bytes unchecked, so key must hold at least 16; each caller first requires
  // the size AESKeySize gives.
  std::copy_n(key.begin(), block.size(), reinterpret_cast<char*>(block.data()));
  return block;
}

}  // namespace

// Argument n sets bit 1 << n of the word, matching the table's word bits from print (1) to print
// in high quality (128); only the value 1 grants, so 2 or -1 count as refused. Example: print and
// copy alone give bits 3 and the word 0xCE0003.
std::int32_t EncodePermissions(int print, int copy, int change, int annotate, int fill_forms,
                               int copy_for_accessibility, int assemble, int print_high_quality) {
  const int granted[] = {print,      copy,
                         change,     annotate,
                         fill_forms, copy_for_accessibility,
                         assemble,   print_high_quality};
  std::uint8_t bits = 0;
  for (std::size_t n = 0; n < std::size(granted); ++n) {
    if (granted[n] == 1) {
      bits = static_cast<std::uint8_t>(bits | (1u << n));
    }
  }
  return PermissionWordOfBits(bits);
}

std::int32_t PermissionWordOfBits(std::uint8_t bits) {
  const std::uint32_t word = bits;
  // The low byte keeps the bits and bits 16 to 23 hold the low byte XORed with 0xCD; the rest
  // stays zero. Example: bits 5 give 0xC8 there and the word 0xC80005.
  return static_cast<std::int32_t>(word + (((word ^ 0xABCDu) & 0xFFu) << 16));
}

bool PermissionWordCheckByteValid(std::int32_t word) {
  const auto w = static_cast<std::uint32_t>(word);
  // Only the low byte and bits 16 to 23 are compared; bits 8 to 15 and 24 to 31 may hold anything.
  // Example: 0xC80005 passes, 0xC80004 fails since 4 XOR 0xCD is 0xC9.
  return (((w & 0xFFFFu) ^ 0xABCDu) & 0xFFu) == ((w & 0xFF0000u) >> 16);
}

TPDFAllowFlags AllowFlagsFromPermissionWord(std::int32_t word) {
  const auto w = static_cast<std::uint32_t>(word);
  // Reads only the low byte, split into halves, and ignores the check byte, so a word failing
  // PermissionWordCheckByteValid still yields flags.
  return {static_cast<std::uint8_t>(w & 0x0Fu), static_cast<std::uint8_t>((w >> 4) & 0x0Fu)};
}

// Each permission absent from the word clears its P bit, but only at revisions that carry it.
// Example: flags {1, 0}, print alone, clear bit positions 3, 4, 5 and 8 to 11 (from 0) at revision
// 3, giving 0xFFFFF0C4 (-3900); at revision 2 only 3, 4 and 5 clear, giving 0xFFFFFFC4.
std::int32_t ComputePermissionWord(TPDFAllowFlags flags, int revision) {
  // The flags are the permission word's low byte in two halves.
  const unsigned word_bits = (flags.allow & 0x0Fu) | ((flags.allow_ext & 0x0Fu) << 4);
  // Bits 1 and 2 must be 0; every reserved bit stays 1 (ISO 32000-1, 7.6.3.2). A reader of
  // revision 2 ignores the bits of the permissions it does not know, so they stay set.
  std::uint32_t p = 0xFFFFFFFCu;
  for (const TPermission& permission : kPermissions) {
    if ((word_bits & permission.word_bit) == 0 && CarriedAtRevision(permission, revision)) {
      p &= ~permission.p_bit;
    }
  }
  return static_cast<std::int32_t>(p);
}

// Sets a word bit for every P bit present, whatever the revision. A revision 2 P keeps unknown
// bits set, so 0xFFFFFFC4 decodes to allow 1 and allow_ext 0xF: print plus the four permissions
// revision 2 cannot carry.
TPDFAllowFlags DecodePermissions(std::int32_t p) {
  const auto bits = static_cast<std::uint32_t>(p);
  unsigned word_bits = 0;
  for (const TPermission& permission : kPermissions) {
    if ((bits & permission.p_bit) != 0) {
      word_bits |= permission.word_bit;
    }
  }
  return {static_cast<std::uint8_t>(word_bits & 0x0Fu),
          static_cast<std::uint8_t>((word_bits >> 4) & 0x0Fu)};
}

bool IsSupportedSecurityParams(const TPDFSecurityParams& params) {
  return IsSupportedRevision(params.revision) && IsSupportedKeyLength(params.key_length_bytes);
}

// The result always has the padding's length: the password cut there, then the padding's opening
// bytes to fill up; an empty password yields the padding itself.
std::string PadPassword(std::string_view password) {
  std::string padded(password.substr(0, kPasswordPadding.size()));
  padded.append(kPasswordPadding.substr(0, kPasswordPadding.size() - padded.size()));
  return padded;
}

// ISO 32000-1, 7.6.3.4, algorithm 3, steps a to d.
std::string ComputeOwnerKey(std::string_view owner_password, int revision, int key_length_bytes) {
  // An empty string marks unsupported parameters; ComputeOwnerEntry tests for it.
  if (!IsSupportedRevision(revision) || !IsSupportedKeyLength(key_length_bytes)) {
    return {};
  }
  TMD5Digest digest = MD5OfBytes(PadPassword(owner_password));
  const auto length = static_cast<std::size_t>(key_length_bytes);
  if (revision >= 3) {
    // The words of step c feed each round the whole previous digest, but qpdf, poppler and
    // MuPDF all feed only the key's length of it, as algorithm 2 does; only keys shorter than
    // 16 bytes see the difference, and with the whole digest none of those readers would
    // accept the owner password.
    digest = RehashDigest(digest, kExtraMD5Rounds, length);
  }
  // At revision 2 the key is the first key_length_bytes of a single MD5 of the padded password.
  return DigestPrefix(digest, length);
}

// ISO 32000-1, 7.6.3.4, algorithm 3.
std::string ComputeOwnerEntry(std::string_view owner_password, std::string_view user_password,
                              int revision, int key_length_bytes) {
  // Step a: without an owner password the user password is used in its place.
  const std::string key = ComputeOwnerKey(owner_password.empty() ? user_password : owner_password,
                                          revision, key_length_bytes);
  if (key.empty()) {
    return {};
  }
  // O is the padded user password encrypted, so RecoverUserPassword can decrypt it back with the
  // owner key.
  std::string entry = PadPassword(user_password);
  RC4CryptInPlace(key, entry);
  if (revision >= 3) {
    // Passes 1 to 19 use the key XORed with the pass number; RecoverUserPassword runs the same
    // keys from 19 down to 0.
    for (int pass = 1; pass < kRC4Passes; ++pass) {
      RC4CryptInPlace(XorKey(key, static_cast<std::uint8_t>(pass)), entry);
    }
  }
  return entry;
}

// ISO 32000-1, 7.6.3.3, algorithm 2.
std::string ComputeFileKey(std::string_view user_password, const TPDFSecurityParams& params) {
  // Hashes, in this order, the padded password, O, the four bytes of P and the first ID, so O must
  // already be final; ComputeProtectionKeys relies on that order.
  if (!IsSupportedSecurityParams(params)) {
    return {};
  }
  TTarvelMD5 md5;
  md5.Update(PadPassword(user_password));
  md5.Update(params.owner_entry);
  md5.Update(PermissionBytes(params.permissions));
  md5.Update(params.first_id);
  // The four 0xFF bytes join the hash only at revision 4 and later with unencrypted metadata.
  if (params.revision >= 4 && !params.encrypt_metadata) {
    md5.Update(std::string_view("\xFF\xFF\xFF\xFF", 4));
  }
  const auto length = static_cast<std::size_t>(params.key_length_bytes);
  TMD5Digest digest = md5.Final();
  if (params.revision >= 3) {
    digest = RehashDigest(digest, kExtraMD5Rounds, length);
  }
  return DigestPrefix(digest, length);
}

// ISO 32000-1, 7.6.3.4, algorithm 4.
std::string ComputeUserEntryRevision2(std::string_view file_key) {
  if (file_key.empty()) {
    return {};
  }
  return RC4Crypt(file_key, kPasswordPadding);
}

// ISO 32000-1, 7.6.3.4, algorithm 5.
std::string ComputeUserEntryRevision3(std::string_view file_key, std::string_view first_id) {
  if (file_key.empty()) {
    return {};
  }
  TTarvelMD5 md5;
  md5.Update(kPasswordPadding);
  md5.Update(first_id);
  // A 16-byte MD5 of the padding and the first ID, then 20 RC4 passes, then 16 zero bytes below:
  // 32 bytes in all.
  std::string entry = DigestToBytes(md5.Final());
  for (int pass = 0; pass < kRC4Passes; ++pass) {
    RC4CryptInPlace(XorKey(file_key, static_cast<std::uint8_t>(pass)), entry);
  }
  // Step f leaves the last 16 bytes arbitrary; zeros keep the output reproducible.
  entry.append(16, '\0');
  return entry;
}

std::string ComputeUserEntry(std::string_view file_key, const TPDFSecurityParams& params) {
  if (!IsSupportedSecurityParams(params)) {
    return {};
  }
  return params.revision == 2 ? ComputeUserEntryRevision2(file_key)
                              : ComputeUserEntryRevision3(file_key, params.first_id);
}

// ISO 32000-1, 7.6.3.4, algorithm 6.
std::optional<std::string> CheckUserPassword(std::string_view password,
                                             const TPDFSecurityParams& params) {
  if (!IsSupportedSecurityParams(params)) {
    return std::nullopt;
  }
  // The parameters passed the check above, so this key is never empty; a wrong password still
  // yields a key, and only the comparison below rejects it.
  std::string key = ComputeFileKey(password, params);
  const std::string entry = ComputeUserEntry(key, params);
  bool matches = false;
  if (params.revision == 2) {
    // Revision 2 compares the whole entry, so a stored U of any other length never matches.
    matches = entry == params.user_entry;
  } else {
    matches = params.user_entry.size() >= kUserEntryCheckedBytes &&
              std::string_view(entry).substr(0, kUserEntryCheckedBytes) ==
                  std::string_view(params.user_entry).substr(0, kUserEntryCheckedBytes);
  }
  if (!matches) {
    return std::nullopt;
  }
  return key;
}

// ISO 32000-1, 7.6.3.4, algorithm 7, steps a and b.
std::optional<std::string> RecoverUserPassword(std::string_view owner_password,
                                               const TPDFSecurityParams& params) {
  if (!IsSupportedSecurityParams(params)) {
    return std::nullopt;
  }
  const std::string key = ComputeOwnerKey(owner_password, params.revision, params.key_length_bytes);
  // Decrypting O yields the padded user password; PadPassword leaves a string of the padding's
  // length unchanged, so CheckOwnerPassword can pass it on as is.
  std::string user_password = params.owner_entry;
  if (params.revision == 2) {
    // RC4 is its own inverse, so running it once more with the same key undoes the single pass of
    // revision 2.
    RC4CryptInPlace(key, user_password);
  } else {
    // Undo algorithm 3's passes in reverse order.
    for (int pass = kRC4Passes - 1; pass >= 0; --pass) {
      RC4CryptInPlace(XorKey(key, static_cast<std::uint8_t>(pass)), user_password);
    }
  }
  return user_password;
}

// ISO 32000-1, 7.6.3.4, algorithm 7.
std::optional<std::string> CheckOwnerPassword(std::string_view password,
                                              const TPDFSecurityParams& params) {
  const std::optional<std::string> user_password = RecoverUserPassword(password, params);
  if (!user_password) {
    return std::nullopt;
  }
  // Success yields the file key, the same as CheckUserPassword gives for the recovered user
  // password; the result does not say which password was given.
  return CheckUserPassword(*user_password, params);
}

std::optional<TPDFProtectionKeys> ComputeProtectionKeys(std::string_view owner_password,
                                                        std::string_view user_password,
                                                        const TPDFSecurityParams& params) {
  if (!IsSupportedSecurityParams(params)) {
    return std::nullopt;
  }
  // The caller's owner_entry is replaced: O comes first because the file key hashes it, and U last
  // because it is made from the file key.
  TPDFSecurityParams with_owner_entry = params;
  with_owner_entry.owner_entry =
      ComputeOwnerEntry(owner_password, user_password, params.revision, params.key_length_bytes);
  TPDFProtectionKeys keys;
  keys.file_key = ComputeFileKey(user_password, with_owner_entry);
  keys.user_entry = ComputeUserEntry(keys.file_key, with_owner_entry);
  keys.owner_entry = std::move(with_owner_entry.owner_entry);
  return keys;
}

// ISO 32000-1, 7.6.2, algorithm 1, with the AESV2 salt of step b.
std::string ObjectKey(std::string_view file_key, std::uint32_t object_number,
                      std::uint32_t generation, TPDFCryptMethod method) {
  if (method == TPDFCryptMethod::AESV3) {
    return std::string(file_key);  // algorithm 1.A: no per-object key
  }
  // Three low bytes of the object number and two of the generation, lowest first, whatever the
  // machine's byte order.
  const char number_bytes[5] = {
      static_cast<char>(object_number & 0xFF), static_cast<char>((object_number >> 8) & 0xFF),
      static_cast<char>((object_number >> 16) & 0xFF), static_cast<char>(generation & 0xFF),
      static_cast<char>((generation >> 8) & 0xFF)};
  TTarvelMD5 md5;
  md5.Update(file_key);
  md5.Update(std::string_view(number_bytes, sizeof number_bytes));
  if (method == TPDFCryptMethod::AESV2) {
    // Only AESV2 appends these four bytes; RC4 keys hash just the file key and the five number
    // bytes.
    md5.Update(std::string_view("sAlT"));
  }
  // Key length plus five, capped at the digest size: a 5-byte file key gives a 10-byte object key,
  // a 16-byte one gives 16.
  const std::size_t length = std::min<std::size_t>(file_key.size() + 5, 16);
  return DigestPrefix(md5.Final(), length);
}

std::optional<std::string> EncryptString(std::string_view object_key, std::string_view data,
                                         TPDFCryptMethod method, TTarvelRandomSource& random) {
  if (object_key.empty()) {
    return std::nullopt;
  }
  if (method == TPDFCryptMethod::RC4) {
    // RC4 needs no IV, keeps the length and takes any non-empty key.
    return RC4Crypt(object_key, data);
  }
  if (object_key.size() != AESKeySize(method)) {
    return std::nullopt;
  }
  try {
    if (method == TPDFCryptMethod::AESV3) {
      return AESEncryptData(ToKey256(object_key), data, random);
    }
    return AESEncryptData(ToKeyBlock(object_key), data, random);
  } catch (const std::system_error&) {
    // No random bytes for the IV: the data must not be written with a predictable one.
    return std::nullopt;
  }
}

// Matches the layout AppendEncrypted writes. Example: 0 or 15 bytes give 32, and 16 give 48, since
// block-aligned data gets a full block of padding.
std::size_t EncryptedSize(std::size_t plain_size, TPDFCryptMethod method) {
  if (method == TPDFCryptMethod::RC4) {
    return plain_size;
  }
  constexpr std::size_t kBlock = TTarvelAES128::kBlockSize;
  return kBlock + (plain_size / kBlock + 1) * kBlock;  // the IV, then 1 to 16 bytes of padding
}

bool AppendEncrypted(std::string_view object_key, std::string_view data, TPDFCryptMethod method,
                     std::span<const std::uint8_t, 16> iv, std::string& out) {
  if (object_key.empty()) {
    return false;
  }
  const std::size_t start = out.size();
  if (method == TPDFCryptMethod::RC4) {
    out += data;
    RC4CryptInPlace(
        object_key,
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data() + start), data.size()));
    return true;
  }
  // Both failures return before anything is appended, so a false result leaves out unchanged.
  if (object_key.size() != AESKeySize(method)) {
    return false;
  }
  // AESV2 and AESV3 (ISO 32000-1, 7.6.2): the IV, then the data padded with n bytes of value n, in
  // CBC mode.
  constexpr std::size_t kBlock = TTarvelAES128::kBlockSize;
  // Between 1 and 16 bytes: 20 bytes of data get 12, and 32 bytes a whole block of 16.
  const std::size_t pad = kBlock - data.size() % kBlock;
  out.append(reinterpret_cast<const char*>(iv.data()), kBlock);
  out += data;
  out.append(pad, static_cast<char>(pad));
  // The span is taken after the last append, since appending may move the string's buffer; it
  // starts past the IV, which stays in clear.
  const std::span<std::uint8_t> blocks(reinterpret_cast<std::uint8_t*>(out.data() + start + kBlock),
                                       data.size() + pad);
  if (method == TPDFCryptMethod::AESV3) {
    TTarvelAES256 aes;
    aes.SetKey(ToKey256(object_key));
    aes.EncryptCBCInPlace(iv, blocks);
    return true;
  }
  TTarvelAES128 aes;
  aes.SetKey(ToKeyBlock(object_key));
  aes.EncryptCBCInPlace(iv, blocks);
  return true;
}

std::optional<std::string> DecryptString(std::string_view object_key, std::string_view data,
                                         TPDFCryptMethod method) {
  if (object_key.empty()) {
    return std::nullopt;
  }
  if (method == TPDFCryptMethod::RC4) {
    return RC4Crypt(object_key, data);
  }
  if (object_key.size() != AESKeySize(method)) {
    return std::nullopt;
  }
  if (method == TPDFCryptMethod::AESV3) {
    return AESDecryptData(ToKey256(object_key), data);
  }
  return AESDecryptData(ToKeyBlock(object_key), data);
}

std::string CurrentTimeText() {
  // Nanoseconds since the epoch in decimal; 32 characters hold any 64-bit count with its sign.
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  char text[32];
  const std::to_chars_result result = std::to_chars(std::begin(text), std::end(text), nanoseconds);
  return std::string(text, result.ptr);
}

// The ID is the 16-byte MD5 of the time text followed by 16 random bytes; if the random source
// throws system_error there is no ID.
std::optional<std::string> NewDocumentID(std::string_view time_text, TTarvelRandomSource& random) {
  std::array<std::uint8_t, 16> random_bytes{};
  try {
    random.Fill(random_bytes);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  TTarvelMD5 md5;
  md5.Update(time_text);
  md5.Update(std::span<const std::uint8_t>(random_bytes));
  return DigestToBytes(md5.Final());
}

std::optional<std::string> NewDocumentID(TTarvelRandomSource& random) {
  return NewDocumentID(CurrentTimeText(), random);
}

// --- Revisions 5 and 6 ----------------------------------------------------------------------

namespace {

constexpr std::size_t kAES256HashBytes = 32;
constexpr std::size_t kAES256SaltBytes = 8;
// 48 bytes: the 32-byte hash, then the validation salt, then the key salt.
constexpr std::size_t kAES256EntryBytes = kAES256HashBytes + 2 * kAES256SaltBytes;  // U and O
constexpr std::size_t kAES256FileKeyBytes = 32;
constexpr std::size_t kAES256PermsBytes = 16;
// Algorithm 2.B runs at least this many rounds before its end test.
constexpr int kAES256MinHashRounds = 64;
// Each round encrypts this many copies of password, hash and user entry.
constexpr std::size_t kAES256HashRepeats = 64;

bool IsAES256Revision(int revision) { return revision == 5 || revision == 6; }

template <std::size_t N>
std::string StringOfDigest(const std::array<std::uint8_t, N>& digest, std::size_t length = N) {
  return std::string(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(length));
}

template <std::size_t N>
std::array<std::uint8_t, N> ArrayOf(std::string_view bytes) {
  std::array<std::uint8_t, N> result{};
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), result.begin());
  return result;
}

// AES-256-CBC with a zero IV over the 32 bytes of a file key (UE and OE carry no padding).
std::string CryptFileKey(std::string_view hash, std::string_view data, bool encrypt) {
  TTarvelAES256 aes;
  const auto key = ArrayOf<32>(hash);
  const std::array<std::uint8_t, 16> iv{};
  // The same zero IV serves both directions, so decrypting an encrypted 32-byte key returns it.
  return encrypt ? aes.EncryptCBC(key, iv, data) : aes.DecryptCBC(key, iv, data);
}

std::optional<TPDFAES256PasswordEntries> ComputeAES256Entries(std::string_view password,
                                                              std::string_view file_key,
                                                              std::string_view user_entry,
                                                              int revision,
                                                              TTarvelRandomSource& random) {
  if (!IsAES256Revision(revision) || file_key.size() != kAES256FileKeyBytes) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 2 * kAES256SaltBytes> salts{};
  random.Fill(salts);
  const std::string salt_bytes(salts.begin(), salts.end());
  // The first 8 random bytes salt the validation hash and the last 8 the key hash.
  const std::string_view validation_salt = std::string_view(salt_bytes).substr(0, kAES256SaltBytes);
  const std::string_view key_salt = std::string_view(salt_bytes).substr(kAES256SaltBytes);
  TPDFAES256PasswordEntries entries;
  entries.entry = ComputeAES256PasswordHash(password, validation_salt, user_entry, revision);
  // entry becomes 48 bytes, the validation hash followed by both salts, so OpenAES256Entry can
  // read them back.
  entries.entry += salt_bytes;
  // key_entry is the file key encrypted under the hash over the key salt: 32 bytes in, 32 out.
  entries.key_entry = CryptFileKey(
      ComputeAES256PasswordHash(password, key_salt, user_entry, revision), file_key, true);
  return entries;
}

// The file key when password passes the check of entry (hash over the validation salt equals
// the first 32 bytes), else nothing.
std::optional<std::string> OpenAES256Entry(std::string_view password, std::string_view entry,
                                           std::string_view key_entry, std::string_view user_entry,
                                           int revision) {
  // Layout written by ComputeAES256Entries: hash in bytes 0 to 31, validation salt 32 to 39, key
  // salt 40 to 47; ComputeAES256FileKey checks sizes before calling.
  const std::string_view stored_hash = entry.substr(0, kAES256HashBytes);
  const std::string_view validation_salt = entry.substr(kAES256HashBytes, kAES256SaltBytes);
  const std::string_view key_salt =
      entry.substr(kAES256HashBytes + kAES256SaltBytes, kAES256SaltBytes);
  if (ComputeAES256PasswordHash(password, validation_salt, user_entry, revision) != stored_hash) {
    return std::nullopt;
  }
  // Only after the validation hash matches is the key entry decrypted, with the hash over the key
  // salt.
  return CryptFileKey(ComputeAES256PasswordHash(password, key_salt, user_entry, revision),
                      key_entry.substr(0, kAES256FileKeyBytes), false);
}

}  // namespace

std::string_view TruncateAES256Password(std::string_view password) {
  return password.substr(0, std::min(password.size(), kAES256PasswordMaxBytes));
}

// Algorithm 2.B (revision 6) and the plain hash of revision 5.
std::string ComputeAES256PasswordHash(std::string_view password, std::string_view salt,
                                      std::string_view user_entry, int revision) {
  if (!IsAES256Revision(revision)) {
    return {};
  }
  password = TruncateAES256Password(password);
  // At most the 48 bytes of U count; user-password hashes pass an empty user entry.
  user_entry = user_entry.substr(0, std::min(user_entry.size(), kAES256EntryBytes));
  TTarvelSHA256 sha256;
  sha256.Update(password);
  sha256.Update(salt);
  sha256.Update(user_entry);
  const TSHA256Digest first = sha256.Final();
  // Revision 5 stops at the single SHA-256 of password, salt and user entry.
  if (revision == 5) {
    return StringOfDigest(first);
  }
  // K grows to 64 bytes with SHA-512; each round keys AES-128 with its first 16 bytes, takes
  // the next 16 as IV, and the round's result is hashed into the next K.
  std::array<std::uint8_t, 64> k{};
  std::size_t k_length = first.size();
  std::copy(first.begin(), first.end(), k.begin());
  // The longest copy: the longest password, a 64-byte K and a 48-byte U; reserving 64 of them
  // means the block never reallocates inside the loop.
  const std::size_t piece_max = kAES256PasswordMaxBytes + k.size() + kAES256EntryBytes;
  std::string block;
  block.reserve(piece_max * kAES256HashRepeats);
  TTarvelAES128 aes;
  for (int round = 1;; ++round) {
    const std::string_view k_bytes(static_cast<const char*>(static_cast<const void*>(k.data())),
                                   k_length);
    block.clear();
    for (std::size_t copy = 0; copy < kAES256HashRepeats; ++copy) {
      block += password;
      block += k_bytes;
      block += user_entry;
    }
    std::span<std::uint8_t> data(static_cast<std::uint8_t*>(static_cast<void*>(block.data())),
                                 block.size());
    // K is always at least 32 bytes, so its first 16 key AES-128 and bytes 16 to 31 give a full
    // IV.
    aes.SetKey(std::span<const std::uint8_t, 16>(k.data(), 16));
    const std::array<std::uint8_t, 16> iv = ArrayOf<16>(k_bytes.substr(16, 16));
    aes.EncryptCBCInPlace(iv, data);
    // The copies total a multiple of 64 bytes, so every byte is encrypted.
    unsigned sum = 0;
    // Since 256 leaves 1 modulo 3, the sum of the first 16 bytes modulo 3 equals that 128-bit
    // number modulo 3. Example: a sum of 1000 leaves 1, so SHA-384 makes K 48 bytes long.
    for (std::size_t n = 0; n < 16; ++n) {
      sum += data[n];
    }
    switch (sum % 3) {
      case 0: {
        const TSHA256Digest d = SHA256OfBytes(std::span<const std::uint8_t>(data));
        // Each digest overwrites the front of k; older bytes past the new length stay, but
        // k_length keeps them out of the next round.
        std::copy(d.begin(), d.end(), k.begin());
        k_length = d.size();
        break;
      }
      case 1: {
        const TSHA384Digest d = SHA384OfBytes(std::span<const std::uint8_t>(data));
        std::copy(d.begin(), d.end(), k.begin());
        k_length = d.size();
        break;
      }
      default: {
        const TSHA512Digest d = SHA512OfBytes(std::span<const std::uint8_t>(data));
        std::copy(d.begin(), d.end(), k.begin());
        k_length = d.size();
        break;
      }
    }
    // The last byte is at most 255, so the loop ends by round 287.
    if (round >= kAES256MinHashRounds && static_cast<int>(data.back()) <= round - 32) {
      break;
    }
  }
  return StringOfDigest(k, kAES256HashBytes);
}

// Algorithm 8.
std::optional<TPDFAES256PasswordEntries> ComputeAES256UserEntries(std::string_view user_password,
                                                                  std::string_view file_key,
                                                                  int revision,
                                                                  TTarvelRandomSource& random) {
  return ComputeAES256Entries(user_password, file_key, {}, revision, random);
}

// Algorithm 9.
std::optional<TPDFAES256PasswordEntries> ComputeAES256OwnerEntries(std::string_view owner_password,
                                                                   std::string_view file_key,
                                                                   std::string_view user_entry,
                                                                   int revision,
                                                                   TTarvelRandomSource& random) {
  // The owner hashes take the full 48-byte U, so any other size is refused.
  if (user_entry.size() != kAES256EntryBytes) {
    return std::nullopt;
  }
  return ComputeAES256Entries(owner_password, file_key, user_entry, revision, random);
}

// Algorithm 10.
std::optional<std::string> ComputeAES256PermsEntry(std::string_view file_key,
                                                   std::int32_t permissions, bool encrypt_metadata,
                                                   TTarvelRandomSource& random) {
  if (file_key.size() != kAES256FileKeyBytes) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 4> tail{};
  random.Fill(tail);
  // A 16-byte block: P lowest byte first, four 0xFF bytes, T or F for encrypt_metadata, the
  // letters adb, then the four random bytes.
  std::string plain = PermissionBytes(permissions);
  plain.append(4, '\xFF');
  plain.push_back(encrypt_metadata ? 'T' : 'F');
  plain += "adb";
  plain.append(tail.begin(), tail.end());
  TTarvelAES256 aes;
  aes.SetKey(ArrayOf<32>(file_key));
  // A single AES-256 block encrypted with the file key, without IV or chaining.
  return StringOfDigest(aes.EncryptBlock(ArrayOf<16>(plain)));
}

bool CheckAES256PermsEntry(std::string_view file_key, std::string_view perms_entry,
                           std::int32_t permissions, bool encrypt_metadata) {
  if (file_key.size() != kAES256FileKeyBytes || perms_entry.size() < kAES256PermsBytes) {
    return false;
  }
  TTarvelAES256 aes;
  aes.SetKey(ArrayOf<32>(file_key));
  const std::string plain = StringOfDigest(aes.DecryptBlock(ArrayOf<16>(perms_entry)));
  // Bytes 4 to 7 and the random tail are not compared; only P, the adb letters and the metadata
  // letter must match.
  return plain.substr(0, 4) == PermissionBytes(permissions) && plain.substr(9, 3) == "adb" &&
         plain[8] == (encrypt_metadata ? 'T' : 'F');
}

// Algorithm 2.A.
std::optional<TPDFAES256FileKey> ComputeAES256FileKey(std::string_view password, int revision,
                                                      std::string_view owner_entry,
                                                      std::string_view user_entry,
                                                      std::string_view owner_key_entry,
                                                      std::string_view user_key_entry) {
  if (!IsAES256Revision(revision) || owner_entry.size() < kAES256EntryBytes ||
      user_entry.size() < kAES256EntryBytes || owner_key_entry.size() < kAES256FileKeyBytes ||
      user_key_entry.size() < kAES256FileKeyBytes) {
    return std::nullopt;
  }
  // The owner entries hash only the first 48 bytes of U, so extra bytes of U do not matter.
  const std::string_view u48 = user_entry.substr(0, kAES256EntryBytes);
  // The owner entry is tried first, so a password valid for both entries is reported as Owner.
  if (auto key = OpenAES256Entry(password, owner_entry, owner_key_entry, u48, revision)) {
    return TPDFAES256FileKey{std::move(*key), TPDFPasswordKind::Owner};
  }
  // The user check hashes no U, as ComputeAES256UserEntries wrote it.
  if (auto key = OpenAES256Entry(password, user_entry, user_key_entry, {}, revision)) {
    return TPDFAES256FileKey{std::move(*key), TPDFPasswordKind::User};
  }
  return std::nullopt;
}

}  // namespace kelvorn
