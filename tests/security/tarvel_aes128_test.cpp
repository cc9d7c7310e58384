/*
 * Known-answer and property tests check TTarvelAES128 and the AESEncryptData/AESDecryptData
 * helpers against NIST vectors, once for each TAESImplementation through a parameterised suite.
 * Single blocks are checked with SetKey followed by EncryptBlock/DecryptBlock. CBC is checked both
 * with the key-taking EncryptCBC/DecryptCBC and with the in-place forms, which use a key already
 * set on the instance. The data helpers are checked for an IV-first layout, for padding on encrypt
 * and for how padding is stripped from arbitrary decrypted bytes. A separate non-parameterised
 * test compares hardware and portable output on seeded random input and is skipped without AES-NI.
 */
#include "security/tarvel_aes128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "security/tarvel_random_source.h"
#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::BlockToBytes;
using testing::BytesToBlock;
using testing::BytesToHex;
using testing::HexToBlock;
using testing::HexToBytes;

// Views the string's storage as a mutable span of exactly size() bytes, so the in-place CBC calls
// can overwrite it; the span is valid only while the string is not resized.
std::span<std::uint8_t> Writable(std::string& bytes) {
  return {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

// NIST SP 800-38A, F.1 and F.2: key, IV and the four plain-text blocks used throughout.
constexpr const char* kSpKey = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kSpIv = "000102030405060708090a0b0c0d0e0f";
// Four 16-byte blocks (128 hex digits); the padding and incomplete-block tests take prefixes of
// it, so its first block also starts several expected outputs.
constexpr const char* kSpPlain =
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710";
// F.2.1 CBC-AES128.Encrypt / F.2.2 CBC-AES128.Decrypt.
constexpr const char* kSpCbcCipher =
    "7649abac8119b246cee98e9b12e9197d"
    "5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e22229516"
    "3ff1caa1681fac09120eca307586e1a7";

// Every test runs on both implementations; on a CPU without AES-NI both are portable.
class TarvelAES128 : public ::testing::TestWithParam<TAESImplementation> {};

// Runs each TEST_P in this file twice, and the name generator gives each run a readable Best or
// Portable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Implementations, TarvelAES128,
                         ::testing::Values(TAESImplementation::Best, TAESImplementation::Portable),
                         [](const ::testing::TestParamInfo<TAESImplementation>& param_info) {
                           return param_info.param == TAESImplementation::Best ? "Best"
                                                                               : "Portable";
                         });

// One single-block known answer; all three hex strings are 32 digits and are decoded with
// HexToBlock.
struct TBlockCase {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// The first entry's key and plain text are reused by SetKeyReplacesTheKey, so it must stay first.
const TBlockCase kBlockCases[] = {
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 B", kSpKey, "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"SP 800-38A F.1.1 block 1", kSpKey, "6bc1bee22e409f96e93d7e117393172a",
     "3ad77bb40d7a3660a89ecaf32466ef97"},
    {"SP 800-38A F.1.1 block 2", kSpKey, "ae2d8a571e03ac9c9eb76fac45af8e51",
     "f5d3d58503b9699de785895a96fdbaaf"},
    {"SP 800-38A F.1.1 block 3", kSpKey, "30c81c46a35ce411e5fbc1191a0a52ef",
     "43b1cd7f598ece23881b00e3ed030688"},
    {"SP 800-38A F.1.1 block 4", kSpKey, "f69f2445df4f9b17ad2b417be66c3710",
     "7b0c785e27e8ad3f8223207104725dd4"},
};

// Reuses one instance and calls SetKey before each case, so a key change between cases must take
// full effect; each case is checked in both directions.
TEST_P(TarvelAES128, BlockKnownAnswers) {
  TTarvelAES128 aes(GetParam());
  for (const TBlockCase& c : kBlockCases) {
    aes.SetKey(HexToBlock(c.key));
    EXPECT_EQ(BytesToHex(BlockToBytes(aes.EncryptBlock(HexToBlock(c.plain)))), c.cipher) << c.name;
    EXPECT_EQ(BytesToHex(BlockToBytes(aes.DecryptBlock(HexToBlock(c.cipher)))), c.plain) << c.name;
  }
}

TEST_P(TarvelAES128, SetKeyReplacesTheKey) {
  // A fresh instance holds the all-zero key; each SetKey must fully replace the schedule.
  TTarvelAES128 aes(GetParam());
  // Encrypted before any SetKey, so this result comes from the key a fresh instance starts with.
  const auto zero_key_cipher = aes.EncryptBlock(HexToBlock(kBlockCases[0].plain));
  // Setting a different key first means any schedule words left over from it would show up as a
  // mismatch below.
  aes.SetKey(HexToBlock(kBlockCases[0].key));
  aes.SetKey(HexToBlock("00000000000000000000000000000000"));
  EXPECT_EQ(aes.EncryptBlock(HexToBlock(kBlockCases[0].plain)), zero_key_cipher);
  // FIPS-197 C.1 plain text under the zero key, as computed by OpenSSL.
  EXPECT_EQ(BytesToHex(BlockToBytes(zero_key_cipher)), "c8a331ff8edd3db175e1545dbefb760b");
}

TEST_P(TarvelAES128, CbcKnownAnswers) {
  TTarvelAES128 aes(GetParam());
  const std::string plain = HexToBytes(kSpPlain);
  const std::string cipher = HexToBytes(kSpCbcCipher);
  // The 64-byte input is four whole blocks, so the output must match the vector exactly, with no
  // padding and no tail.
  EXPECT_EQ(BytesToHex(aes.EncryptCBC(HexToBlock(kSpKey), HexToBlock(kSpIv), plain)), kSpCbcCipher);
  EXPECT_EQ(BytesToHex(aes.DecryptCBC(HexToBlock(kSpKey), HexToBlock(kSpIv), cipher)), kSpPlain);

  // In place, under the key the calls above left set.
  std::string buffer = plain;
  // Encrypts the copy over itself; moved ahead of the key-taking calls, it would run under the
  // fresh instance's key and fail.
  aes.EncryptCBCInPlace(HexToBlock(kSpIv), Writable(buffer));
  EXPECT_EQ(BytesToHex(buffer), kSpCbcCipher);
  // Decrypting the same buffer with the same IV must restore the original bytes.
  aes.DecryptCBCInPlace(HexToBlock(kSpIv), Writable(buffer));
  EXPECT_EQ(BytesToHex(buffer), kSpPlain);
}

TEST_P(TarvelAES128, CbcIncompleteLastBlockComesOutAsZeros) {
  TTarvelAES128 aes(GetParam());
  // 20 bytes: one whole block plus a 4-byte tail.
  const std::string plain = HexToBytes(kSpPlain).substr(0, 20);
  const std::string cipher = aes.EncryptCBC(HexToBlock(kSpKey), HexToBlock(kSpIv), plain);
  // Output keeps the input's length (40 hex digits = 20 bytes): the first block matches the first
  // F.2.1 cipher block and the 4 tail bytes come out as zeros, neither encrypted nor padded.
  EXPECT_EQ(BytesToHex(cipher), std::string(kSpCbcCipher).substr(0, 32) + "00000000");
  const std::string back = aes.DecryptCBC(HexToBlock(kSpKey), HexToBlock(kSpIv), cipher);
  // Decryption likewise restores only the whole block and turns the tail into zeros, so the round
  // trip loses those 4 bytes.
  EXPECT_EQ(back, plain.substr(0, 16) + std::string(4, '\0'));
}

// Expected outputs computed independently (OpenSSL, AES-128-CBC with PKCS#7 padding) for the
// first n bytes of the SP 800-38A plain text, with its key and IV.
struct TPaddingCase {
  const char* name;
  // Prefix length taken from the 64-byte plain text; PKCS#7 adds 1 to 16 bytes, so 15 gives one
  // block and 16 gives two.
  std::size_t length;
  const char* cipher;  // after the IV
};

// Cases 16, 17 and 64 begin with the first F.2.1 cipher block, because CBC with the same key, IV
// and first plain block gives the same first cipher block.
const TPaddingCase kPaddingCases[] = {
    {"empty: one block of 16 x 0x10", 0, "c84af0b613435d5d9182801a9bd9320b"},
    {"15 bytes: one byte of 0x01", 15, "9be1e579d107a136c031b645a88da750"},
    {"16 bytes: a whole extra block", 16,
     "7649abac8119b246cee98e9b12e9197d8964e0b149c10b7b682e6e39aaeb731c"},
    {"17 bytes: 15 bytes of 0x0f", 17,
     "7649abac8119b246cee98e9b12e9197d34d2d260173113008c28112c77668c86"},
    {"64 bytes: F.2.1 then a padding block", 64,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"
     "8cb82807230e1321d3fae00d18cc2012"},
};

TEST_P(TarvelAES128, EncryptDataPutsPinnedIvFirstAndPads) {
  const std::string plain = HexToBytes(kSpPlain);
  for (const TPaddingCase& c : kPaddingCases) {
    // Recreated for each case so every encryption draws the same 16 bytes as its IV, which makes
    // the output deterministic and lets the expected text begin with kSpIv.
    TTarvelFixedRandomSource random(HexToBytes(kSpIv));
    const std::string out =
        AESEncryptData(HexToBlock(kSpKey), plain.substr(0, c.length), random, GetParam());
    // Output layout: the 16 IV bytes (32 hex digits), then the padded CBC cipher text.
    EXPECT_EQ(BytesToHex(out), std::string(kSpIv) + c.cipher) << c.name;
    // Decryption reads the IV back from the first 16 bytes and strips the padding, recovering the
    // exact prefix.
    EXPECT_EQ(AESDecryptData(HexToBlock(kSpKey), out, GetParam()), plain.substr(0, c.length))
        << c.name;
  }
}

TEST_P(TarvelAES128, RoundTripEveryLengthUpTo100) {
  const auto key = HexToBlock("000102030405060708090a0b0c0d0e0f");
  std::string data;
  // On each pass data holds exactly length bytes, because the new byte is appended only after the
  // checks.
  for (std::size_t length = 0; length <= 100; ++length) {
    const std::string out = AESEncryptData(key, data, SystemRandomSource(), GetParam());
    // IV plus padded length: length 15 gives 16 + 16 = 32, length 16 gives 16 + 32 = 48, and
    // length 100 gives 16 + (6 + 1) * 16 = 128.
    EXPECT_EQ(out.size(), 16 + (length / 16 + 1) * 16) << "length " << length;
    EXPECT_EQ(AESDecryptData(key, out, GetParam()), data) << "length " << length;
    // Byte values are length * 7 truncated to 8 bits, so they vary and include zero and high
    // bytes.
    data.push_back(static_cast<char>(length * 7));
  }
}

// Two encryptions of the same text under the same key must differ in both the IV and the cipher
// text; the test fails if the source returns the same 16 bytes twice.
TEST_P(TarvelAES128, FreshIvForEveryCall) {
  const auto key = HexToBlock(kSpKey);
  const std::string a = AESEncryptData(key, "same text", SystemRandomSource(), GetParam());
  const std::string b = AESEncryptData(key, "same text", SystemRandomSource(), GetParam());
  EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a.substr(16), b.substr(16));
}

// Cipher text whose decrypted last block is chosen directly: the padding rule is applied to
// exactly these bytes.
struct TMalformedCase {
  const char* name;
  std::string plain_blocks;  // what the cipher text after the IV decrypts to (whole blocks)
  std::string trailing;      // extra bytes after the last whole block
  // What AESDecryptData must return once the padding rule has been applied to plain_blocks.
  std::string expected;
};

// Builds count blocks of fill and overwrites the very last byte, which is the one the padding rule
// reads.
std::string Blocks(std::size_t count, char fill, char last) {
  std::string blocks(count * 16, fill);
  blocks.back() = last;
  return blocks;
}

// Traces of the rule: 0x03 on 16 bytes leaves 13, 0x11 (17) on 32 bytes leaves 15, 0x20 (32) on 32
// leaves none, and 0xc8 (200) on 16 leaves none rather than failing.
const TMalformedCase kMalformedCases[] = {
    {"last byte 0 removes nothing", Blocks(1, 'a', '\0'), "", Blocks(1, 'a', '\0')},
    {"other padding bytes are not checked", Blocks(1, 'a', '\x03'), "", std::string(13, 'a')},
    {"last byte above 16 removes that many", Blocks(2, 'a', '\x11'), "", std::string(15, 'a')},
    {"last byte equal to the length empties", Blocks(2, 'a', '\x20'), "", ""},
    {"last byte beyond the length empties", Blocks(1, 'a', '\xc8'), "", ""},
    {"bytes after the last whole block are ignored", Blocks(2, 'a', '\x02'), "xyz",
     std::string(30, 'a')},
    {"less than one block after the IV", "", "0123456789", ""},
};

TEST_P(TarvelAES128, DecryptDataOfMalformedInput) {
  const auto key = HexToBlock(kSpKey);
  TTarvelAES128 aes(GetParam());
  for (const TMalformedCase& c : kMalformedCases) {
    // The blocks are CBC-encrypted under kSpIv and that same IV is prepended, so AESDecryptData
    // recovers exactly plain_blocks before stripping; an empty plain_blocks leaves only the IV and
    // 10 trailing bytes.
    const std::string data =
        HexToBytes(kSpIv) + aes.EncryptCBC(key, HexToBlock(kSpIv), c.plain_blocks) + c.trailing;
    EXPECT_EQ(AESDecryptData(key, data, GetParam()), c.expected) << c.name;
  }
  // An IV and nothing after it, or not even a whole IV.
  for (const std::size_t length : std::initializer_list<std::size_t>{0, 1, 15, 16}) {
    // None of these lengths leaves a whole block after the 16-byte IV, so each must decrypt to an
    // empty string, including exactly 16 bytes.
    EXPECT_EQ(AESDecryptData(key, std::string(length, '\x10'), GetParam()), "")
        << "length " << length;
  }
}

TEST(TarvelAES128Hardware, AgreesWithPortableOnRandomData) {
  // Skipped rather than failed without AES-NI, because both instances would then run the portable
  // code and the comparison would prove nothing.
  if (!TTarvelAES128::HardwareAvailable()) {
    GTEST_SKIP() << "this CPU has no AES-NI";
  }
  TTarvelAES128 hardware(TAESImplementation::Best);
  TTarvelAES128 portable(TAESImplementation::Portable);
  // Ensures the two instances really take different paths; otherwise every comparison below would
  // pass trivially.
  ASSERT_TRUE(hardware.UsesHardware());
  ASSERT_FALSE(portable.UsesHardware());

  // A fixed seed makes keys, IVs and data reproducible between runs, so a failing length can be
  // rerun with identical input.
  std::mt19937 generator(20240611);
  auto random_bytes = [&](std::size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) {
      // Keeps the low 8 bits of each 32-bit output.
      c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
  };
  // Block counts around the four-block interleave of the hardware decryption, and larger.
  const std::size_t lengths[] = {0,   16,  32,  48,   64,   80,   96,         112, 128,
                                 144, 160, 256, 1008, 1024, 4096, 65536 + 48, 25};
  // Each pass draws a fresh key, IV, data and block in a fixed order; length 25 is not a whole
  // number of blocks, so the zeroed tail is compared on both paths too.
  for (const std::size_t length : lengths) {
    const auto key = BytesToBlock(random_bytes(16));
    const auto iv = BytesToBlock(random_bytes(16));
    const std::string data = random_bytes(length);

    const std::string encrypted = hardware.EncryptCBC(key, iv, data);
    EXPECT_EQ(encrypted, portable.EncryptCBC(key, iv, data)) << "length " << length;
    EXPECT_EQ(hardware.DecryptCBC(key, iv, encrypted), portable.DecryptCBC(key, iv, encrypted))
        << "length " << length;
    // Raw random data is also decrypted, so decryption is compared on input that no encryption
    // produced.
    EXPECT_EQ(hardware.DecryptCBC(key, iv, data), portable.DecryptCBC(key, iv, data))
        << "length " << length;

    // The single-block calls run under the key that the CBC calls above left set on each instance.
    const auto block = BytesToBlock(random_bytes(16));
    EXPECT_EQ(hardware.EncryptBlock(block), portable.EncryptBlock(block)) << "length " << length;
    EXPECT_EQ(hardware.DecryptBlock(block), portable.DecryptBlock(block)) << "length " << length;
  }
}

}  // namespace
}  // namespace kelvorn
