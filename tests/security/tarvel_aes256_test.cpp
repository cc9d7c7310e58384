/*
 * Runs the same kind of checks for TTarvelAES256, which takes a 32-byte key but still works on
 * 16-byte blocks and IVs. The checks cover NIST and AESAVS single-block answers, CBC vectors with
 * and without a key argument, zeroed incomplete tails, PKCS#7 outputs with the IV pinned through
 * TTarvelFixedRandomSource, round trips, and the padding rule on chosen decrypted bytes. Each
 * TEST_P runs for both TAESImplementation values, and a separate test compares hardware and
 * portable output on seeded random input when AES-NI is present.
 */
#include "security/tarvel_aes256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "security/tarvel_random_source.h"
#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::ArrayToHex;
using testing::BytesToHex;
using testing::HexToArray;
using testing::HexToBlock;
using testing::HexToBytes;

using TKey = std::array<std::uint8_t, 32>;

// Decodes 64 hex digits into a 32-byte key; block-sized values still go through HexToBlock.
TKey HexToKey(const char* hex) { return HexToArray<32>(hex); }

// Exposes the string's bytes as a writable span of its current size for the in-place CBC calls;
// the span must not outlive a resize of the string.
std::span<std::uint8_t> Writable(std::string& bytes) {
  return {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

// NIST SP 800-38A, F.1.5 and F.2.5: the AES-256 key, and the IV and four plain-text blocks
// shared by all of its examples.
constexpr const char* kSpKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* kSpIv = "000102030405060708090a0b0c0d0e0f";
// The IV and plain text are 16-byte-block values that the longer key does not change; only the
// cipher text depends on the key.
constexpr const char* kSpPlain =
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710";
// F.2.5 CBC-AES256.Encrypt / F.2.6 CBC-AES256.Decrypt.
constexpr const char* kSpCbcCipher =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd6"
    "9cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461"
    "b2eb05e2c39be9fcda6c19078c6a9d1b";

// Every test runs on both implementations; on a CPU without AES-NI both are portable.
class TarvelAES256 : public ::testing::TestWithParam<TAESImplementation> {};

// Names the two runs of each TEST_P Best and Portable.
INSTANTIATE_TEST_SUITE_P(Implementations, TarvelAES256,
                         ::testing::Values(TAESImplementation::Best, TAESImplementation::Portable),
                         [](const ::testing::TestParamInfo<TAESImplementation>& param_info) {
                           return param_info.param == TAESImplementation::Best ? "Best"
                                                                               : "Portable";
                         });

// Key strings are 64 hex digits and plain and cipher strings are 32, matching the 32-byte key and
// the 16-byte block.
struct TBlockCase {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// 64 hex digits, shared by the GFSbox entry and the SetKey test.
constexpr const char* kZeroKey = "0000000000000000000000000000000000000000000000000000000000000000";

// Entry 0 supplies the key and plain text reused by SetKeyReplacesTheKey and the round-trip test,
// so it must stay first.
const TBlockCase kBlockCases[] = {
    {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP 800-38A F.1.5 block 1", kSpKey, "6bc1bee22e409f96e93d7e117393172a",
     "f3eed1bdb5d2a03c064b5a7e3db181f8"},
    {"SP 800-38A F.1.5 block 2", kSpKey, "ae2d8a571e03ac9c9eb76fac45af8e51",
     "591ccb10d410ed26dc5ba74a31362870"},
    {"SP 800-38A F.1.5 block 3", kSpKey, "30c81c46a35ce411e5fbc1191a0a52ef",
     "b6ed21b99ca6f4f9f153e7b1beafed1d"},
    {"SP 800-38A F.1.5 block 4", kSpKey, "f69f2445df4f9b17ad2b417be66c3710",
     "23304b7a39f9f3ff067d8d8f9e24ecc7"},
    // AESAVS: GFSbox (zero key), KeySbox and VarKey (only the top key bit set) first entries.
    {"AESAVS GFSbox 256 #0", kZeroKey, "014730f80ac625fe84f026c60bfd547d",
     "5c9d844ed46f9885085e5d6a4f94c7d7"},
    {"AESAVS KeySbox 256 #0", "c47b0294dbbbee0fec4757f22ffeee3587ca4730c3d33b691df38bab076bc558",
     "00000000000000000000000000000000", "46f2fb342d6f0ab477476fc501242c5f"},
    {"AESAVS VarKey 256 #0", "8000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "e35a6dcb19b201a01ebcfa8aa22b5759"},
};

// One instance is rekeyed for each case, so a 32-byte key change must take full effect; both
// directions are checked.
TEST_P(TarvelAES256, BlockKnownAnswers) {
  TTarvelAES256 aes(GetParam());
  for (const TBlockCase& c : kBlockCases) {
    aes.SetKey(HexToKey(c.key));
    EXPECT_EQ(ArrayToHex(aes.EncryptBlock(HexToBlock(c.plain))), c.cipher) << c.name;
    EXPECT_EQ(ArrayToHex(aes.DecryptBlock(HexToBlock(c.cipher))), c.plain) << c.name;
  }
}

TEST_P(TarvelAES256, SetKeyReplacesTheKey) {
  // A fresh instance holds the all-zero key; each SetKey must fully replace the schedule.
  TTarvelAES256 aes(GetParam());
  // Taken before any SetKey, from the key a fresh instance starts with.
  const auto zero_key_cipher = aes.EncryptBlock(HexToBlock(kBlockCases[0].plain));
  // A different key set in between must leave no schedule words behind, or the comparison below
  // differs.
  aes.SetKey(HexToKey(kBlockCases[0].key));
  aes.SetKey(HexToKey(kZeroKey));
  EXPECT_EQ(aes.EncryptBlock(HexToBlock(kBlockCases[0].plain)), zero_key_cipher);
  // FIPS-197 C.3 plain text under the zero key, as computed by pycryptodome.
  EXPECT_EQ(ArrayToHex(zero_key_cipher), "1c060f4c9e7ea8d6ca961a2d64c05c18");
}

TEST_P(TarvelAES256, CbcKnownAnswers) {
  TTarvelAES256 aes(GetParam());
  const std::string plain = HexToBytes(kSpPlain);
  const std::string cipher = HexToBytes(kSpCbcCipher);
  // Four whole blocks in and four out, with no padding and no tail.
  EXPECT_EQ(BytesToHex(aes.EncryptCBC(HexToKey(kSpKey), HexToBlock(kSpIv), plain)), kSpCbcCipher);
  EXPECT_EQ(BytesToHex(aes.DecryptCBC(HexToKey(kSpKey), HexToBlock(kSpIv), cipher)), kSpPlain);

  // In place, under the key the calls above left set.
  std::string buffer = plain;
  // Uses the key installed by the calls above; run before them, it would encrypt under the fresh
  // instance's key and fail.
  aes.EncryptCBCInPlace(HexToBlock(kSpIv), Writable(buffer));
  EXPECT_EQ(BytesToHex(buffer), kSpCbcCipher);
  // Reverses the previous step on the same buffer with the same IV.
  aes.DecryptCBCInPlace(HexToBlock(kSpIv), Writable(buffer));
  EXPECT_EQ(BytesToHex(buffer), kSpPlain);
}

TEST_P(TarvelAES256, CbcIncompleteLastBlockComesOutAsZeros) {
  TTarvelAES256 aes(GetParam());
  // One whole block plus a 4-byte tail.
  const std::string plain = HexToBytes(kSpPlain).substr(0, 20);
  const std::string cipher = aes.EncryptCBC(HexToKey(kSpKey), HexToBlock(kSpIv), plain);
  // The length stays at 20 bytes, and the tail comes out as 4 zero bytes, neither encrypted nor
  // padded.
  EXPECT_EQ(BytesToHex(cipher), std::string(kSpCbcCipher).substr(0, 32) + "00000000");
  const std::string back = aes.DecryptCBC(HexToKey(kSpKey), HexToBlock(kSpIv), cipher);
  // The zeroed tail decrypts to zeros, so the last 4 plain bytes are not recovered.
  EXPECT_EQ(back, plain.substr(0, 16) + std::string(4, '\0'));
}

// Expected outputs computed independently (pycryptodome, AES-256-CBC with PKCS#7 padding) for
// the first n bytes of the SP 800-38A plain text, with its AES-256 key and IV.
struct TPaddingCase {
  const char* name;
  // Prefix length; PKCS#7 adds 1 to 16 bytes, so 15 gives one block while 16 and 17 each give two.
  std::size_t length;
  const char* cipher;  // after the IV
};

// Longer cases begin with the first F.2.5 cipher block, since their key, IV and first plain block
// match the CBC vector.
const TPaddingCase kPaddingCases[] = {
    {"empty: one block of 16 x 0x10", 0, "7e9248e5d829ca7593f0c549db2f5b8c"},
    {"15 bytes: one byte of 0x01", 15, "295902e15559d591ffbeea4c84059280"},
    {"16 bytes: a whole extra block", 16,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6485a5c81519cf378fa36d42b8547edc0"},
    {"17 bytes: 15 bytes of 0x0f", 17,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd65a726c726afd31e4beb894033254d5cd"},
    {"64 bytes: F.2.5 then a padding block", 64,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"
     "3f461796d6b0d6b2e0c2a72b4d80e644"},
};

TEST_P(TarvelAES256, EncryptDataPutsPinnedIvFirstAndPads) {
  const std::string plain = HexToBytes(kSpPlain);
  for (const TPaddingCase& c : kPaddingCases) {
    // A new source for each case, so every call gets kSpIv as its IV and the output is fixed.
    TTarvelFixedRandomSource random(HexToBytes(kSpIv));
    const std::string out =
        AESEncryptData(HexToKey(kSpKey), plain.substr(0, c.length), random, GetParam());
    // The IV comes first, followed by the padded cipher text.
    EXPECT_EQ(BytesToHex(out), std::string(kSpIv) + c.cipher) << c.name;
    EXPECT_EQ(AESDecryptData(HexToKey(kSpKey), out, GetParam()), plain.substr(0, c.length))
        << c.name;
  }
}

TEST_P(TarvelAES256, RoundTripEveryLengthUpTo100) {
  // Any 32-byte key works here; this one is taken from the FIPS-197 C.3 entry.
  const TKey key = HexToKey(kBlockCases[0].key);
  std::string data;
  for (std::size_t length = 0; length <= 100; ++length) {
    const std::string out = AESEncryptData(key, data, SystemRandomSource(), GetParam());
    // The IV stays 16 bytes whatever the key size: length 31 gives 16 + (1 + 1) * 16 = 48.
    EXPECT_EQ(out.size(), 16 + (length / 16 + 1) * 16) << "length " << length;
    EXPECT_EQ(AESDecryptData(key, out, GetParam()), data) << "length " << length;
    // Appended after the checks, so data has exactly length bytes on each pass.
    data.push_back(static_cast<char>(length * 7));
  }
}

// The padding rule is applied to exactly the decrypted bytes, whatever they are, and input too
// short to hold a block after the IV decrypts to nothing.
TEST_P(TarvelAES256, DecryptDataOfMalformedInput) {
  const TKey key = HexToKey(kSpKey);
  TTarvelAES256 aes(GetParam());
  // Prepends the same IV used for encryption, so the cipher text decrypts back to exactly
  // plain_blocks and the padding rule then sees those bytes.
  auto encrypted = [&](const std::string& plain_blocks, const std::string& trailing) {
    return HexToBytes(kSpIv) + aes.EncryptCBC(key, HexToBlock(kSpIv), plain_blocks) + trailing;
  };
  std::string last_byte_beyond(16, 'a');
  // 0xc8 is 200, more than the 16 bytes present, so everything is removed instead of an error
  // being raised.
  last_byte_beyond.back() = '\xc8';
  EXPECT_EQ(AESDecryptData(key, encrypted(last_byte_beyond, ""), GetParam()), "");
  std::string two_blocks(32, 'a');
  two_blocks.back() = '\x02';
  // The 3 trailing bytes are not a whole block and are ignored; 0x02 then removes 2 of the 32
  // bytes, leaving 30.
  EXPECT_EQ(AESDecryptData(key, encrypted(two_blocks, "xyz"), GetParam()), std::string(30, 'a'));
  // 31 bytes is an IV plus 15 bytes, still short of one whole block after the IV, so it also
  // yields an empty string.
  for (const std::size_t length : std::array<std::size_t, 5>{0, 1, 15, 16, 31}) {
    EXPECT_EQ(AESDecryptData(key, std::string(length, '\x10'), GetParam()), "")
        << "length " << length;
  }
}

TEST(TarvelAES256Hardware, AgreesWithPortableOnRandomData) {
  // Skipped on CPUs without AES-NI, where both instances would run the portable code.
  if (!TTarvelAES256::HardwareAvailable()) {
    GTEST_SKIP() << "this CPU has no AES-NI";
  }
  TTarvelAES256 hardware(TAESImplementation::Best);
  TTarvelAES256 portable(TAESImplementation::Portable);
  // Confirms that the two instances really take different paths before they are compared.
  ASSERT_TRUE(hardware.UsesHardware());
  ASSERT_FALSE(portable.UsesHardware());

  // A fixed seed gives reproducible keys, IVs and data; all of them draw from this one generator,
  // so the order of draws fixes each value.
  std::mt19937 generator(20240611);
  auto random_bytes = [&](std::size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
  };
  // Template lambda that fills an array of any size N with generator bytes and returns it by
  // value, so it serves both the 32-byte key and the 16-byte block types.
  auto random_array = [&]<std::size_t N>(std::array<std::uint8_t, N> array) {
    for (std::uint8_t& byte : array) {
      byte = static_cast<std::uint8_t>(generator() & 0xFF);
    }
    return array;
  };
  // Block counts around the four-block interleave of the hardware decryption, and larger.
  const std::size_t lengths[] = {0,   16,  32,  48,   64,   80,   96,         112, 128,
                                 144, 160, 256, 1008, 1024, 4096, 65536 + 48, 25};
  // Length 25 leaves a 9-byte tail, so the zeroed-tail behaviour is compared too; 65536 + 48 is
  // 4099 blocks, a large buffer that is not a multiple of four blocks.
  for (const std::size_t length : lengths) {
    const TKey key = random_array(TKey{});
    const TAESBlock iv = random_array(TAESBlock{});
    const std::string data = random_bytes(length);

    const std::string encrypted = hardware.EncryptCBC(key, iv, data);
    EXPECT_EQ(encrypted, portable.EncryptCBC(key, iv, data)) << "length " << length;
    EXPECT_EQ(hardware.DecryptCBC(key, iv, encrypted), portable.DecryptCBC(key, iv, encrypted))
        << "length " << length;
    // Also decrypts the raw random data, so decryption is compared on input that no encryption
    // produced.
    EXPECT_EQ(hardware.DecryptCBC(key, iv, data), portable.DecryptCBC(key, iv, data))
        << "length " << length;

    // The single-block calls reuse the key that the CBC calls left set on each instance.
    const TAESBlock block = random_array(TAESBlock{});
    EXPECT_EQ(hardware.EncryptBlock(block), portable.EncryptBlock(block)) << "length " << length;
    EXPECT_EQ(hardware.DecryptBlock(block), portable.DecryptBlock(block)) << "length " << length;
  }
}

}  // namespace
}  // namespace kelvorn
