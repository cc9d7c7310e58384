/*
 * Tests TPDFProtectionProfile in both directions: from a protection level to the Encrypt
 * dictionary form it uses, and from parsed Encrypt entries back to a profile. EntriesWrittenFor
 * builds the entries a writer would emit for a profile, so the level test can check a round trip
 * from ForLevel through those entries and FromEncryptEntries to an equal profile. The entries test
 * traces how Length and the crypt filter's Length become key bits and key bytes, including
 * clamping and saturation. The last test starts from one accepted AESV2 dictionary and changes a
 * single entry per case, expecting no profile each time.
 */
#include "security/pdf_protection_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace kelvorn {
namespace {

// The entries an Encrypt dictionary written for the profile holds (the writer's choices).
TPDFEncryptEntries EntriesWrittenFor(const TPDFProtectionProfile& profile) {
  TPDFEncryptEntries entries;
  entries.filter = "Standard";
  entries.version = profile.Version();
  entries.revision = profile.Revision();
  // A profile that writes no Length gets 0 here, so the round trip also checks that the reader
  // accepts a missing Length for that form.
  entries.length = profile.WritesLength() ? profile.KeyBits() : 0;
  if (profile.UsesCryptFilter()) {
    entries.string_filter = profile.CryptFilterName();
    entries.stream_filter = profile.CryptFilterName();
    entries.has_standard_crypt_filter = true;
    entries.crypt_filter_method = profile.CryptFilterMethodName();
    // Unlike Length above, the crypt filter's length is in bytes, so a 128-bit profile writes 16
    // here.
    entries.crypt_filter_length = profile.KeyLengthBytes();
  }
  return entries;
}

TEST(ProtectionProfile, LevelsGiveTheirForms) {
  struct TCase {
    int level;
    int revision;
    int version;
    int key_bits;
    int key_length_bytes;
    TPDFCryptMethod method;
    std::string_view crypt_filter;
    std::string_view crypt_filter_method;
    bool writes_length;
    bool extended_permissions;
    int minimum_pdf_version;
  };
  // Level 0 is R 2 / V 1 RC4 at 40 bits with no Length entry, level 1 is R 3 / V 2 RC4 at 128
  // bits, and only level 2 (R 4 / V 4) goes through the StdCF crypt filter with AESV2 and has a
  // nonzero minimum PDF version.
  const TCase cases[] = {
      {0, 2, 1, 40, 5, TPDFCryptMethod::RC4, "", "", false, false, 0},
      {1, 3, 2, 128, 16, TPDFCryptMethod::RC4, "", "", true, true, 0},
      {2, 4, 4, 128, 16, TPDFCryptMethod::AESV2, "StdCF", "AESV2", true, true, 16},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.level);
    const std::optional<TPDFProtectionProfile> profile = TPDFProtectionProfile::ForLevel(c.level);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->Revision(), c.revision);
    EXPECT_EQ(profile->Version(), c.version);
    EXPECT_EQ(profile->KeyBits(), c.key_bits);
    EXPECT_EQ(profile->KeyLengthBytes(), c.key_length_bytes);
    EXPECT_EQ(profile->Method(), c.method);
    // A row with an empty crypt filter name is one that must not use a crypt filter, so no
    // separate column is needed.
    EXPECT_EQ(profile->UsesCryptFilter(), !c.crypt_filter.empty());
    EXPECT_EQ(profile->CryptFilterName(), c.crypt_filter);
    EXPECT_EQ(profile->CryptFilterMethodName(), c.crypt_filter_method);
    EXPECT_EQ(profile->WritesLength(), c.writes_length);
    EXPECT_EQ(profile->CarriesExtendedPermissions(), c.extended_permissions);
    EXPECT_EQ(profile->MinimumPdfVersion(), c.minimum_pdf_version);
    const TPDFSecurityParams params = profile->SecurityParams();
    EXPECT_EQ(params.revision, c.revision);
    EXPECT_EQ(params.version, c.version);
    EXPECT_EQ(params.key_length_bytes, c.key_length_bytes);
    // Metadata is expected to be encrypted at every level.
    EXPECT_TRUE(params.encrypt_metadata);
    // What the writer makes of the profile reads back as the same profile.
    EXPECT_EQ(TPDFProtectionProfile::FromEncryptEntries(EntriesWrittenFor(*profile)), profile);
  }
  // Only levels 0 to 2 have a profile; neighbours on either side give none.
  EXPECT_FALSE(TPDFProtectionProfile::ForLevel(-1));
  EXPECT_FALSE(TPDFProtectionProfile::ForLevel(3));
}

TEST(ProtectionProfile, EncryptEntriesGiveTheirForms) {
  const auto rc4 = [](int version, int revision, int length) {
    TPDFEncryptEntries entries;
    entries.filter = "Standard";
    entries.version = version;
    entries.revision = revision;
    entries.length = length;
    return entries;
  };
  const auto filtered = [](std::string_view method, std::optional<std::int64_t> bytes) {
    TPDFEncryptEntries entries;
    entries.filter = "Standard";
    entries.version = 4;
    entries.revision = 4;
    entries.length = 128;
    entries.string_filter = "StdCF";
    entries.stream_filter = "StdCF";
    entries.has_standard_crypt_filter = true;
    entries.crypt_filter_method = method;
    entries.crypt_filter_length = bytes;
    return entries;
  };
  struct TCase {
    const char* name;
    TPDFEncryptEntries entries;
    int key_bits;
    int key_length_bytes;
    TPDFCryptMethod method;
    std::string_view crypt_filter_method;
  };
  // KeyBits reports the stated Length while KeyLengthBytes is clamped to 5..16: Length 8 gives 8
  // bits but 5 bytes, 4096 gives 16 bytes, and V 2 with no Length gives 0 bits but 16 bytes. V 1
  // forces 40 bits. Under a crypt filter, bits are the filter length times 8 (5 bytes gives 40),
  // AESV2 always uses 16 bytes, and V2 without a length falls back to 5. A filter length of 2^40
  // bytes would overflow int once multiplied by 8, so bits saturate at 2147483640, the largest
  // multiple of 8 an int holds; a negative length gives int's minimum and 5 bytes.
  const TCase cases[] = {
      {"V 1 is 40 bits whatever Length says", rc4(1, 2, 128), 40, 5, TPDFCryptMethod::RC4, ""},
      {"V 1 with R 3", rc4(1, 3, 0), 40, 5, TPDFCryptMethod::RC4, ""},
      {"V 2 with Length 128", rc4(2, 3, 128), 128, 16, TPDFCryptMethod::RC4, ""},
      {"V 2 with Length 56", rc4(2, 2, 56), 56, 7, TPDFCryptMethod::RC4, ""},
      {"V 2 without Length is 128 bits", rc4(2, 3, 0), 0, 16, TPDFCryptMethod::RC4, ""},
      {"V 2 with a Length below 40 bits", rc4(2, 3, 8), 8, 5, TPDFCryptMethod::RC4, ""},
      {"V 2 with a Length above 128 bits", rc4(2, 3, 4096), 4096, 16, TPDFCryptMethod::RC4, ""},
      {"AESV2 with Length 16", filtered("AESV2", 16), 128, 16, TPDFCryptMethod::AESV2, "AESV2"},
      {"AESV2 without Length", filtered("AESV2", std::nullopt), 128, 16, TPDFCryptMethod::AESV2,
       "AESV2"},
      {"AESV2 keys are 16 bytes whatever Length says", filtered("AESV2", 5), 40, 16,
       TPDFCryptMethod::AESV2, "AESV2"},
      {"V2 crypt filter without Length", filtered("V2", std::nullopt), 40, 5, TPDFCryptMethod::RC4,
       "V2"},
      {"V2 crypt filter with Length 16", filtered("V2", 16), 128, 16, TPDFCryptMethod::RC4, "V2"},
      {"a huge crypt filter Length saturates", filtered("V2", std::int64_t{1} << 40), 2147483640,
       16, TPDFCryptMethod::RC4, "V2"},
      {"a negative crypt filter Length", filtered("V2", -(std::int64_t{1} << 40)),
       std::numeric_limits<int>::min(), 5, TPDFCryptMethod::RC4, "V2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TPDFProtectionProfile> profile =
        TPDFProtectionProfile::FromEncryptEntries(c.entries);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->Revision(), c.entries.revision);
    EXPECT_EQ(profile->Version(), c.entries.version);
    EXPECT_EQ(profile->KeyBits(), c.key_bits);
    EXPECT_EQ(profile->KeyLengthBytes(), c.key_length_bytes);
    EXPECT_EQ(profile->Method(), c.method);
    EXPECT_EQ(profile->CryptFilterMethodName(), c.crypt_filter_method);
    // Only the V 4 dictionaries in the table go through a crypt filter, whatever their method.
    EXPECT_EQ(profile->UsesCryptFilter(), c.entries.version == 4);
  }
}

TEST(ProtectionProfile, UnsupportedFormsGiveNothing) {
  // This base form has no Length at all and is still expected to be accepted.
  const auto aes = [] {
    TPDFEncryptEntries entries;
    entries.filter = "Standard";
    entries.version = 4;
    entries.revision = 4;
    entries.string_filter = "StdCF";
    entries.stream_filter = "StdCF";
    entries.has_standard_crypt_filter = true;
    entries.crypt_filter_method = "AESV2";
    return entries;
  };
  // Each case changes exactly one entry of the base form, so a rejection can be traced to that
  // entry alone.
  const struct {
    const char* name;
    void (*change)(TPDFEncryptEntries&);
  } cases[] = {
      {"another handler", [](TPDFEncryptEntries& e) { e.filter = "Adobe.PubSec"; }},
      {"no handler", [](TPDFEncryptEntries& e) { e.filter.clear(); }},
      {"AES-256",
       [](TPDFEncryptEntries& e) {
         e.version = 5;
         e.revision = 6;
       }},
      {"V 4 with R 3", [](TPDFEncryptEntries& e) { e.revision = 3; }},
      {"V 3",
       [](TPDFEncryptEntries& e) {
         e.version = 3;
         e.revision = 3;
       }},
      {"V 2 with R 4", [](TPDFEncryptEntries& e) { e.version = 2; }},
      {"Identity stream filter", [](TPDFEncryptEntries& e) { e.stream_filter = "Identity"; }},
      {"Identity string filter", [](TPDFEncryptEntries& e) { e.string_filter = "Identity"; }},
      {"no StdCF crypt filter", [](TPDFEncryptEntries& e) { e.has_standard_crypt_filter = false; }},
      {"crypt filter method None", [](TPDFEncryptEntries& e) { e.crypt_filter_method = "None"; }},
      {"crypt filter method AESV3", [](TPDFEncryptEntries& e) { e.crypt_filter_method = "AESV3"; }},
  };
  // The unchanged base must be accepted first; otherwise every expectation below would pass no
  // matter what the reader checks.
  ASSERT_TRUE(TPDFProtectionProfile::FromEncryptEntries(aes()));
  for (const auto& c : cases) {
    TPDFEncryptEntries entries = aes();
    c.change(entries);
    EXPECT_FALSE(TPDFProtectionProfile::FromEncryptEntries(entries)) << c.name;
  }
}

}  // namespace
}  // namespace kelvorn
