// The facade: its results, LastErrorCode values and the calling orders of the window.
#include "engine/tarvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include "pdf/pdf_document.h"
#include "security/tarvel_random_source.h"
#include "support/files.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

using testing::MinimalBody;
using testing::PdfBuilder;

// Builds the one-page minimal PDF with the given header line, so tests can vary the version the
// facade reads.
std::string Minimal(const std::string& header = "%PDF-1.4\n") {
  return MinimalBody(header).FinishWithTable("/Root 1 0 R");
}

TEST(TarvelPermissions, EncodeGivesWordAndCheckByte) {
  EXPECT_EQ(TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0), 13434880);
  EXPECT_EQ(TTarvel::EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1), 3277055);
  // Only the value 1 grants.
  EXPECT_EQ(TTarvel::EncodePermissions(2, -1, 0, 0, 0, 0, 0, 0),
            TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0));
  // The first argument sets 1 in the low byte and the eighth sets 128.
  EXPECT_EQ(TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0) & 0xFF, 1);
  EXPECT_EQ(TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 1) & 0xFF, 128);
}

TEST(TarvelEncrypt, RefusalsAndTheirCodes) {
  const std::int32_t none = TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0);
  const struct {
    const char* name;
    int strength;
    std::int32_t word;
    std::int32_t code;
  } cases[] = {
      {"strength 3", 3, none, TTarvel::kErrorBadStrength},
      {"strength -1", -1, none, TTarvel::kErrorBadStrength},
      {"check byte altered", 1, none ^ 0x010000, TTarvel::kErrorBadPermissionWord},
      {"word without check byte", 1, 1, TTarvel::kErrorBadPermissionWord},
  };
  for (const auto& c : cases) {
    TTarvel facade;
    ASSERT_EQ(facade.LoadFromBytes(Minimal()), 1);
    EXPECT_EQ(facade.Encrypt("o", "u", c.strength, c.word), 0) << c.name;
    EXPECT_EQ(facade.LastErrorCode(), c.code) << c.name;
    EXPECT_EQ(facade.EncryptionStatus(), 0) << c.name;  // nothing changed
  }
  // A document loaded from a protected file is refused with 103.
  TTarvel first;
  ASSERT_EQ(first.LoadFromBytes(Minimal()), 1);
  ASSERT_EQ(first.Encrypt("o", "u", 1, none), 1);
  EXPECT_EQ(first.LastErrorCode(), 0);
  TTarvel second;
  // Loading the first facade's encrypted output gives EncryptionStatus 1, and from then on Encrypt
  // refuses that document.
  ASSERT_EQ(second.LoadFromBytes(first.SaveToBytes()), 1);
  EXPECT_EQ(second.EncryptionStatus(), 1);
  EXPECT_EQ(second.Encrypt("o", "u", 1, none), 0);
  EXPECT_EQ(second.LastErrorCode(), TTarvel::kErrorAlreadyProtected);
}

TEST(TarvelEncrypt, AesRaisesTheVersionToOnePointSix) {
  const std::int32_t none = TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0);
  const struct {
    const char* header;
    int strength;
    const char* expected;
  } cases[] = {
      {"%PDF-1.4\n", 2, "%PDF-1.6"}, {"%PDF-1.7\n", 2, "%PDF-1.7"}, {"%PDF-1.4\n", 1, "%PDF-1.4"},
      {"%PDF-1.4\n", 0, "%PDF-1.4"}, {"%PDF-\n", 2, "%PDF-1.6"},
  };
  for (const auto& c : cases) {
    TTarvel facade;
    ASSERT_EQ(facade.LoadFromBytes(Minimal(c.header)), 1) << c.header;
    ASSERT_EQ(facade.Encrypt("o", "u", c.strength, none), 1);
    EXPECT_EQ(facade.SaveToBytes().substr(0, 8), c.expected) << c.header << c.strength;
  }
}

TEST(TarvelInformation, SetAndGet) {
  TTarvel facade;
  ASSERT_EQ(facade.LoadFromBytes(Minimal("%PDF-1.6\n")), 1);
  // Index 0 is the version. "1.8" is refused and the version stays 1.6, while "1.3" is accepted
  // even though it is lower.
  EXPECT_EQ(facade.SetInformation(0, "1.8"), 0);
  EXPECT_EQ(facade.GetInformation(0), "1.6");
  EXPECT_EQ(facade.SetInformation(0, "1.3"), 1);
  EXPECT_EQ(facade.GetInformation(0), "1.3");
  // Index 7 cannot be set, although it can be read: in the documents test it returns a date
  // starting with "D:".
  EXPECT_EQ(facade.SetInformation(7, "x"), 0);
  EXPECT_EQ(facade.LastErrorCode(), TTarvel::kErrorBadInformationIndex);
  // UTF-8 in, PDF text string inside, UTF-8 out, including text outside PDFDocEncoding.
  for (const char* value :
       {"Plain", "Euro \xE2\x82\xAC and dash \xE2\x80\x93", "Greek \xCE\xB1\xCE\xB2"}) {
    EXPECT_EQ(facade.SetInformation(2, value), 1) << value;
    EXPECT_EQ(facade.GetInformation(2), value);
  }
  // An empty value removes the entry rather than storing an empty string. After setting index 1 to
  // "", the Info dictionary has no Author at all.
  EXPECT_EQ(facade.SetInformation(1, ""), 1);
  EXPECT_EQ(facade.GetInformation(1), "");
  EXPECT_EQ(facade.Document().GetInfo()->GetValue("Author"), nullptr);
  // Protected: refused with 201.
  ASSERT_EQ(facade.Encrypt("o", "u", 2, TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0)), 1);
  EXPECT_EQ(facade.SetInformation(5, "x"), 0);
  EXPECT_EQ(facade.LastErrorCode(), TTarvel::kErrorInformationProtected);
}

TEST(TarvelLoad, ResultsAndSelection) {
  const testing::ScratchFolder scratch;
  const std::filesystem::path& dir = scratch.Path();
  ASSERT_TRUE(testing::WriteFile(dir / "nopages.pdf", testing::NoPageTreePdf()));
  ASSERT_TRUE(testing::WriteFile(dir / "good.pdf", MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(testing::WriteFile(dir / "junk.pdf", "not a pdf at all"));

  TTarvel facade;
  const std::intptr_t blank = facade.SelectedDocument();
  // LoadFromFile returns 0 for a missing or non-PDF file and 2 for a PDF without a usable page
  // tree. None of these results replace the selected document.
  EXPECT_EQ(facade.LoadFromFile((dir / "missing.pdf").string()), 0);
  EXPECT_EQ(facade.LoadFromFile((dir / "nopages.pdf").string()), 2);
  EXPECT_EQ(facade.LoadFromFile((dir / "junk.pdf").string()), 0);
  EXPECT_EQ(facade.SelectedDocument(), blank);  // failed loads leave the selection
  EXPECT_EQ(facade.PageCount(), 1);             // the blank document's page
  EXPECT_EQ(facade.LoadFromFile((dir / "good.pdf").string()), 1);
  EXPECT_NE(facade.SelectedDocument(), blank);
  EXPECT_EQ(facade.PageCount(), 1);
  EXPECT_EQ(facade.SaveToFile((dir / "out.pdf").string()), 1);
  EXPECT_EQ(facade.SaveToFile((dir / "no-such-folder" / "out.pdf").string()), 0);
}

TEST(TarvelDocuments, RemovingTheOnlyDocumentLeavesABlankOne) {
  TTarvel facade;
  const std::intptr_t only = facade.SelectedDocument();
  // Removing the only document makes a fresh blank one, so there is always a selection. The new
  // handle differs from the old one, so removing the old handle a second time fails.
  EXPECT_EQ(facade.RemoveDocument(only), 1);
  EXPECT_NE(facade.SelectedDocument(), only);
  EXPECT_EQ(facade.PageCount(), 1);
  EXPECT_EQ(facade.RemoveDocument(only), 0);
  const std::intptr_t second = facade.NewDocument();
  // first is 0 only when the selection already equals second, so the expectation below means
  // NewDocument selects the document it creates.
  const std::intptr_t first = facade.SelectedDocument() == second ? 0 : facade.SelectedDocument();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(facade.SelectDocument(second), 1);
  EXPECT_EQ(facade.SelectDocument(12345), 0);
  // Index 6 reads back the banner, and index 7 reads back a PDF date string.
  EXPECT_EQ(facade.GetInformation(6), std::string(TTarvel::kBanner));
  EXPECT_EQ(facade.GetInformation(7).substr(0, 2), "D:");
}

}  // namespace
}  // namespace kelvorn

namespace kelvorn {
namespace {

// Hands out a few random bytes, then fails like an exhausted entropy source.
class FailingRandomSource final : public TTarvelRandomSource {
 public:
  explicit FailingRandomSource(std::size_t budget) : budget_(budget) {}
  // Each request is served from what is left of the budget, with a fixed byte. A request larger
  // than the rest throws, and the budget is never refilled, so every later call of that size fails
  // too.
  void Fill(std::span<std::uint8_t> out) override {
    if (out.size() > budget_) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    budget_ -= out.size();
    std::fill(out.begin(), out.end(), std::uint8_t{0x5A});
  }

 private:
  std::size_t budget_;
};

TEST(TarvelEncrypt, AnObjectThatCannotBeEncryptedFailsTheProtection) {
  // Enough randomness for the identifier and a few IVs, not for every string and stream:
  // the protection must fail as a whole rather than leave objects in the clear.
  PdfBuilder b = MinimalBody();
  b.Object(5, "<< /A (one) /B (two) /C (three) /D (four) >>");
  FailingRandomSource random(16 + 2 * 16);
  TTarvel facade;
  facade.SetRandomSource(&random);
  ASSERT_EQ(facade.LoadFromBytes(b.FinishWithTable("/Root 1 0 R")), 1);
  // The exception from the random source does not escape Encrypt: it returns 0 and reports
  // kErrorProtectionFailed.
  EXPECT_EQ(facade.Encrypt("o", "u", 2, TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0)), 0);
  EXPECT_EQ(facade.LastErrorCode(), TTarvel::kErrorProtectionFailed);
}

TEST(TarvelEncrypt, IdentifierWhoseFirstElementIsNoStringCountsAsEmpty) {
  // An ID whose first element is a number or null, or an empty array, is treated as an empty first
  // identifier. Encryption still succeeds, and the reopened file accepts the user password, so
  // writing and reading agree on that identifier.
  for (const char* id : {"[1 <AB>]", "[]", "[null null]"}) {
    TTarvel facade;
    ASSERT_EQ(
        facade.LoadFromBytes(MinimalBody().FinishWithTable(std::string("/Root 1 0 R /ID ") + id)),
        1);
    ASSERT_EQ(facade.Encrypt("o", "u", 1, TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0)), 1)
        << id;
    const std::string out = facade.SaveToBytes();
    TPDFDocument reopened;
    reopened.open_password = "u";
    ASSERT_TRUE(reopened.LoadFromBytes(out)) << id;
    EXPECT_EQ(reopened.EncryptionStatus(), 0) << id;  // the password was accepted
  }
}

}  // namespace
}  // namespace kelvorn
