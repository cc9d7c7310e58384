#include "security/tarvel_md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::BytesToHex;

struct TDigestCase {
  const char* name;
  std::string message;
  const char* digest;
};

// RFC 1321, A.5 test suite, and lengths around the padding boundaries (55 bytes is the
// longest message whose length still fits in its last block; 56..63 need an extra block).
const TDigestCase kDigestCases[] = {
    {"A.5 empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"A.5 a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"A.5 abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"A.5 message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"A.5 alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"A.5 alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"A.5 digits x8",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"55 x a", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {"56 x a", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {"57 x a", std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {"63 x a", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {"64 x a", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {"65 x a", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {"119 x a", std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {"120 x a", std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
};

TEST(TarvelMD5, KnownDigests) {
  for (const TDigestCase& c : kDigestCases) {
    EXPECT_EQ(DigestToHex(MD5OfBytes(c.message)), c.digest) << c.name;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(c.message.data()), c.message.size());
    EXPECT_EQ(DigestToHex(MD5OfBytes(bytes)), c.digest) << c.name << " (span)";
  }
}

// One million 'a' (a well-known MD5 test message), fed in chunk sizes that land on every kind
// of buffer position: single bytes, just under, at and over a block, and large runs.
TEST(TarvelMD5, OddChunkSizesGiveTheSameDigest) {
  const std::string million(1000000, 'a');
  const std::size_t sizes[] = {1, 63, 2, 64, 65, 0, 127, 7, 8000, 3, 4096, 129, 55, 56};
  TTarvelMD5 md5;
  std::size_t at = 0;
  for (std::size_t n = 0; at < million.size(); ++n) {
    const std::size_t take = std::min(sizes[n % std::size(sizes)], million.size() - at);
    md5.Update(std::string_view(million).substr(at, take));
    at += take;
  }
  EXPECT_EQ(DigestToHex(md5.Final()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(TarvelMD5, EverySplitPointOfAMessageGivesTheSameDigest) {
  std::string message;
  for (int n = 0; n < 200; ++n) {
    message.push_back(static_cast<char>(n * 37 + 11));
  }
  const TMD5Digest whole = MD5OfBytes(message);
  for (std::size_t split = 0; split <= message.size(); ++split) {
    TTarvelMD5 md5;
    md5.Update(std::string_view(message).substr(0, split));
    md5.Update(std::string_view(message).substr(split));
    EXPECT_EQ(md5.Final(), whole) << "split at " << split;
  }
}

TEST(TarvelMD5, FinalStartsANewMessage) {
  TTarvelMD5 md5;
  md5.Update("some earlier message");
  md5.Final();
  md5.Update("abc");
  EXPECT_EQ(DigestToHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(DigestToHex(md5.Final()), "d41d8cd98f00b204e9800998ecf8427e");
}

// A reader over a byte string that records what it was asked for.
struct TRecordingReader {
  std::string data;
  std::size_t position = 0;
  std::vector<std::size_t> requests;

  std::size_t operator()(std::span<std::uint8_t> buffer) {
    requests.push_back(buffer.size());
    const std::size_t take = std::min(buffer.size(), data.size() - position);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), take, buffer.begin());
    position += take;
    return take;
  }
};

TEST(TarvelMD5, StreamIsReadInChunksOf8000) {
  TRecordingReader reader;
  for (int n = 0; n < 20001; ++n) {
    reader.data.push_back(static_cast<char>(n % 251));
  }
  const std::string digest = MD5OfStream(std::ref(reader));
  EXPECT_EQ(digest, DigestToBytes(MD5OfBytes(reader.data)));
  EXPECT_EQ(reader.position, reader.data.size());
  ASSERT_FALSE(reader.requests.empty());
  for (const std::size_t request : reader.requests) {
    EXPECT_EQ(request, 8000u);
  }
}

TEST(TarvelMD5, StreamOfShortReads) {
  // A reader may return fewer bytes than asked without being at its end.
  const std::string data(20000, 'x');
  std::size_t position = 0;
  const std::string digest = MD5OfStream([&](std::span<std::uint8_t> buffer) {
    const std::size_t take = std::min<std::size_t>({buffer.size(), 777, data.size() - position});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), take, buffer.begin());
    position += take;
    return take;
  });
  EXPECT_EQ(digest, DigestToBytes(MD5OfBytes(data)));
}

TEST(TarvelMD5, EmptyStreamAndLyingReader) {
  EXPECT_EQ(BytesToHex(MD5OfStream([](std::span<std::uint8_t>) { return std::size_t{0}; })),
            "d41d8cd98f00b204e9800998ecf8427e");
  // A reader that claims more bytes than fit in the buffer gives no digest.
  EXPECT_EQ(MD5OfStream([](std::span<std::uint8_t> buffer) { return buffer.size() + 1; }), "");
}

TEST(TarvelMD5, DigestConversions) {
  TMD5Digest digest{};
  for (std::size_t n = 0; n < digest.size(); ++n) {
    digest[n] = static_cast<std::uint8_t>(n * 17);  // 00 11 22 ... ff: every hex digit, and NUL
  }
  EXPECT_EQ(DigestToHex(digest), "00112233445566778899aabbccddeeff");
  const std::string bytes = DigestToBytes(digest);
  ASSERT_EQ(bytes.size(), 16u);
  for (std::size_t n = 0; n < digest.size(); ++n) {
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[n]), digest[n]) << "byte " << n;
  }
}

}  // namespace
}  // namespace kelvorn
