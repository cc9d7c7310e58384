/*
 * Checks the standard security handler's password, key, permission-word and object-encryption
 * functions against fixed vectors and round trips. The reader table holds Encrypt dictionary
 * entries and file keys from files that outside readers opened; ParamsOf turns a row into the
 * parameter block the functions take, and most tests walk every row. The object tests derive a
 * per-object key with ObjectKey before EncryptString, DecryptString or AppendEncrypted, and pin
 * AES IVs with a fixed random source so cipher text is repeatable. A random source that always
 * throws shows which functions turn a failed draw into an empty result and which let the exception
 * through. The AES-256 part runs revisions 5 and 6 through file-key recovery, entry creation and
 * the Perms check.
 */
#include "security/standard_security.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "security/tarvel_md5.h"
#include "security/tarvel_random_source.h"
#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::BytesToHex;
using testing::HexToBytes;

// A random source that has no bytes to give, as when the operating system's generator fails.
class TFailingRandomSource final : public TTarvelRandomSource {
 public:
  // Throws on every call, even for an empty span, so each test using this source sees whether the
  // code under test turns a failed draw into an empty result or lets the exception escape.
  void Fill(std::span<std::uint8_t> /*out*/) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// ---------------------------------------------------------------------------------------------
// Protected files judged by independent readers. Most rows are files that qpdf 11.3 protected:
// each input was a one-page PDF whose trailer ID was the MD5 of the case name; O, U, P and the
// first ID element were read from the output with `qpdf --json`, the file key with
// `qpdf --show-encryption-key`, which printed the same key for the user and the owner password.
// Their `made_by` names the options after `qpdf --allow-weak-crypto --encrypt USER OWNER`.
// qpdf makes no revision 3 files with keys shorter than 128 bits, so the rows marked "written
// here" are files this code protected (ID 00112233...eeff, /Length 40 or 80) that qpdf
// (--show-encryption-key), poppler (pdfinfo -upw/-opw) and MuPDF (mutool show -p) opened with
// both passwords, showing the encrypted title in plain text.
// ---------------------------------------------------------------------------------------------

struct TReaderCase {
  const char* name;
  // Only printed in failure messages, to tell how the row's file was made.
  const char* made_by;
  // Revision R, 2 to 4 in these rows; the corruption table reads its still_accepted slot as
  // revision minus 2, so a row outside that range would index past it.
  int revision;
  // Version V: 1 in the revision 2 rows, 2 in the revision 3 rows and 4 in the revision 4 rows.
  int version;
  // File key length in bytes: 5 in the revision 2 rows, 5, 10 or 16 in the revision 3 rows, and 16
  // in the revision 4 rows.
  int key_length_bytes;
  const char* user_password;
  const char* owner_password;
  // Signed as it appears in the file, so every row is negative: the unused high bits are set.
  std::int32_t p;
  TPDFAllowFlags granted;  // what P grants, read from its bits by hand
  bool encrypt_metadata;
  // The hex columns below are decoded by HexToBytes into the raw bytes the functions take; O and U
  // are 32 bytes each, and key holds key_length_bytes bytes.
  const char* first_id;
  const char* o;
  // For revisions 3 and 4 only the first 16 bytes of U are fixed; the rows written here hold zeros
  // after them.
  const char* u;
  const char* key;
};

// clang-format off
const TReaderCase kReaderCases[] = {
    {"r2_all_allowed", "qpdf 40",
     2, 1, 5, "user", "owner", -4, {0x0F, 0x0F}, true,
     "5cf3d81749b223153a029c681043cc89",
     "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
     "d51a843d310a7aa3c16a24028a1af5e5a795e83dc2141cd0d12eb82c5b832afc",
     "5b7b24fac0"},
    {"r2_nothing_allowed", "qpdf 40 --print=n --modify=n --extract=n --annotate=n",
     2, 1, 5, "user", "owner", -64, {0x00, 0x0F}, true,
     "9baa72bd6b5fe2a9aa1f992bf3b6dccc",
     "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
     "f8d92db399af6110ef45173227995db897cd09c1794c93e4cc4b821113f3a3b7",
     "022c33c535"},
    {"r2_empty_user", "qpdf 40 --print=n --extract=n",
     2, 1, 5, "", "owner", -24, {0x0C, 0x0F}, true,
     "a6ea080278b0afe055826ae087e458f2",
     "c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab",
     "3a84865a5da84a75d70dfeed21982dc28fb8e26f46cebba626d249d6b9a0154e",
     "aee6bd9138"},
    {"r3_all_allowed", "qpdf 128 --use-aes=n",
     3, 2, 16, "user", "owner", -4, {0x0F, 0x0F}, true,
     "e054137411c9fa90209215f8d7656189",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "47223b888b3216efca8685a3e9797fce0122456a91bae5134273a6db134c87c4",
     "9702b4e37cc1a29e396636376a25ac97"},
    {"r3_restricted", "qpdf 128 --use-aes=n --print=low --modify=annotate --extract=n",
     3, 2, 16, "Kelvorn", "S3cr3t!", -2076, {0x09, 0x07}, true,
     "123e47c2409086305003e022b94fcd24",
     "95cc226efeeef0dc32c9dfc062f9b4d04b306591f6a064d9199b9d9b831290cc",
     "badb47f2a5d6979c97aafbb8f012fe320122456a91bae5134273a6db134c87c4",
     "183b8654b388af46c0645306b527172e"},
    {"r3_long_passwords", "qpdf 128 --use-aes=n --print=none --assemble=n",
     3, 2, 16, "a-user-password-longer-than-32-bytes-xyz",
     "an-owner-password-longer-than-32-bytes!!", -3080, {0x0E, 0x03}, true,
     "3890c6d7e94bf888a6c7a82c44fc9ac9",
     "4e8b24b099d716f32d7a55369af5262806aa018cf875a051897d75123dff78dc",
     "33829f1c87968f48b336234ff467ccde0122456a91bae5134273a6db134c87c4",
     "360a6aa795220c176503acb3085938c0"},
    {"r3_empty_owner", "qpdf 128 --use-aes=n",
     3, 2, 16, "user", "", -4, {0x0F, 0x0F}, true,
     "cc5badcc857db5e5fcc86e0e0e429557",
     "ce69e44fd4717582076b810914829e577152c3110ee581d65e53c64a4e8f578d",
     "2527aeb37756db9a1923a6f0a48a4ed60122456a91bae5134273a6db134c87c4",
     "1c5f30e6f8b3a7bbe6d2cfa06d02eade"},
    {"r3_both_empty", "qpdf 128 --use-aes=n",
     3, 2, 16, "", "", -4, {0x0F, 0x0F}, true,
     "f9f0e2fe3bee15cbcb9f32925bc7e860",
     "36451bd39d753b7c1d10922c28e6665aa4f3353fb0348b536893e3b1db5c579b",
     "12f252f47200090397b515df17f58f250122456a91bae5134273a6db134c87c4",
     "667150d14fde24be3417ecf6bb602037"},
    {"r4_aes_all_allowed", "qpdf 128 --use-aes=y",
     4, 4, 16, "user", "owner", -4, {0x0F, 0x0F}, true,
     "78d2e80d6403f3695a9049e7b6709ef5",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "e393a0e957d1a547cd10f848d0f1b5630122456a91bae5134273a6db134c87c4",
     "43d763214f10af9ed821fa2916bed0c2"},
    {"r4_aes_nothing_allowed", "qpdf 128 --use-aes=y --print=none --modify=none --extract=n",
     4, 4, 16, "user", "owner", -3392, {0x00, 0x02}, true,
     "cd5f9b36ad15e36f7333f108c850304b",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "d0746b0187a5f1e69cedaec6036d09770122456a91bae5134273a6db134c87c4",
     "2df541722488cd6c93b60db43502d985"},
    {"r4_aes_empty_user", "qpdf 128 --use-aes=y --modify=form",
     4, 4, 16, "", "owner", -44, {0x03, 0x0F}, true,
     "15242df2a1f4ad1ba232233305f1dd3e",
     "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
     "46718dfb48a91710c98d1373aa5b5afe0122456a91bae5134273a6db134c87c4",
     "1ce17bddd9d99fd528e44a549cc1d760"},
    {"r4_aes_clear_metadata", "qpdf 128 --use-aes=y --cleartext-metadata",
     4, 4, 16, "user", "owner", -4, {0x0F, 0x0F}, false,
     "660b40cd31dd542e25245c4a8b00d6ce",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "92ec20e7d0df70b474c10dabba6d48c60122456a91bae5134273a6db134c87c4",
     "2b13b73e797715b57ae25def78104ae0"},
    {"r3_40_bit_key", "written here",
     3, 2, 5, "u", "o", -3904, {0x00, 0x00}, true,
     "00112233445566778899aabbccddeeff",
     "bd9f71f61b5845e2e8a851107d63463a00921e968e74213fe94e70cf262d5afe",
     "d3edb15ae14ed58788028f728058ac7600000000000000000000000000000000",
     "95d8e57fa7"},
    {"r3_80_bit_key", "written here",
     3, 2, 10, "u", "o", -3904, {0x00, 0x00}, true,
     "00112233445566778899aabbccddeeff",
     "62e8ebe1747f219480cbe6c0df6bb6b628c295a8ac20b600ab5649582265904b",
     "bebb1262e5a6f9731992154ac7e05d9700000000000000000000000000000000",
     "9305e57d2134595a5f09"},
};
// clang-format on

// The Encrypt dictionary and ID of a row, as the document reader hands them over.
TPDFSecurityParams ParamsOf(const TReaderCase& c) {
  // Passwords stay out of the parameter block and are passed to each call on their own; every
  // other field the key algorithms read is copied from the row.
  TPDFSecurityParams params;
  params.revision = c.revision;
  params.version = c.version;
  params.key_length_bytes = c.key_length_bytes;
  params.owner_entry = HexToBytes(c.o);
  params.user_entry = HexToBytes(c.u);
  params.permissions = c.p;
  params.first_id = HexToBytes(c.first_id);
  params.encrypt_metadata = c.encrypt_metadata;
  return params;
}

// The password that opens a row as owner: with an empty owner password O was made from the
// user password, which then is the owner password as well.
std::string OwnerPasswordOf(const TReaderCase& c) {
  // An empty C string starts with NUL, so r3_empty_owner opens as owner with "user", and
  // r3_both_empty with the empty string.
  return *c.owner_password != '\0' ? c.owner_password : c.user_password;
}

std::string HexOrNothing(const std::optional<std::string>& bytes) {
  // An empty optional turns into a marker that no hex key can equal, so a failed check shows up
  // readably in the failure message instead of being dereferenced.
  return bytes ? BytesToHex(*bytes) : "<nothing>";
}

TEST(StandardSecurityReaderTable, ComputesOwnerEntry) {
  for (const TReaderCase& c : kReaderCases) {
    // O is computed from the two passwords, revision and key length alone, with no P or ID, so the
    // whole 32-byte entry must match in every row, including the 40- and 80-bit revision 3 rows.
    EXPECT_EQ(BytesToHex(ComputeOwnerEntry(c.owner_password, c.user_password, c.revision,
                                           c.key_length_bytes)),
              c.o)
        << c.name << " (" << c.made_by << ")";
  }
}

TEST(StandardSecurityReaderTable, ComputesFileKeyFromUserPassword) {
  for (const TReaderCase& c : kReaderCases) {
    // The key comes from the user password plus the row's O, P, ID and metadata flag; equal hex
    // proves all 5, 10 or 16 bytes.
    EXPECT_EQ(BytesToHex(ComputeFileKey(c.user_password, ParamsOf(c))), c.key) << c.name;
  }
}

TEST(StandardSecurityReaderTable, ComputesUserEntry) {
  for (const TReaderCase& c : kReaderCases) {
    // The known file key goes straight in, so a mismatch here points at the U computation and not
    // at key derivation.
    const std::string u = BytesToHex(ComputeUserEntry(HexToBytes(c.key), ParamsOf(c)));
    // Revision 2 fixes all 32 bytes of U, so the whole 64-character hex string is compared.
    if (c.revision == 2) {
      EXPECT_EQ(u, c.u) << c.name;
    } else {
      // Revisions 3 and 4 fix the first 16 bytes; qpdf fills the rest its own way, we with zeros.
      EXPECT_EQ(u.substr(0, 32), std::string(c.u).substr(0, 32)) << c.name;
      EXPECT_EQ(u.substr(32), std::string(32, '0')) << c.name;
    }
  }
}

TEST(StandardSecurityReaderTable, PermissionWordMatchesP) {
  for (const TReaderCase& c : kReaderCases) {
    // For revision 2 rows the upper four permissions read back as granted: r2_nothing_allowed has
    // P -64 (0xFFFFFFC0, bits 9 to 12 set) and granted {0x00, 0x0F}.
    EXPECT_EQ(ComputePermissionWord(c.granted, c.revision), c.p) << c.name;
    EXPECT_EQ(DecodePermissions(c.p), c.granted) << c.name;
  }
}

TEST(StandardSecurityReaderTable, NewProtectionReproducesEntriesAndKey) {
  for (const TReaderCase& c : kReaderCases) {
    TPDFSecurityParams params = ParamsOf(c);
    // Placeholder entries show that ComputeProtectionKeys builds O and U from the passwords; a key
    // derived from these placeholders would not match the row.
    params.owner_entry = "ignored";
    params.user_entry = "ignored";
    const std::optional<TPDFProtectionKeys> keys =
        ComputeProtectionKeys(c.owner_password, c.user_password, params);
    ASSERT_TRUE(keys) << c.name;
    EXPECT_EQ(BytesToHex(keys->owner_entry), c.o) << c.name;
    EXPECT_EQ(BytesToHex(keys->file_key), c.key) << c.name;
    // 64 hex characters are all of a revision 2 U; from revision 3 on only the first 16 bytes, 32
    // hex characters, are fixed.
    const std::size_t compared = c.revision == 2 ? 64 : 32;
    EXPECT_EQ(BytesToHex(keys->user_entry).substr(0, compared),
              std::string(c.u).substr(0, compared))
        << c.name;
  }
}

TEST(StandardSecurityReaderTable, AcceptsUserAndOwnerPasswordsWithTheFileKey) {
  for (const TReaderCase& c : kReaderCases) {
    const TPDFSecurityParams params = ParamsOf(c);
    // Both checks return the file key itself rather than a yes or no, so the caller gets the key
    // to decrypt with from either password.
    EXPECT_EQ(HexOrNothing(CheckUserPassword(c.user_password, params)), c.key) << c.name;
    EXPECT_EQ(HexOrNothing(CheckOwnerPassword(OwnerPasswordOf(c), params)), c.key) << c.name;
    // Decrypting O with the owner's key gives back the padded user password.
    EXPECT_EQ(RecoverUserPassword(OwnerPasswordOf(c), params), PadPassword(c.user_password))
        << c.name;
  }
}

TEST(StandardSecurityReaderTable, RejectsWrongPasswords) {
  for (const TReaderCase& c : kReaderCases) {
    const TPDFSecurityParams params = ParamsOf(c);
    const std::string user = c.user_password;
    const std::string owner = OwnerPasswordOf(c);
    // A changed case, a leading space and a prefixed byte each change the padded password, so
    // every one must fail both checks.
    std::vector<std::string> wrong_passwords = {"wrong", "User", " user", "x" + user, "x" + owner};
    // Bytes past the 32nd have no say, so only shorter passwords may grow or lose a byte.
    for (const std::string& right : {user, owner}) {
      if (right.size() < 32) {
        wrong_passwords.push_back(right + "x");
      }
      // Worked case: a 32-byte password minus its last byte is 31 bytes and takes one padding
      // byte, so it differs; at 40 bytes, dropping one would leave the first 32 unchanged and
      // still open the file.
      if (!right.empty() && right.size() <= 32) {
        wrong_passwords.push_back(right.substr(0, right.size() - 1));
      }
    }
    for (const std::string& wrong : wrong_passwords) {
      EXPECT_FALSE(CheckUserPassword(wrong, params)) << c.name << " / " << wrong;
      EXPECT_FALSE(CheckOwnerPassword(wrong, params)) << c.name << " / " << wrong;
    }
    // Skipped where the two coincide, as in r3_empty_owner and r3_both_empty, where
    // OwnerPasswordOf returns the user password.
    if (owner != user) {
      // The owner password is not a user password, nor the user password an owner password.
      EXPECT_FALSE(CheckUserPassword(owner, params)) << c.name;
      EXPECT_FALSE(CheckOwnerPassword(user, params)) << c.name;
    }
  }
}

// A password longer than 32 bytes counts by its first 32 bytes only.
TEST(StandardSecurityReaderTable, PasswordsCountByTheirFirst32Bytes) {
  // ASSERT_STREQ stops the test if the table is reordered and index 5 names another row.
  const TReaderCase& c = kReaderCases[5];
  ASSERT_STREQ(c.name, "r3_long_passwords");
  const TPDFSecurityParams params = ParamsOf(c);
  // Both long passwords are 40 bytes; their first 32 must open the file just as the full strings
  // do, whatever follows them.
  const std::string user = std::string(c.user_password).substr(0, 32);
  const std::string owner = std::string(c.owner_password).substr(0, 32);
  EXPECT_EQ(HexOrNothing(CheckUserPassword(user, params)), c.key);
  EXPECT_EQ(HexOrNothing(CheckUserPassword(user + "anything", params)), c.key);
  EXPECT_EQ(HexOrNothing(CheckOwnerPassword(owner, params)), c.key);
  // 31 bytes take one padding byte at the end, so the padded password changes and the check must
  // fail.
  EXPECT_FALSE(CheckUserPassword(user.substr(0, 31), params));
}

struct TCorruption {
  const char* name;
  // Changes a copy of a row's parameters in place; each captureless lambda in the table converts
  // to this plain function pointer.
  void (*apply)(TPDFSecurityParams&);
  bool still_accepted[3];  // by revision 2, 3, 4
};

// Every row holds a 32-byte O and U and a 16-byte ID, so the indexes 0, 15, 16 and 31 are in
// range; "P changed" flips the print bit (4), and only U bytes 17 to 32 and, below revision 4,
// EncryptMetadata leave the checks passing.
const TCorruption kCorruptions[] = {
    {"O byte 1 flipped", [](TPDFSecurityParams& p) { p.owner_entry[0] ^= 1; }, {0, 0, 0}},
    {"O byte 32 flipped", [](TPDFSecurityParams& p) { p.owner_entry[31] ^= 0x40; }, {0, 0, 0}},
    {"U byte 1 flipped", [](TPDFSecurityParams& p) { p.user_entry[0] ^= 1; }, {0, 0, 0}},
    {"U byte 16 flipped", [](TPDFSecurityParams& p) { p.user_entry[15] ^= 1; }, {0, 0, 0}},
    // Bytes 17 to 32 of U are arbitrary padding from revision 3 on.
    {"U byte 17 flipped", [](TPDFSecurityParams& p) { p.user_entry[16] ^= 1; }, {0, 1, 1}},
    {"U byte 32 flipped", [](TPDFSecurityParams& p) { p.user_entry[31] ^= 1; }, {0, 1, 1}},
    {"U cut to 16 bytes", [](TPDFSecurityParams& p) { p.user_entry.resize(16); }, {0, 1, 1}},
    {"U cut to 15 bytes", [](TPDFSecurityParams& p) { p.user_entry.resize(15); }, {0, 0, 0}},
    {"U empty", [](TPDFSecurityParams& p) { p.user_entry.clear(); }, {0, 0, 0}},
    {"O empty", [](TPDFSecurityParams& p) { p.owner_entry.clear(); }, {0, 0, 0}},
    {"P changed", [](TPDFSecurityParams& p) { p.permissions ^= 4; }, {0, 0, 0}},
    {"ID changed", [](TPDFSecurityParams& p) { p.first_id[0] ^= 1; }, {0, 0, 0}},
    {"ID missing", [](TPDFSecurityParams& p) { p.first_id.clear(); }, {0, 0, 0}},
    // EncryptMetadata enters the key from revision 4 on only.
    {"EncryptMetadata flipped",
     [](TPDFSecurityParams& p) { p.encrypt_metadata = !p.encrypt_metadata; },
     {1, 1, 0}},
};

TEST(StandardSecurityReaderTable, CorruptedEntriesAreRejected) {
  for (const TReaderCase& c : kReaderCases) {
    for (const TCorruption& corruption : kCorruptions) {
      TPDFSecurityParams params = ParamsOf(c);
      corruption.apply(params);
      // Revision 4 rows read slot 2; "U cut to 16 bytes" passes from revision 3 on because only
      // the first 16 bytes of U are compared there, while 15 bytes are too few.
      const bool accepted = corruption.still_accepted[c.revision - 2];
      // User and owner checks are held to the same verdict for each corruption: a row stays
      // readable by both passwords or by neither.
      EXPECT_EQ(CheckUserPassword(c.user_password, params).has_value(), accepted)
          << c.name << " / " << corruption.name;
      EXPECT_EQ(CheckOwnerPassword(OwnerPasswordOf(c), params).has_value(), accepted)
          << c.name << " / " << corruption.name;
    }
  }
}

TEST(StandardSecurity, UnsupportedParametersGiveNothing) {
  // kReaderCases[3] is r3_all_allowed, a supported baseline; each case then changes only the
  // revision and the key length.
  TPDFSecurityParams good = ParamsOf(kReaderCases[3]);
  ASSERT_TRUE(IsSupportedSecurityParams(good));
  struct TCase {
    const char* name;
    int revision;
    int key_length_bytes;
  };
  // Revisions 5 and 6 belong to the AES-256 functions further down; key lengths outside 5 to 16
  // bytes, including zero and negative ones, are refused even where the revision alone would be
  // valid.
  const TCase cases[] = {{"revision 1", 1, 16},          {"revision 5", 5, 16},
                         {"revision 6", 6, 32},          {"key of 4 bytes", 3, 4},
                         {"key of 17 bytes", 3, 17},     {"key of 0 bytes", 2, 0},
                         {"negative key length", 3, -16}};
  for (const TCase& c : cases) {
    TPDFSecurityParams params = good;
    params.revision = c.revision;
    params.key_length_bytes = c.key_length_bytes;
    EXPECT_FALSE(IsSupportedSecurityParams(params)) << c.name;
    // Unsupported parameters give an empty string from the byte-returning functions and an empty
    // optional from the others, with no exception thrown.
    EXPECT_EQ(ComputeFileKey("user", params), "") << c.name;
    EXPECT_EQ(ComputeUserEntry("0123456789abcdef", params), "") << c.name;
    // ComputeOwnerEntry takes revision and length directly rather than a parameter block, so it
    // must refuse the same values on its own.
    EXPECT_EQ(ComputeOwnerEntry("owner", "user", c.revision, c.key_length_bytes), "") << c.name;
    EXPECT_FALSE(CheckUserPassword("user", params)) << c.name;
    EXPECT_FALSE(CheckOwnerPassword("owner", params)) << c.name;
    EXPECT_FALSE(RecoverUserPassword("owner", params)) << c.name;
    EXPECT_FALSE(ComputeProtectionKeys("owner", "user", params)) << c.name;
  }
}

// Key lengths between 40 and 128 bits take part in every step, and revision 3 rehashes only
// the key's length of the digest: set up and checked again for every length.
TEST(StandardSecurity, EveryKeyLengthRoundTrips) {
  // Revision 2 is driven here through lengths 6 to 16 as well, which the reader rows never use
  // with it.
  for (int revision = 2; revision <= 4; ++revision) {
    for (int length = 5; length <= 16; ++length) {
      TPDFSecurityParams params;
      params.revision = revision;
      params.key_length_bytes = length;
      // -3904 is 0xFFFFF0C0: no permission granted under the revision 3 layout.
      params.permissions = -3904;
      params.first_id = HexToBytes("00ff00ff00ff00ff00ff00ff00ff00ff");
      const std::optional<TPDFProtectionKeys> keys = ComputeProtectionKeys("o", "u", params);
      ASSERT_TRUE(keys);
      EXPECT_EQ(keys->file_key.size(), static_cast<std::size_t>(length));
      // The entries just made are fed back instead of a row's, so the checks must return exactly
      // the key ComputeProtectionKeys produced.
      params.owner_entry = keys->owner_entry;
      params.user_entry = keys->user_entry;
      EXPECT_EQ(CheckUserPassword("u", params), keys->file_key) << revision << "/" << length;
      EXPECT_EQ(CheckOwnerPassword("o", params), keys->file_key) << revision << "/" << length;
      // "o" as a user password must fail at every length, so the owner and user paths stay apart
      // even with 5-byte keys.
      EXPECT_FALSE(CheckUserPassword("o", params)) << revision << "/" << length;
    }
  }
}

TEST(StandardSecurity, PadPassword) {
  // The hex assert pins all 32 padding bytes, so the expectations below that are built from
  // padding rest on the right constant.
  const std::string padding(kPasswordPadding);
  ASSERT_EQ(BytesToHex(padding),
            "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
  EXPECT_EQ(PadPassword(""), padding);
  // "user" is 4 bytes, so the first 28 padding bytes fill it up to 32.
  EXPECT_EQ(PadPassword("user"), "user" + padding.substr(0, 28));
  // The count constructor keeps the embedded NUL, so padding starts after byte 3, not byte 1: a
  // password is measured by its length, not by a terminator.
  EXPECT_EQ(PadPassword(std::string("a\0b", 3)), std::string("a\0b", 3) + padding.substr(0, 29));
  const std::string exact(32, 'x');
  EXPECT_EQ(PadPassword(exact), exact);
  // A 34-byte input is cut to 32 bytes, dropping "yz" and taking no padding.
  EXPECT_EQ(PadPassword(exact + "yz"), exact);
}

// With both passwords empty, O is the padding string encrypted under the padding string's key.
TEST(StandardSecurity, EmptyPasswordsMakeOwnerEntryFromPaddingAlone) {
  // Index 7 is r3_both_empty; the STREQ guard stops the test if the rows move.
  const TReaderCase& c = kReaderCases[7];
  ASSERT_STREQ(c.name, "r3_both_empty");
  EXPECT_EQ(BytesToHex(ComputeOwnerEntry("", "", 3, 16)), c.o);
  // An empty password pads to the whole padding string, and a 32-byte password is kept as it is,
  // so both must give the same owner key.
  EXPECT_EQ(ComputeOwnerKey("", 3, 16), ComputeOwnerKey(std::string(kPasswordPadding), 3, 16));
}

// ---------------------------------------------------------------------------------------------
// Permission words
// ---------------------------------------------------------------------------------------------

TEST(StandardSecurityPermissions, EncodePermissionsWithCheckByte) {
  struct TCase {
    const char* name;
    // Arguments in EncodePermissions order: print, copy, change, annotate, fill forms,
    // accessibility, assemble, high-quality print, landing on bits 0x01 up to 0x80; only a value
    // of exactly 1 grants.
    int args[8];
    std::uint32_t word;  // check byte (low byte XOR 0xCD) in bits 16 to 23, worked out by hand
  };
  // Worked row "only 1 grants": 2, -1 and 255 grant nothing, leaving change (0x04) and
  // high-quality print (0x80); 0x84 XOR 0xCD is 0x49, giving 0x00490084.
  const TCase cases[] = {
      {"none", {0, 0, 0, 0, 0, 0, 0, 0}, 0x00CD0000},
      {"print", {1, 0, 0, 0, 0, 0, 0, 0}, 0x00CC0001},
      {"copy", {0, 1, 0, 0, 0, 0, 0, 0}, 0x00CF0002},
      {"change", {0, 0, 1, 0, 0, 0, 0, 0}, 0x00C90004},
      {"annotate", {0, 0, 0, 1, 0, 0, 0, 0}, 0x00C50008},
      {"fill forms", {0, 0, 0, 0, 1, 0, 0, 0}, 0x00DD0010},
      {"copy for accessibility", {0, 0, 0, 0, 0, 1, 0, 0}, 0x00ED0020},
      {"assemble", {0, 0, 0, 0, 0, 0, 1, 0}, 0x008D0040},
      {"print high quality", {0, 0, 0, 0, 0, 0, 0, 1}, 0x004D0080},
      {"all", {1, 1, 1, 1, 1, 1, 1, 1}, 0x003200FF},
      {"only 1 grants", {2, -1, 1, 255, 0, 0, 0, 1}, 0x00490084},
  };
  for (const TCase& c : cases) {
    const std::int32_t word = EncodePermissions(c.args[0], c.args[1], c.args[2], c.args[3],
                                                c.args[4], c.args[5], c.args[6], c.args[7]);
    // Compared as unsigned so the expected words can be written as hex literals.
    EXPECT_EQ(static_cast<std::uint32_t>(word), c.word) << c.name;
    EXPECT_TRUE(PermissionWordCheckByteValid(word)) << c.name;
    const TPDFAllowFlags flags = AllowFlagsFromPermissionWord(word);
    // The low nibble of the word becomes allow and the next nibble allow_ext; "all" gives 0x0F and
    // 0x0F, "assemble" gives 0x00 and 0x04.
    EXPECT_EQ(flags.allow, c.word & 0x0F) << c.name;
    EXPECT_EQ(flags.allow_ext, (c.word >> 4) & 0x0F) << c.name;
  }
  // The same words in decimal: 13434880 is 0x00CD0000 and 3277055 is 0x003200FF.
  EXPECT_EQ(EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0), 13434880);
  EXPECT_EQ(EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1), 3277055);
}

TEST(StandardSecurityPermissions, CheckByteCatchesAlteredWords) {
  // Each of the 256 permission bytes, paired with its own check byte, must pass before its
  // single-bit changes are tried.
  for (std::uint32_t low = 0; low < 256; ++low) {
    const auto word = static_cast<std::int32_t>(low | ((low ^ 0xCDu) << 16));
    ASSERT_TRUE(PermissionWordCheckByteValid(word)) << low;
    for (int bit = 0; bit < 8; ++bit) {
      // Any change to the check byte or to the permission byte alone is caught.
      EXPECT_FALSE(PermissionWordCheckByteValid(word ^ (1 << (16 + bit)))) << low << "/" << bit;
      EXPECT_FALSE(PermissionWordCheckByteValid(word ^ (1 << bit))) << low << "/" << bit;
    }
  }
  // A zero word lacks the 0xCD check byte, and 0xFF would need check byte 0x32 (0xFF XOR 0xCD), so
  // both are invalid.
  EXPECT_FALSE(PermissionWordCheckByteValid(0));
  EXPECT_FALSE(PermissionWordCheckByteValid(0xFF));
}

struct TPermissionCase {
  const char* name;
  TPDFAllowFlags flags;
  // Held unsigned so the table can spell P in hex; ComputePermissionWord returns a signed value,
  // which is cast before comparing.
  std::uint32_t p_revision_2;
  std::uint32_t p_revision_3;
};

// Expected P worked out from ISO 32000-1, table 22: bit 3 (4) print, bit 4 (8) modify, bit 5
// (16) copy, bit 6 (32) annotate, bits 9 to 12 (256 to 2048) forms, accessibility, assemble,
// high-quality print; bits 1 and 2 clear, all others set. Revision 2 keeps bits 9 to 12 set.
const TPermissionCase kPermissionCases[] = {
    {"none", {0, 0}, 0xFFFFFFC0, 0xFFFFF0C0},
    {"print", {1, 0}, 0xFFFFFFC4, 0xFFFFF0C4},
    {"copy", {2, 0}, 0xFFFFFFD0, 0xFFFFF0D0},
    {"change", {4, 0}, 0xFFFFFFC8, 0xFFFFF0C8},
    {"annotate", {8, 0}, 0xFFFFFFE0, 0xFFFFF0E0},
    {"fill forms", {0, 1}, 0xFFFFFFC0, 0xFFFFF1C0},
    {"copy for accessibility", {0, 2}, 0xFFFFFFC0, 0xFFFFF2C0},
    {"assemble", {0, 4}, 0xFFFFFFC0, 0xFFFFF4C0},
    {"print high quality", {0, 8}, 0xFFFFFFC0, 0xFFFFF8C0},
    {"print and copy", {3, 0}, 0xFFFFFFD4, 0xFFFFF0D4},
    {"all", {0x0F, 0x0F}, 0xFFFFFFFC, 0xFFFFFFFC},
};

TEST(StandardSecurityPermissions, ComputePermissionWord) {
  for (const TPermissionCase& c : kPermissionCases) {
    EXPECT_EQ(static_cast<std::uint32_t>(ComputePermissionWord(c.flags, 2)), c.p_revision_2)
        << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(ComputePermissionWord(c.flags, 3)), c.p_revision_3)
        << c.name;
    // Revision 4 uses the revision 3 layout, so the table needs no column of its own for it.
    EXPECT_EQ(ComputePermissionWord(c.flags, 4), ComputePermissionWord(c.flags, 3)) << c.name;
  }
  // The same values read as signed: 0xFFFFFFC0 is -64 and 0xFFFFF0C0 is -3904, and adding print
  // (4) and copy (16) gives -3884, the "print and copy" row's 0xFFFFF0D4.
  EXPECT_EQ(ComputePermissionWord({0, 0}, 2), -64);
  EXPECT_EQ(ComputePermissionWord({0, 0}, 3), -3904);
  EXPECT_EQ(ComputePermissionWord({3, 0}, 3), -3884);
  EXPECT_EQ(ComputePermissionWord({0x0F, 0x0F}, 2), -4);
}

TEST(StandardSecurityPermissions, DecodePermissionsRoundTrips) {
  for (const TPermissionCase& c : kPermissionCases) {
    // Revision 3 words decode to exactly the flags they came from, the upper four included.
    EXPECT_EQ(DecodePermissions(static_cast<std::int32_t>(c.p_revision_3)), c.flags) << c.name;
    // The 40-bit level carries only the four low permissions; the other four read as granted.
    const TPDFAllowFlags from_revision_2 =
        DecodePermissions(static_cast<std::int32_t>(c.p_revision_2));
    EXPECT_EQ(from_revision_2.allow, c.flags.allow) << c.name;
    EXPECT_EQ(from_revision_2.allow_ext, 0x0F) << c.name;
  }
  // All 256 flag pairs must round trip through the revision 3 layout, so every allow and allow_ext
  // bit needs a P bit of its own.
  for (int allow = 0; allow < 16; ++allow) {
    for (int allow_ext = 0; allow_ext < 16; ++allow_ext) {
      const TPDFAllowFlags flags{static_cast<std::uint8_t>(allow),
                                 static_cast<std::uint8_t>(allow_ext)};
      EXPECT_EQ(DecodePermissions(ComputePermissionWord(flags, 3)), flags)
          << allow << "/" << allow_ext;
    }
  }
  // Bits outside the eight permissions do not grant anything.
  EXPECT_EQ(DecodePermissions(static_cast<std::int32_t>(0xFFFFF0C3)), (TPDFAllowFlags{0, 0}));
}

// The application's word, through the flags, to the P that qpdf wrote for the same choice.
TEST(StandardSecurityPermissions, WordToPermissionValue) {
  // print, annotate, fill forms, accessibility, assemble; no copy, change, high-quality print.
  const std::int32_t word = EncodePermissions(1, 0, 0, 1, 1, 1, 1, 0);
  // Worked chain: the low byte is 0x79, so allow is 0x09 (print, annotate) and allow_ext 0x07; in
  // the revision 3 layout that adds 4, 32, 256, 512 and 1024 to -3904, giving -2076, the P of
  // r3_restricted (index 4).
  ASSERT_TRUE(PermissionWordCheckByteValid(word));
  EXPECT_EQ(ComputePermissionWord(AllowFlagsFromPermissionWord(word), 3), kReaderCases[4].p);
}

// ---------------------------------------------------------------------------------------------
// Object keys and string encryption
// ---------------------------------------------------------------------------------------------

// Objects of three files protected by qpdf 11.3 with user password "u" and owner password "o",
// streams kept as they were (--stream-data=preserve --object-streams=disable). The cipher text is
// the raw bytes of the string or stream in the file.
struct TObjectCase {
  const char* name;
  TPDFCryptMethod method;
  // Hex file key, 5 bytes in the 40-bit rows and 16 otherwise; ObjectKey turns it into the key for
  // one object.
  const char* file_key;
  std::uint32_t object_number;
  std::uint32_t generation;
  const char* plain;
  // For AESV2 the first 16 cipher bytes are the IV, so a 13-byte title becomes 16 + 16 = 32 bytes;
  // RC4 cipher text is as long as the plain text.
  const char* cipher;
};

// The same texts appear under each key and method, in objects 2 and 5 with generation 0, so a
// wrong byte order in the object key breaks every row.
const TObjectCase kObjectCases[] = {
    {"RC4 40-bit string", TPDFCryptMethod::RC4, "f6af093d26", 2, 0, "Kelvorn title",
     "726e44d9fa516eda9e67b9a5f0"},
    {"RC4 40-bit stream", TPDFCryptMethod::RC4, "f6af093d26", 5, 0,
     "BT /F1 12 Tf 20 100 Td (Kelvorn stream text) Tj ET",
     "021235bd0b907f24afb57b6c71a8210e8dd9b782d29930b9f563b538b424115ed799aa84d5b1c8636223fc0a83ab"
     "6c607155"},
    {"RC4 128-bit string", TPDFCryptMethod::RC4, "fd874bcd8ed3352c82de41ed275fa69c", 2, 0,
     "Kelvorn title", "d0112674d76e105978fea09b6c"},
    {"RC4 128-bit stream", TPDFCryptMethod::RC4, "fd874bcd8ed3352c82de41ed275fa69c", 5, 0,
     "BT /F1 12 Tf 20 100 Td (Kelvorn stream text) Tj ET",
     "4c13f038952dd11f70db6f67acb40fb2e3b99a8ed593c5b48fc3756e9e9d589f6beb83ab0259730265c6ad21f2b2"
     "3272d61c"},
    {"AES-128 string", TPDFCryptMethod::AESV2, "fd874bcd8ed3352c82de41ed275fa69c", 2, 0,
     "Kelvorn title", "730976813b04116243c7e27c81cbf2477942a2bb2c03b776f8e7762da8fe4c69"},
    {"AES-128 stream", TPDFCryptMethod::AESV2, "fd874bcd8ed3352c82de41ed275fa69c", 5, 0,
     "BT /F1 12 Tf 20 100 Td (Kelvorn stream text) Tj ET",
     "1460d4cf9d152788407c013b5283c2807b7f9bf7824ebdbcfdf49e608e28d6bbed400e4fabb062b55b8805c9f015"
     "10a2ccbca54f44058b887e1502eba57c16e8574ec88b7ccbea820359a5c1f5257d54"},
};

TEST(StandardSecurityObjects, DecryptsQpdfObjects) {
  for (const TObjectCase& c : kObjectCases) {
    const std::string key =
        ObjectKey(HexToBytes(c.file_key), c.object_number, c.generation, c.method);
    // Comparing an optional with a C string compares the held value, and an empty optional
    // compares unequal, so a refused decryption fails the expectation.
    EXPECT_EQ(DecryptString(key, HexToBytes(c.cipher), c.method), c.plain) << c.name;
  }
}

// With the IV pinned to the one qpdf chose, encryption reproduces qpdf's bytes exactly.
TEST(StandardSecurityObjects, EncryptsLikeQpdf) {
  for (const TObjectCase& c : kObjectCases) {
    const std::string key =
        ObjectKey(HexToBytes(c.file_key), c.object_number, c.generation, c.method);
    // The source is always built from the first 16 cipher bytes; for AESV2 these are the IV, and
    // RC4 needs none of them.
    TTarvelFixedRandomSource iv(HexToBytes(c.cipher).substr(0, 16));
    EXPECT_EQ(HexOrNothing(EncryptString(key, c.plain, c.method, iv)), c.cipher) << c.name;
  }
}

TEST(StandardSecurityObjects, ObjectKeyLayout) {
  const std::string file_key = HexToBytes("0123456789abcdeffedcba9876543210");
  // Object 70000 (0x011170) generation 1: number bytes lowest first, then the generation.
  const std::string material = file_key + std::string("\x70\x11\x01\x01\x00", 5);
  // With a 16-byte file key, 16 + 5 is capped at 16, so the RC4 key is the whole MD5 digest of the
  // material.
  EXPECT_EQ(ObjectKey(file_key, 70000, 1, TPDFCryptMethod::RC4),
            DigestToBytes(MD5OfBytes(material)));
  // AESV2 hashes the material with "sAlT" appended, so its key differs from the RC4 key for the
  // same object.
  EXPECT_EQ(ObjectKey(file_key, 70000, 1, TPDFCryptMethod::AESV2),
            DigestToBytes(MD5OfBytes(material + "sAlT")));
  // Only the three low bytes of the number and the two low bytes of the generation count.
  EXPECT_EQ(ObjectKey(file_key, 70000 + (1u << 24), 1 + (1u << 16), TPDFCryptMethod::RC4),
            ObjectKey(file_key, 70000, 1, TPDFCryptMethod::RC4));
  // Generations 0 and 1 differ in the first generation byte, which must change the key.
  EXPECT_NE(ObjectKey(file_key, 70000, 0, TPDFCryptMethod::RC4),
            ObjectKey(file_key, 70000, 1, TPDFCryptMethod::RC4));
  // 70000 & 0xFFFF is 4464 (0x1170): it drops the third number byte 0x01, which must still count.
  EXPECT_NE(ObjectKey(file_key, 70000 & 0xFFFF, 1, TPDFCryptMethod::RC4),
            ObjectKey(file_key, 70000, 1, TPDFCryptMethod::RC4));
  // Generation 257 is 0x0101: its second byte must count as well.
  EXPECT_NE(ObjectKey(file_key, 70000, 1 + 256, TPDFCryptMethod::RC4),
            ObjectKey(file_key, 70000, 1, TPDFCryptMethod::RC4));
}

TEST(StandardSecurityObjects, ObjectKeyLengthIsFileKeyPlusFiveUpTo16) {
  // Worked lengths: 5 + 5 is 10, 10 + 5 is 15, 11 + 5 reaches 16, and 16 + 5 is capped at 16.
  for (const auto& [file_key_length, object_key_length] :
       {std::pair{5u, 10u}, std::pair{6u, 11u}, std::pair{10u, 15u}, std::pair{11u, 16u},
        std::pair{16u, 16u}}) {
    const std::string file_key(file_key_length, '\x5a');
    const std::string rc4_key = ObjectKey(file_key, 3, 0, TPDFCryptMethod::RC4);
    EXPECT_EQ(rc4_key.size(), object_key_length) << file_key_length;
    // Object 3, generation 0: the digest of the file key and 03 00 00 00 00, cut to length.
    EXPECT_EQ(rc4_key, DigestToBytes(MD5OfBytes(file_key + std::string("\x03\x00\x00\x00\x00", 5)))
                           .substr(0, object_key_length));
  }
}

TEST(StandardSecurityObjects, RC4RoundTrips) {
  // A 5-byte file key gives a 10-byte RC4 key for object 12.
  const std::string key = ObjectKey(HexToBytes("a477b71bbe"), 12, 0, TPDFCryptMethod::RC4);
  for (const std::string& plain :
       {std::string(), std::string("x"), std::string("with\0NUL\xff bytes", 15),
        std::string(10000, '\x42')}) {
    const std::optional<std::string> cipher = EncryptString(key, plain, TPDFCryptMethod::RC4);
    ASSERT_TRUE(cipher);
    // RC4 adds no IV and no padding, so the length never changes.
    EXPECT_EQ(cipher->size(), plain.size());
    if (!plain.empty()) {
      // Only non-empty text is checked for change, since an empty input has nothing that could
      // differ.
      EXPECT_NE(*cipher, plain);
    }
    EXPECT_EQ(DecryptString(key, *cipher, TPDFCryptMethod::RC4), plain);
  }
}

TEST(StandardSecurityObjects, AESRoundTripsWithPinnedIV) {
  const std::string key =
      ObjectKey(HexToBytes("43d763214f10af9ed821fa2916bed0c2"), 7, 0, TPDFCryptMethod::AESV2);
  // A 16-byte file key gives a 16-byte AES key, as 16 + 5 is capped at 16.
  ASSERT_EQ(key.size(), 16u);
  const std::string iv = HexToBytes("009e604a6e419cd6a010ed980eea3d8a");
  // Lengths around the 16-byte block: 15, 16 and 17 probe the padding boundary, 0 the all-padding
  // case.
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
    const std::string plain(length, static_cast<char>('a' + length % 26));
    // A fresh source for each length, so every encryption starts from the same IV.
    TTarvelFixedRandomSource random(iv);
    const std::optional<std::string> cipher =
        EncryptString(key, plain, TPDFCryptMethod::AESV2, random);
    ASSERT_TRUE(cipher) << length;
    // IV, then the data padded to whole blocks with at least one byte of padding.
    EXPECT_EQ(cipher->size(), 16 + (length / 16 + 1) * 16) << length;
    EXPECT_EQ(cipher->substr(0, 16), iv) << length;
    EXPECT_EQ(DecryptString(key, *cipher, TPDFCryptMethod::AESV2), plain) << length;
  }
}

// The writer's form: the same bytes as EncryptString with that IV, behind what out held.
TEST(StandardSecurityObjects, AppendEncryptedEqualsEncryptStringWithItsIV) {
  const std::string aes_key = HexToBytes("009e604a6e419cd6a010ed980eea3d8a");
  const std::string rc4_key = HexToBytes("a477b71bbe0102030405");
  const std::string iv = HexToBytes("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  // A fixed-extent view over iv's buffer; iv stays alive for every use of the view below.
  const std::span<const std::uint8_t, 16> iv_bytes(reinterpret_cast<const std::uint8_t*>(iv.data()),
                                                   16);
  // AESV3 needs a 32-byte key, made here from the 16-byte key twice.
  const std::string aes256_key = aes_key + aes_key;
  for (const TPDFCryptMethod method :
       {TPDFCryptMethod::RC4, TPDFCryptMethod::AESV2, TPDFCryptMethod::AESV3}) {
    // All three branches are lvalues of the same type, so the reference binds to one of the keys
    // without copying.
    const std::string& key = method == TPDFCryptMethod::RC4     ? rc4_key
                             : method == TPDFCryptMethod::AESV2 ? aes_key
                                                                : aes256_key;
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 4096u}) {
      // The loop repeats the same assertions, so each failure is labelled with the length and the
      // method's enum value.
      SCOPED_TRACE(std::to_string(length) + " method " + std::to_string(static_cast<int>(method)));
      const std::string plain(length, static_cast<char>('A' + length % 26));
      // The same IV that AppendEncrypted receives as a span, so both calls must emit identical
      // bytes.
      TTarvelFixedRandomSource random(iv);
      const std::optional<std::string> expected = EncryptString(key, plain, method, random);
      ASSERT_TRUE(expected);
      // EncryptedSize must predict the output without encrypting: RC4 keeps 4096 at 4096, AESV2
      // turns 16 into 48.
      EXPECT_EQ(EncryptedSize(length, method), expected->size());
      // Starting out non-empty shows that AppendEncrypted adds after the existing bytes instead of
      // replacing them.
      std::string out = "head";
      ASSERT_TRUE(AppendEncrypted(key, plain, method, iv_bytes, out));
      EXPECT_EQ(out, "head" + *expected);
    }
  }
  // Keys the cipher cannot use leave out as it was.
  std::string out = "head";
  // These four fail for an empty RC4 key, a 10-byte and a 17-byte AESV2 key, and a 16-byte AESV3
  // key; none of them may touch out.
  EXPECT_FALSE(AppendEncrypted("", "data", TPDFCryptMethod::RC4, iv_bytes, out));
  EXPECT_FALSE(AppendEncrypted(rc4_key, "data", TPDFCryptMethod::AESV2, iv_bytes, out));
  EXPECT_FALSE(
      AppendEncrypted(std::string(17, 'k'), "data", TPDFCryptMethod::AESV2, iv_bytes, out));
  EXPECT_FALSE(AppendEncrypted(aes_key, "data", TPDFCryptMethod::AESV3, iv_bytes, out));
  // One check after all four calls is enough, since any partial append would still be in out.
  EXPECT_EQ(out, "head");
}

// AESV3 strings and streams: the file key itself, AES-256-CBC behind a 16-byte IV. The cipher
// text is the Title of a file qpdf 11.3 protected (`qpdf --encrypt u o 256`), with the key
// `qpdf --show-encryption-key` printed.
TEST(StandardSecurityObjects, AESV3UsesTheFileKeyAndReadsQpdfStrings) {
  const std::string file_key =
      HexToBytes("d72c7612c59d643020ced4fe741f0ce2717fac381dbc290a68ddf6d895410eab");
  // AESV3 skips the per-object hash: object number and generation have no effect, so both calls
  // return the file key.
  EXPECT_EQ(ObjectKey(file_key, 3, 0, TPDFCryptMethod::AESV3), file_key);
  EXPECT_EQ(ObjectKey(file_key, 70000, 2, TPDFCryptMethod::AESV3), file_key);
  // The 48 bytes are a 16-byte IV and the 19-byte title padded to 32.
  EXPECT_EQ(
      DecryptString(file_key,
                    HexToBytes("c0522861b48ac40cc43149ca983fb3f3e42333c461010ade715b712bb585bc"
                               "a497d633007af82b637cba2fa78608f813"),
                    TPDFCryptMethod::AESV3),
      "Kelvorn AESV3 title");

  const std::string iv = HexToBytes("0f0e0d0c0b0a09080706050403020100");
  for (const std::size_t length : {0u, 1u, 16u, 33u, 1000u}) {
    const std::string plain(length, static_cast<char>('a' + length % 26));
    // A fresh source each round, so every length is encrypted under the same IV.
    TTarvelFixedRandomSource random(iv);
    const std::optional<std::string> cipher =
        EncryptString(file_key, plain, TPDFCryptMethod::AESV3, random);
    ASSERT_TRUE(cipher) << length;
    // Worked sizes: 33 bytes give 16 + 48 = 64, and 1000 bytes give 16 + 1008 = 1024.
    EXPECT_EQ(cipher->size(), EncryptedSize(length, TPDFCryptMethod::AESV3)) << length;
    EXPECT_EQ(cipher->substr(0, 16), iv) << length;
    EXPECT_EQ(DecryptString(file_key, *cipher, TPDFCryptMethod::AESV3), plain) << length;
    // The AES-128 reading of the same bytes is not the plain text.
    if (length > 0) {
      // Decrypting with the first half of the key as AES-128 must not give the text back, so the
      // 256-bit path is really used.
      EXPECT_NE(DecryptString(file_key.substr(0, 16), *cipher, TPDFCryptMethod::AESV2), plain);
    }
  }
  TTarvelFixedRandomSource random(iv);
  // Refused: a 16-byte key for AESV3, a 32-byte key for AESV2, a 31-byte key for AESV3 decryption,
  // and AESV3 encryption whose IV draw throws.
  EXPECT_FALSE(EncryptString(file_key.substr(0, 16), "data", TPDFCryptMethod::AESV3, random));
  EXPECT_FALSE(EncryptString(file_key, "data", TPDFCryptMethod::AESV2, random));
  EXPECT_FALSE(DecryptString(file_key.substr(1), std::string(32, 'x'), TPDFCryptMethod::AESV3));
  TFailingRandomSource failing;
  EXPECT_FALSE(EncryptString(file_key, "data", TPDFCryptMethod::AESV3, failing));
}

TEST(StandardSecurityObjects, MalformedAESDataDoesNotFail) {
  const std::string key = HexToBytes("009e604a6e419cd6a010ed980eea3d8a");
  TTarvelFixedRandomSource random(HexToBytes("ffeeddccbbaa99887766554433221100"));
  // good is 32 bytes: the 16-byte IV and "0123456789" padded to one block.
  const std::string good = *EncryptString(key, "0123456789", TPDFCryptMethod::AESV2, random);
  struct TCase {
    const char* name;
    std::string data;
    // Only the first four cases pin the result to empty; for the others only the size bound below
    // is checked.
    bool empty_result;
  };
  // Up to 17 bytes there is no whole block after the IV, so nothing can be decrypted.
  const TCase cases[] = {
      {"empty", "", true},
      {"shorter than an IV", good.substr(0, 5), true},
      {"IV only", good.substr(0, 16), true},
      {"IV and a partial block", good.substr(0, 17), true},
      {"trailing partial block", good + "abc", false},
      {"last byte damaged", good.substr(0, 31) + "\x01", false},
      {"garbage blocks", std::string(48, '\x7f'), false},
  };
  for (const TCase& c : cases) {
    const std::optional<std::string> plain = DecryptString(key, c.data, TPDFCryptMethod::AESV2);
    // Malformed input still yields a value, never an empty optional.
    ASSERT_TRUE(plain) << c.name;
    // The result never exceeds the data after the IV: the 35 bytes of good + "abc" allow at most
    // 19.
    EXPECT_LE(plain->size(), c.data.size() > 16 ? c.data.size() - 16 : 0) << c.name;
    if (c.empty_result) {
      EXPECT_EQ(*plain, "") << c.name;
    }
  }
  // The three trailing bytes are dropped and the whole block still decrypts to the original text.
  EXPECT_EQ(DecryptString(key, good + "abc", TPDFCryptMethod::AESV2), "0123456789");
}

TEST(StandardSecurityObjects, UnusableKeysGiveNothing) {
  // A source holding no bytes at all.
  TTarvelFixedRandomSource random("");
  // RC4 with an empty key is refused in both directions.
  EXPECT_FALSE(EncryptString("", "data", TPDFCryptMethod::RC4, random));
  EXPECT_FALSE(DecryptString("", "data", TPDFCryptMethod::RC4));
  // AES-128 needs a 16-byte object key: a 5-byte file key gives only 10 bytes.
  const std::string short_key = ObjectKey("12345", 1, 0, TPDFCryptMethod::AESV2);
  EXPECT_FALSE(EncryptString(short_key, "data", TPDFCryptMethod::AESV2, random));
  EXPECT_FALSE(DecryptString(short_key, std::string(32, 'x'), TPDFCryptMethod::AESV2));
  // 17 bytes is no AES-128 key length either.
  EXPECT_FALSE(EncryptString(std::string(17, 'k'), "data", TPDFCryptMethod::AESV2, random));
}

TEST(StandardSecurityObjects, NoRandomBytesNoAESEncryption) {
  TFailingRandomSource failing;
  const std::string key(16, 'k');
  // The throwing source must come back as an empty optional here; an exception escaping the call
  // would fail the test.
  EXPECT_FALSE(EncryptString(key, "data", TPDFCryptMethod::AESV2, failing));
  // RC4 needs no IV.
  EXPECT_TRUE(EncryptString(key, "data", TPDFCryptMethod::RC4, failing));
}

// ---------------------------------------------------------------------------------------------
// File identifiers
// ---------------------------------------------------------------------------------------------

TEST(StandardSecurityDocumentID, HashesTimeTextThenRandomBytes) {
  // RFC 1321, A.5: MD5 of eighty digits, split as 64 bytes of time text and 16 random bytes.
  const std::string digits = "1234567890123456789012345678901234567890123456789012345678901234";
  // The source holds exactly the 16 bytes drawn for an ID, as ASCII digits, so the 64-byte time
  // text and these bytes together form the 80-digit input.
  TTarvelFixedRandomSource random("5678901234567890");
  EXPECT_EQ(HexOrNothing(NewDocumentID(digits, random)), "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(StandardSecurityDocumentID, SameInstantDifferentRandomBytesDiffer) {
  // 32 bytes, so each of the two calls draws its own 16 and the IDs differ for the same time text.
  TTarvelFixedRandomSource random(
      HexToBytes("009e604a6e419cd6a010ed980eea3d8a"
                 "101112131415161718191a1b1c1d1e1f"));
  const std::optional<std::string> first = NewDocumentID("1700000000000000000", random);
  const std::optional<std::string> second = NewDocumentID("1700000000000000000", random);
  ASSERT_TRUE(first && second);
  // An ID is 16 bytes, the size of an MD5 digest.
  EXPECT_EQ(first->size(), 16u);
  EXPECT_NE(*first, *second);
}

TEST(StandardSecurityDocumentID, NoRandomBytesNoID) {
  TFailingRandomSource failing;
  // Both forms, with given time text and without, must give nothing when the draw throws.
  EXPECT_FALSE(NewDocumentID("1700000000000000000", failing));
  EXPECT_FALSE(NewDocumentID(failing));
}

TEST(StandardSecurityDocumentID, CurrentTimeIsDecimalDigits) {
  const std::string text = CurrentTimeText();
  ASSERT_GE(text.size(), 19u);  // nanoseconds since 1970 have had 19 digits since 2001
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
  const std::optional<std::string> id = NewDocumentID();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 16u);
}

// ---------------------------------------------------------------------------------------------
// Revisions 5 and 6 (AES-256). Each row is a file qpdf 11.3 protected with
// `qpdf --encrypt USER OWNER 256 <made_by> -- empty.pdf out.pdf`: O, U, OE, UE, Perms and P
// as written in its Encrypt dictionary, and the file key `qpdf --show-encryption-key` printed
// for both passwords. Revision 6 runs algorithm 2.B over dozens of rounds, so a fault in any of
// its hashes, its AES-128 step or its end test changes every key and check here.

struct TAES256Case {
  // Passed to the fixture by value; the name column also becomes the test instance's name.
  const char* name;
  const char* made_by;
  int revision;
  // Signed P: -4 grants everything; -3376 is -3904 + 528 (copy 16, accessibility 512), and -20
  // (0xFFFFFFEC) lacks only copy.
  std::int32_t permissions;
  const char* user_password;
  const char* owner_password;
  // O and U are 48 bytes (96 hex characters), a 32-byte hash followed by 16 salt bytes; OE and UE
  // are 32 bytes, Perms 16.
  const char* owner_entry;
  const char* user_entry;
  const char* owner_key_entry;
  const char* user_key_entry;
  const char* perms;
  const char* file_key;
};

// The password literals are UTF-8 (the sources are UTF-8 and the compiler keeps them so).
const TAES256Case kAES256Cases[] = {
    {"r6_user_owner", "", 6, -4, "user", "owner",
     "a55771c48119b990fa4fcb378ecb862aeecdf555b1b3b11e7769748dece70a9f722933786ea8becb9301365f62c47"
     "cc0",
     "5fd211645fdf4017e5bf036c8461b7314489f4d18c5166a3a7ab2e36832e9e5703bdbc460d2bca1bea8e28e816774"
     "597",
     "2cc11501520ad843b326c4ee226cadb2e92be19d6fbc9367eb8ac93ae4041e89",
     "52d0c1ec211d935de78d579596ef3c45836e0ff4f6f12fa87f90dea0ea9fc142",
     "6c93436e27bd3d9f58a4fe45a0d6aeb2",
     "820f940daa1390826f8b4fd5e2d88b314033276fce9e9866f82159ebe19d69dd"},
    {"r6_empty_user", "", 6, -4, "", "owner",
     "25d8c319fc9a2685a1fa09903d6f04d0a97fcb0d0d67399d8c0eee0b6f023cc91133685eeedfc1d8c7e57de1b218c"
     "e42",
     "356659a58a5361d87a2daae23fb6c3194dcd62403010913a3df0944ff0c1b381f8736a0a8b654014458f2e236d172"
     "47c",
     "eea1b3d7e3bb867abba5d133df582308d6360ca17d8f3b3fbf9c7c1964627b0c",
     "78050f600861b28f083f29b8f74f1639ebe5053558c34392eeb1e0ee68fa406e",
     "42179391987c34af49310dc88a7fdc66",
     "7f7288586a43b7afc923983b7f318ce66dd96c13f987a2cb2f2984fedc2195f4"},
    {"r6_non_ascii", "--print=none --modify=none", 6, -3376,
     "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x82\xAC\xC3\xA9", "own\xC3\xA9r",
     "649595ece01f6a6252cddcb265c00a0ceb71328c80518c7421a37540f77c778efd3382cf7bc820f674ab8fbf263c1"
     "56c",
     "077ffb364a40a24e586ccbffb759b668f6f3fbd90709cfe14905b218e682b0e3ee8f18c66ae0207e964df27757ffb"
     "931",
     "8125a99bdcf2983d56feab9f16d2b23d4fa4e1cd2da3e7a337513a19cffcb04c",
     "2d85a8f2f494d2132b60dcf590f436b7858f3e2584b3f3cbb2df96fc73523bc3",
     "2a6b6e73d08c25b4726f34e475c50c8d",
     "af496f4415b11e0f26ee801e19c2f03d44c06e12fff345442a6e7bbabbdf4064"},
    {"r5_user_owner", "--force-R5", 5, -4, "user", "owner",
     "cf48b4010691ece4020b915f5ab6ed8f099340254521b35ff9b05a8f680b142e702f784479fb6c49675aa83240783"
     "074",
     "14b13455b52940fd8fcc70b94558f0ac35398d5ef1e5471de57e0cccd6ae7cbb2971081fc49e884bee5631e2078b3"
     "ece",
     "8f859503643edf00f31021d619a9071b6316aa8e0dc5ff14d303bf1f4eab4599",
     "9d5316fb3847e4bc03edc51a92b764cdc23d970105bc486cdbcd440a5fe4accf",
     "2f31699f088b2bcf519072fbdf204ce8",
     "74f93b46e37a36e30108d4207fe4cdb2a2f2cdc606a55fe236676b4be71e3cf5"},
    {"r5_empty_user", "--force-R5 --extract=n", 5, -20, "", "owner",
     "48f7658aefa9610a116c4d2f29464280f61d600365d8ce4724bc7dfffe97bfd4220dc17747ef644abcd74c0a46eab"
     "f81",
     "648e4aab99f662067896cc751c40c52d535da4c73237a5cfb4bf8fc29ddf4c2477bff92ace952cd096ed4c33045a5"
     "e3d",
     "9137df0d6ff8243cf7595265279d8089d06b3a0ace52b43ddf47f2223c6718aa",
     "b61960c6d492d76e14dd5d963d92d65f1e80f148813c4ff0b7af9dc324ee5203",
     "79c6d39276b6eee0c9893ca21d82a0e5",
     "b3729c1132b6514b8960ec3ac9ad878cbc9c090f36005dae3c0ab4a93ad0da47"},
};

// The fixture holds no state; each row of kAES256Cases becomes its own test instance.
class StandardSecurityAES256Files : public ::testing::TestWithParam<TAES256Case> {};

std::optional<TPDFAES256FileKey> OpenCase(const TAES256Case& c, std::string_view password) {
  // Decodes the four hex entries and tries one password, giving the file key and which password
  // matched, or nothing.
  return ComputeAES256FileKey(password, c.revision, HexToBytes(c.owner_entry),
                              HexToBytes(c.user_entry), HexToBytes(c.owner_key_entry),
                              HexToBytes(c.user_key_entry));
}

TEST_P(StandardSecurityAES256Files, BothPasswordsGiveTheFileKeyAndTellWhichTheyAre) {
  const TAES256Case& c = GetParam();
  // Rows with an empty user password pass an empty string_view, which must still open the file as
  // user.
  const auto by_user = OpenCase(c, c.user_password);
  ASSERT_TRUE(by_user.has_value());
  EXPECT_EQ(BytesToHex(by_user->file_key), c.file_key);
  // The user password must be reported as User, never as Owner.
  EXPECT_EQ(by_user->kind, TPDFPasswordKind::User);
  const auto by_owner = OpenCase(c, c.owner_password);
  ASSERT_TRUE(by_owner.has_value());
  EXPECT_EQ(BytesToHex(by_owner->file_key), c.file_key);
  EXPECT_EQ(by_owner->kind, TPDFPasswordKind::Owner);
}

TEST_P(StandardSecurityAES256Files, OtherPasswordsOpenNothing) {
  const TAES256Case& c = GetParam();
  EXPECT_FALSE(OpenCase(c, "wrong").has_value());
  // With no 32-byte padding at revisions 5 and 6, one extra byte on the owner password must change
  // the result.
  EXPECT_FALSE(OpenCase(c, std::string(c.owner_password) + "x").has_value());
  // The other revision's hash does not pass either entry.
  const int other = c.revision == 6 ? 5 : 6;
  EXPECT_FALSE(ComputeAES256FileKey(c.owner_password, other, HexToBytes(c.owner_entry),
                                    HexToBytes(c.user_entry), HexToBytes(c.owner_key_entry),
                                    HexToBytes(c.user_key_entry))
                   .has_value());
}

TEST_P(StandardSecurityAES256Files, PermsMatchesOnlyItsOwnPAndMetadataFlag) {
  const TAES256Case& c = GetParam();
  const std::string key = HexToBytes(c.file_key);
  const std::string perms = HexToBytes(c.perms);
  // Perms binds P and the EncryptMetadata flag under the file key: a changed print bit (4), a
  // flipped flag or one flipped key bit must each fail.
  EXPECT_TRUE(CheckAES256PermsEntry(key, perms, c.permissions, true));
  EXPECT_FALSE(CheckAES256PermsEntry(key, perms, c.permissions ^ 4, true));
  EXPECT_FALSE(CheckAES256PermsEntry(key, perms, c.permissions, false));
  std::string wrong_key = key;
  wrong_key[0] = static_cast<char>(wrong_key[0] ^ 1);
  EXPECT_FALSE(CheckAES256PermsEntry(wrong_key, perms, c.permissions, true));
}

// The name function gives each instance its row's name; gtest accepts only letters, digits and
// underscores there, so row names must keep that form.
INSTANTIATE_TEST_SUITE_P(QpdfFiles, StandardSecurityAES256Files, ::testing::ValuesIn(kAES256Cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// New protection made here opens with both passwords and with no other, for each revision.
struct TAES256RoundTrip {
  const char* name;
  int revision;
  // Owning strings, so the long round trip can hold 127 and 200 bytes.
  std::string user_password;
  std::string owner_password;
};

class StandardSecurityAES256RoundTrip : public ::testing::TestWithParam<TAES256RoundTrip> {};

TEST_P(StandardSecurityAES256RoundTrip, EntriesMadeHereOpenWithTheirPasswords) {
  const TAES256RoundTrip& c = GetParam();
  // 33 bytes, 0x01 to 0x21, feed the random draws for U, O and the Perms entry.
  TTarvelFixedRandomSource random(
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e"
      "\x1f\x20\x21");
  // A known 32-byte file key, so each password's recovered key can be compared with it.
  const std::string file_key =
      HexToBytes("009e604a6e419cd6a010ed980eea3d8a101112131415161718191a1b1c1d1e1f");
  const auto user = ComputeAES256UserEntries(c.user_password, file_key, c.revision, random);
  ASSERT_TRUE(user.has_value());
  ASSERT_EQ(user->entry.size(), 48u);
  ASSERT_EQ(user->key_entry.size(), 32u);
  // The owner entries take the new 48-byte U, as the owner hash covers U; a 32-byte U is refused.
  const auto owner =
      ComputeAES256OwnerEntries(c.owner_password, file_key, user->entry, c.revision, random);
  ASSERT_TRUE(owner.has_value());
  ASSERT_EQ(owner->entry.size(), 48u);
  // Bytes 32 to 47 of each entry are the salts.
  EXPECT_NE(owner->entry.substr(32), user->entry.substr(32));  // fresh salts for each entry

  // Captures owner and user by reference, so both must already hold values when the lambda runs.
  const auto open = [&](std::string_view password) {
    return ComputeAES256FileKey(password, c.revision, owner->entry, user->entry, owner->key_entry,
                                user->key_entry);
  };
  const auto by_user = open(c.user_password);
  ASSERT_TRUE(by_user.has_value());
  EXPECT_EQ(by_user->file_key, file_key);
  // With equal passwords the owner reading wins, as r6_same_passwords expects.
  EXPECT_EQ(by_user->kind,
            c.user_password == c.owner_password ? TPDFPasswordKind::Owner : TPDFPasswordKind::User);
  const auto by_owner = open(c.owner_password);
  ASSERT_TRUE(by_owner.has_value());
  EXPECT_EQ(by_owner->file_key, file_key);
  EXPECT_EQ(by_owner->kind, TPDFPasswordKind::Owner);
  // Worked case for r6_long: "!" plus 200 'o' is cut to "!" plus 126 'o', which differs from 127
  // 'o', so it must still fail.
  EXPECT_FALSE(open("!" + c.owner_password).has_value());

  // Perms made for -3904 (nothing granted) with EncryptMetadata false; checking it as true must
  // then fail.
  const auto perms = ComputeAES256PermsEntry(file_key, -3904, false, random);
  ASSERT_TRUE(perms.has_value());
  EXPECT_EQ(perms->size(), 16u);
  EXPECT_TRUE(CheckAES256PermsEntry(file_key, *perms, -3904, false));
  EXPECT_FALSE(CheckAES256PermsEntry(file_key, *perms, -3904, true));
}

// r6_long uses a 127-byte user password, right at the cut, and a 200-byte owner password that is
// cut to 127.
INSTANTIATE_TEST_SUITE_P(
    Revisions, StandardSecurityAES256RoundTrip,
    ::testing::Values(TAES256RoundTrip{"r6", 6, "user", "owner"},
                      TAES256RoundTrip{"r6_empty_user", 6, "", "owner"},
                      TAES256RoundTrip{"r6_same_passwords", 6, "same", "same"},
                      TAES256RoundTrip{"r6_non_ascii", 6, "\xC3\xA9\xE2\x82\xAC", "\xE6\x97\xA5"},
                      TAES256RoundTrip{"r6_long", 6, std::string(127, 'u'), std::string(200, 'o')},
                      TAES256RoundTrip{"r5", 5, "user", "owner"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(StandardSecurityAES256PasswordHash, PasswordsAreCutAt127Bytes) {
  const std::string salt = "saltsalt";
  const std::string long_password(200, 'p');
  const std::string hash = ComputeAES256PasswordHash(long_password, salt, {}, 6);
  EXPECT_EQ(hash.size(), 32u);
  // Equal to the 127-byte hash and unlike the 126-byte one, which pins the cut at exactly 127
  // bytes.
  EXPECT_EQ(hash, ComputeAES256PasswordHash(long_password.substr(0, 127), salt, {}, 6));
  EXPECT_NE(hash, ComputeAES256PasswordHash(long_password.substr(0, 126), salt, {}, 6));
  EXPECT_EQ(TruncateAES256Password(long_password).size(), 127u);
  // Shorter passwords pass through unchanged.
  EXPECT_EQ(TruncateAES256Password("short"), "short");
}

TEST(StandardSecurityAES256PasswordHash, Revision5IsPlainSHA256OfPasswordSaltAndUserEntry) {
  // SHA-256("userSALTSALTuentry"), from Python's hashlib.
  EXPECT_EQ(BytesToHex(ComputeAES256PasswordHash("user", "SALTSALT", "uentry", 5)),
            "4f61e642fda4af484d7c27c76e70c30e51a8f4aa88fef60e0b3695d3f58e6d56");
  // Revision 6 must not reduce to the revision 5 digest for the same inputs.
  EXPECT_NE(ComputeAES256PasswordHash("user", "SALTSALT", "uentry", 6),
            ComputeAES256PasswordHash("user", "SALTSALT", "uentry", 5));
}

TEST(StandardSecurityAES256Entries, RefusesWrongSizesAndRevisions) {
  TTarvelFixedRandomSource random("");
  const std::string key(32, 'k');
  // Revision 4 gives an empty hash, not an exception.
  EXPECT_TRUE(ComputeAES256PasswordHash("p", "saltsalt", {}, 4).empty());
  // New user entries need a 32-byte file key and revision 5 or 6.
  EXPECT_FALSE(ComputeAES256UserEntries("u", key.substr(0, 16), 6, random).has_value());
  EXPECT_FALSE(ComputeAES256UserEntries("u", key, 4, random).has_value());
  // A 32-byte U where 48 are needed is refused.
  EXPECT_FALSE(ComputeAES256OwnerEntries("o", key, std::string(32, 'u'), 6, random).has_value());
  // A 31-byte key cannot make Perms, and 15 bytes cannot be checked as one.
  EXPECT_FALSE(ComputeAES256PermsEntry(key.substr(1), -4, true, random).has_value());
  EXPECT_FALSE(CheckAES256PermsEntry(key, std::string(15, 'p'), -4, true));
  const std::string entry(48, 'e');
  const std::string key_entry(32, 'k');
  // A 47-byte O, a 31-byte OE and revision 4 each stop key recovery.
  EXPECT_FALSE(ComputeAES256FileKey("", 6, entry.substr(1), entry, key_entry, key_entry));
  EXPECT_FALSE(ComputeAES256FileKey("", 6, entry, entry, key_entry.substr(1), key_entry));
  EXPECT_FALSE(ComputeAES256FileKey("", 4, entry, entry, key_entry, key_entry));
}

TEST(StandardSecurityAES256Entries, NoRandomBytesNoEntries) {
  TFailingRandomSource random;
  const std::string key(32, 'k');
  // Unlike EncryptString and NewDocumentID, these let the source's std::system_error through
  // instead of returning nothing; (void) discards the result inside the macro.
  EXPECT_THROW((void)ComputeAES256UserEntries("u", key, 6, random), std::system_error);
  EXPECT_THROW((void)ComputeAES256PermsEntry(key, -4, true, random), std::system_error);
}

}  // namespace
}  // namespace kelvorn
