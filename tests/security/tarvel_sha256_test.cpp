#include "security/tarvel_sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::ArrayToHex;

// The FIPS 180-4 example messages (NIST SHAVS): one block, two blocks, and the 896-bit message
// whose padding needs a block of its own.
constexpr const char* kAbc = "abc";
constexpr const char* k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr const char* k896Bits =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
    "qrsmnopqrstnopqrstu";
const std::string kMillionA(1000000, 'a');
constexpr const char* kMillionADigest =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

struct TDigestCase {
  const char* name;
  std::string message;
  const char* digest;
};

// The examples above and the long message of one million 'a', then lengths around the padding
// boundaries (55 bytes is the longest message whose length still fits in its last block; 56..63
// need an extra block), checked with Python's hashlib.
const TDigestCase kDigestCases[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", k448Bits, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits", k896Bits, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"one million a", kMillionA, kMillionADigest},
    {"55 x a", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 x a", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"63 x a", std::string(63, 'a'),
     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {"64 x a", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"65 x a", std::string(65, 'a'),
     "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {"119 x a", std::string(119, 'a'),
     "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {"120 x a", std::string(120, 'a'),
     "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
};

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every test runs on both implementations; on a CPU without the SHA extensions both are
// portable.
class TarvelSHA256 : public ::testing::TestWithParam<TSHAImplementation> {};

INSTANTIATE_TEST_SUITE_P(Implementations, TarvelSHA256,
                         ::testing::Values(TSHAImplementation::Best, TSHAImplementation::Portable),
                         [](const ::testing::TestParamInfo<TSHAImplementation>& param_info) {
                           return param_info.param == TSHAImplementation::Best ? "Best"
                                                                               : "Portable";
                         });

TEST_P(TarvelSHA256, KnownDigests) {
  TTarvelSHA256 sha(GetParam());
  for (const TDigestCase& c : kDigestCases) {
    sha.Update(c.message);
    EXPECT_EQ(ArrayToHex(sha.Final()), c.digest) << c.name;
    sha.Update(AsBytes(c.message));
    EXPECT_EQ(ArrayToHex(sha.Final()), c.digest) << c.name << " (span)";
  }
}

TEST(TarvelSHA256OneShot, KnownDigests) {
  for (const TDigestCase& c : kDigestCases) {
    EXPECT_EQ(ArrayToHex(SHA256OfBytes(c.message)), c.digest) << c.name;
    EXPECT_EQ(ArrayToHex(SHA256OfBytes(AsBytes(c.message))), c.digest) << c.name << " (span)";
  }
}

// The long message fed in chunk sizes that land on every kind of buffer position: single
// bytes, just under, at and over a block, empty pieces and large runs.
TEST_P(TarvelSHA256, OddChunkSizesGiveTheSameDigest) {
  const std::size_t sizes[] = {1, 63, 2, 64, 65, 0, 127, 7, 8000, 3, 4096, 129, 55, 56};
  TTarvelSHA256 sha(GetParam());
  std::size_t at = 0;
  for (std::size_t n = 0; at < kMillionA.size(); ++n) {
    const std::size_t take = std::min(sizes[n % std::size(sizes)], kMillionA.size() - at);
    sha.Update(std::string_view(kMillionA).substr(at, take));
    at += take;
  }
  EXPECT_EQ(ArrayToHex(sha.Final()), kMillionADigest);
}

TEST_P(TarvelSHA256, EverySplitPointOfAMessageGivesTheSameDigest) {
  std::string message;
  for (int n = 0; n < 200; ++n) {
    message.push_back(static_cast<char>(n * 37 + 11));
  }
  TTarvelSHA256 whole(GetParam());
  whole.Update(message);
  const TSHA256Digest expected = whole.Final();
  for (std::size_t split = 0; split <= message.size(); ++split) {
    TTarvelSHA256 sha(GetParam());
    sha.Update(std::string_view(message).substr(0, split));
    sha.Update(std::string_view(message).substr(split));
    EXPECT_EQ(sha.Final(), expected) << "split at " << split;
  }
}

TEST_P(TarvelSHA256, FinalStartsANewMessage) {
  TTarvelSHA256 sha(GetParam());
  sha.Update(std::string(100, 'x'));
  sha.Final();
  sha.Update(kAbc);
  EXPECT_EQ(ArrayToHex(sha.Final()), kDigestCases[1].digest);
  EXPECT_EQ(ArrayToHex(sha.Final()), kDigestCases[0].digest);
}

TEST(TarvelSHA256Hardware, AgreesWithPortableOnRandomData) {
  if (!TTarvelSHA256::HardwareAvailable()) {
    GTEST_SKIP() << "this CPU has no SHA extensions";
  }
  TTarvelSHA256 hardware(TSHAImplementation::Best);
  TTarvelSHA256 portable(TSHAImplementation::Portable);
  ASSERT_TRUE(hardware.UsesHardware());
  ASSERT_FALSE(portable.UsesHardware());

  std::mt19937 generator(20240611);
  // Lengths around one, two and many blocks, and a run of whole blocks at once.
  const std::size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 1000, 4096, 65536 + 17};
  for (const std::size_t length : lengths) {
    std::string data(length, '\0');
    for (char& c : data) {
      c = static_cast<char>(generator() & 0xFF);
    }
    hardware.Update(data);
    portable.Update(data);
    EXPECT_EQ(hardware.Final(), portable.Final()) << "length " << length;
  }
}

}  // namespace
}  // namespace kelvorn
