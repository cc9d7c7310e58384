/*
 * Maps a user's protection level, or the entries read from an Encrypt dictionary, to a profile of
 * the Standard security handler. It then derives the file key's byte length, the crypt filter
 * method name, the lowest PDF version and the key algorithm parameters from that profile. Both
 * makers return nothing for combinations outside the supported set.
 */
#include "security/pdf_protection_profile.h"

#include <algorithm>
#include <limits>

namespace kelvorn {
namespace {

// The one crypt filter this handler writes and reads (ISO 32000-1, 7.6.5).
constexpr std::string_view kStandardCryptFilter = "StdCF";

// A crypt filter's Length in bytes as bits, saturated to the range of int: a hostile file
// may write any number there.
int CryptFilterBits(std::int64_t bytes) {
  constexpr std::int64_t kMaxBytes = std::numeric_limits<int>::max() / 8;
  constexpr std::int64_t kMinBytes = std::numeric_limits<int>::min() / 8;
  // Clamping before the multiply keeps the product within int: 16 bytes give 128 bits, while 10^12
  // bytes saturate to 268,435,455 and give 2,147,483,640.
  return static_cast<int>(std::clamp(bytes, kMinBytes, kMaxBytes) * 8);
}

}  // namespace

std::optional<TPDFProtectionProfile> TPDFProtectionProfile::ForLevel(int level) {
  switch (level) {
    case 0:
      return TPDFProtectionProfile(2, 1, 40, TPDFCryptMethod::RC4, {});
    case 1:
      return TPDFProtectionProfile(3, 2, 128, TPDFCryptMethod::RC4, {});
    case 2:
      return TPDFProtectionProfile(4, 4, 128, TPDFCryptMethod::AESV2, kStandardCryptFilter);
    default:
      return std::nullopt;
  }
}

// ISO 32000-1, 7.6.3.2, table 21 (V, R, Length) and 7.6.5, table 25 (CFM, Length).
std::optional<TPDFProtectionProfile> TPDFProtectionProfile::FromEncryptEntries(
    const TPDFEncryptEntries& entries) {
  if (entries.filter != "Standard") {
    return std::nullopt;
  }
  const int v = entries.version;
  const int r = entries.revision;
  if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
    // V 1 always gets 40 bits whatever Length says. V 2 takes Length as read, so a missing Length
    // leaves 0, which KeyLengthBytes turns into 16 bytes.
    return TPDFProtectionProfile(r, v, v == 2 ? entries.length : 40, TPDFCryptMethod::RC4, {});
  }
  if (v != 4 || r != 4 || entries.string_filter != kStandardCryptFilter ||
      entries.stream_filter != kStandardCryptFilter || !entries.has_standard_crypt_filter) {
    return std::nullopt;
  }
  const std::optional<std::int64_t>& bytes = entries.crypt_filter_length;
  if (entries.crypt_filter_method == "AESV2") {
    // Without a numeric crypt filter Length, AESV2 defaults to 128 bits and V2 to 40.
    return TPDFProtectionProfile(r, v, bytes ? CryptFilterBits(*bytes) : 128,
                                 TPDFCryptMethod::AESV2, kStandardCryptFilter);
  }
  if (entries.crypt_filter_method == "V2") {
    return TPDFProtectionProfile(r, v, bytes ? CryptFilterBits(*bytes) : 40, TPDFCryptMethod::RC4,
                                 kStandardCryptFilter);
  }
  return std::nullopt;
}

int TPDFProtectionProfile::KeyLengthBytes() const {
  if (method_ == TPDFCryptMethod::AESV2 || key_bits_ == 0) {
    return 16;
  }
  // Bits are truncated to whole bytes, then clamped: 40 gives 5, 256 gives 32 cut to 16, and 8
  // gives 1 raised to 5.
  return std::clamp(key_bits_ / 8, 5, 16);
}

std::string_view TPDFProtectionProfile::CryptFilterMethodName() const {
  if (!UsesCryptFilter()) {
    return {};
  }
  return method_ == TPDFCryptMethod::AESV2 ? "AESV2" : "V2";
}

int TPDFProtectionProfile::MinimumPdfVersion() const {
  return method_ == TPDFCryptMethod::AESV2 ? 16 : 0;
}

TPDFSecurityParams TPDFProtectionProfile::SecurityParams() const {
  TPDFSecurityParams params;
  params.revision = revision_;
  params.version = version_;
  params.key_length_bytes = KeyLengthBytes();
  return params;
}

}  // namespace kelvorn
