/*
 * Runs one set of typed tests over SHA-512 and SHA-384. A traits struct per algorithm supplies the
 * hash class, its table of expected hex digests and its one-shot functions. Each test checks known
 * digests through string and span inputs, incremental updates in uneven chunk sizes, every
 * two-piece split of a message, and that Final leaves the object ready for a new message. Expected
 * values are the FIPS 180-4 examples plus lengths on both sides of the 128-byte block and its
 * padding limit.
 */
#include "security/tarvel_sha512.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::ArrayToHex;

// The FIPS 180-4 example messages (NIST SHAVS): one block, and the 896-bit message that fills
// a 1024-bit block so its padding needs a block of its own; also the 448-bit one.
constexpr const char* kAbc = "abc";
// 56 bytes, which fits in one 128-byte block together with the padding byte and the 16-byte
// length.
constexpr const char* k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, one past the 111-byte limit, so the padding spills into a second block.
constexpr const char* k896Bits =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
    "qrsmnopqrstnopqrstu";
// Shared by the million-'a' table rows and the chunked-update test, which feeds it in pieces.
const std::string kMillionA(1000000, 'a');

// name labels failures; digest is the full output in lowercase hex, 128 characters for SHA-512 and
// 96 for SHA-384.
struct TDigestCase {
  const char* name;
  std::string message;
  const char* digest;
};

// The examples above and the long message of one million 'a', then lengths around the padding
// boundaries (111 bytes is the longest message whose 16-byte length still fits in its last
// block; 112..127 need an extra block), checked with Python's hashlib.
const TDigestCase kSHA512Cases[] = {
    {"empty", "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {"abc", kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"448 bits", k448Bits,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {"896 bits", k896Bits,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {"one million a", kMillionA,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    {"111 x a", std::string(111, 'a'),
     "fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef8681819692176"
     "0b4beff48404df811b953828274461673c68d04e297b0eb7b2b4d60fc6b566a2"},
    {"112 x a", std::string(112, 'a'),
     "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32"
     "bd05f0f1ba33e568b88fd2d970929b719ecbb152f58f130a407c8830604b70ca"},
    {"127 x a", std::string(127, 'a'),
     "828613968b501dc00a97e08c73b118aa8876c26b8aac93df128502ab360f91ba"
     "b50a51e088769a5c1eff4782ace147dce3642554199876374291f5d921629502"},
    {"128 x a", std::string(128, 'a'),
     "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a24"
     "3667807ed300314b95cacdd579f3e33abdfbe351909519a846d465c59582f321"},
    {"129 x a", std::string(129, 'a'),
     "4f681e0bd53cda4b5a2041cc8a06f2eabde44fb16c951fbd5b87702f07aeab61"
     "1565b19c47fde30587177ebb852e3971bbd8d3fd30da18d71037dfbd98420429"},
    {"239 x a", std::string(239, 'a'),
     "52c853cb8d907f3d4d6b889beb027985d7c273486d75f8baf26f80d24e90c74c"
     "6c3de3e22131582380a7d14d43f2941a31385439cd6ddc469f628015e50bf286"},
    {"240 x a", std::string(240, 'a'),
     "4c296d90c61052a62ffb1dd196f1b7b09373b1f93e71836baebf89690546b759"
     "5684dbe9467a8e484fa0d1094272b4344a7c24f5fee8daedeb0bf549c985ab5f"},
};

// Same messages as the SHA-512 table without the 239 and 240 byte rows; index 0 must stay empty,
// index 1 must be "abc" and index 4 the million 'a', because the tests reach those rows by
// position.
const TDigestCase kSHA384Cases[] = {
    {"empty", "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da"
     "274edebfe76f65fbd51ad2f14898b95b"},
    {"abc", kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
     "8086072ba1e7cc2358baeca134c825a7"},
    {"448 bits", k448Bits,
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6"
     "b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {"896 bits", k896Bits,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
     "fcc7c71a557e2db966c3e9fa91746039"},
    {"one million a", kMillionA,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b"
     "07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {"111 x a", std::string(111, 'a'),
     "3c37955051cb5c3026f94d551d5b5e2ac38d572ae4e07172085fed81f8466b8f"
     "90dc23a8ffcdea0b8d8e58e8fdacc80a"},
    {"112 x a", std::string(112, 'a'),
     "187d4e07cb306103c69967bf544d0dfbe9042577599c73c330abc0cb64c61236"
     "d5ed565ee19119d8c31779a38f791fcd"},
    {"127 x a", std::string(127, 'a'),
     "9bd06b1763c2cf7aef40e795dc65bc96d59c41b537f3ad72ebdefd485476b571"
     "7c1aeb37c327fe9c1831b12b9efd08ae"},
    {"128 x a", std::string(128, 'a'),
     "edb12730a366098b3b2beac75a3bef1b0969b15c48e2163c23d96994f8d1bef7"
     "60c7e27f3c464d3829f56c0d53808b0b"},
    {"129 x a", std::string(129, 'a'),
     "39b6f5a7b0e781dbc419f72e49b30eaac10f2c98c4403bc610da31067fd1b48f"
     "324138c8615d2b496d08d73d5e865326"},
};

// Views the text's bytes without copying, so the span overloads see exactly the same input as the
// string overloads; the span is valid only while the text's storage lives.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs the same checks over SHA-512 and SHA-384: TTraits names the class, its table and its
// one-shot functions.
template <class TTraits>
class TarvelSHA512Family : public ::testing::Test {};

// kCaseCount is taken from the array itself, because the kCases pointer alone carries no length.
struct TSHA512Traits {
  using THash = TTarvelSHA512;
  static constexpr const TDigestCase* kCases = kSHA512Cases;
  static constexpr std::size_t kCaseCount = std::size(kSHA512Cases);
  // Both overloads return whatever SHA512OfBytes gives for that input type, so the tests can
  // compare against Final() without naming the digest type.
  static auto OneShot(std::string_view data) { return SHA512OfBytes(data); }
  static auto OneShot(std::span<const std::uint8_t> data) { return SHA512OfBytes(data); }
};

struct TSHA384Traits {
  using THash = TTarvelSHA384;
  static constexpr const TDigestCase* kCases = kSHA384Cases;
  static constexpr std::size_t kCaseCount = std::size(kSHA384Cases);
  static auto OneShot(std::string_view data) { return SHA384OfBytes(data); }
  static auto OneShot(std::span<const std::uint8_t> data) { return SHA384OfBytes(data); }
};

// Name generator for the typed suite: it maps TSHA512Traits to "SHA512" and any other traits type
// to "SHA384", ignoring the int index.
class TTraitsNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, TSHA512Traits> ? "SHA512" : "SHA384";
  }
};

using TFamily = ::testing::Types<TSHA512Traits, TSHA384Traits>;
// Each TYPED_TEST below is instantiated once for every traits type in TFamily.
TYPED_TEST_SUITE(TarvelSHA512Family, TFamily, TTraitsNames);

TYPED_TEST(TarvelSHA512Family, KnownDigests) {
  // One object is reused across all cases, so each passing case after the first also shows that
  // the previous Final reset it.
  typename TypeParam::THash sha;
  for (std::size_t n = 0; n < TypeParam::kCaseCount; ++n) {
    const TDigestCase& c = TypeParam::kCases[n];
    sha.Update(c.message);
    EXPECT_EQ(ArrayToHex(sha.Final()), c.digest) << c.name;
    sha.Update(AsBytes(c.message));
    EXPECT_EQ(ArrayToHex(sha.Final()), c.digest) << c.name << " (span)";
    EXPECT_EQ(ArrayToHex(TypeParam::OneShot(c.message)), c.digest) << c.name << " (one shot)";
    EXPECT_EQ(ArrayToHex(TypeParam::OneShot(AsBytes(c.message))), c.digest)
        << c.name << " (one shot, span)";
  }
}

// The long message fed in chunk sizes that land on every kind of buffer position: single
// bytes, just under, at and over a block, empty pieces and large runs.
TYPED_TEST(TarvelSHA512Family, OddChunkSizesGiveTheSameDigest) {
  // Sizes relative to the 128-byte block: 127/128/129, 255/257 and 111/112 at the padding limit,
  // plus 0 for an empty Update.
  const std::size_t sizes[] = {1, 127, 2, 128, 129, 0, 255, 7, 8000, 3, 4096, 257, 111, 112};
  typename TypeParam::THash sha;
  std::size_t at = 0;
  for (std::size_t n = 0; at < kMillionA.size(); ++n) {
    // The 14 sizes repeat in turn, and the last piece is clipped so that at ends at exactly one
    // million.
    const std::size_t take = std::min(sizes[n % std::size(sizes)], kMillionA.size() - at);
    sha.Update(std::string_view(kMillionA).substr(at, take));
    at += take;
  }
  // Row 4 is the million-'a' case in both tables; the ASSERT stops the test if the tables are
  // reordered.
  const TDigestCase& million = TypeParam::kCases[4];
  ASSERT_EQ(million.message, kMillionA);
  EXPECT_EQ(ArrayToHex(sha.Final()), million.digest);
}

TYPED_TEST(TarvelSHA512Family, EverySplitPointOfAMessageGivesTheSameDigest) {
  std::string message;
  // 300 bytes covers two full 128-byte blocks and part of a third, so the splits land before, on
  // and after each block edge.
  for (int n = 0; n < 300; ++n) {
    message.push_back(static_cast<char>(n * 37 + 11));
  }
  // The one-shot digest is the reference, so this also checks that streaming and one-shot hashing
  // agree.
  const auto expected = TypeParam::OneShot(message);
  // split runs from 0 to 300 inclusive, so at each end one of the two Updates is empty.
  for (std::size_t split = 0; split <= message.size(); ++split) {
    typename TypeParam::THash sha;
    sha.Update(std::string_view(message).substr(0, split));
    sha.Update(std::string_view(message).substr(split));
    EXPECT_EQ(sha.Final(), expected) << "split at " << split;
  }
}

TYPED_TEST(TarvelSHA512Family, FinalStartsANewMessage) {
  typename TypeParam::THash sha;
  // 200 bytes is more than one block, so buffered bytes or a length left over from this message
  // would corrupt the next digest.
  sha.Update(std::string(200, 'x'));
  sha.Final();
  sha.Update(kAbc);
  EXPECT_EQ(ArrayToHex(sha.Final()), TypeParam::kCases[1].digest);
  // A second Final with no Update in between must give the empty-message digest.
  EXPECT_EQ(ArrayToHex(sha.Final()), TypeParam::kCases[0].digest);
}

}  // namespace
}  // namespace kelvorn
