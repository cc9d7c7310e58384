// The security state of a document: the Standard security handler and the encryption and
// decryption of the document's objects.
#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/tarvel_memory_stream.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "security/standard_security.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_random_source.h"
#include "support/bytes.h"
#include "support/document_io.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

using testing::MinimalBody;
using testing::PdfBuilder;

std::string Save(TPDFDocument& doc) { return testing::SaveToMemory(doc); }

TEST(Permissions, WordFollowsFlagsAndStrength) {
  const struct {
    const char* name;
    int strength;
    std::uint8_t allow;
    std::uint8_t allow_ext;
    std::int32_t expected;
  } cases[] = {
      {"nothing at 40 bits", 0, 0, 0, -64},
      {"nothing at 128 bits", 1, 0, 0, -3904},
      {"nothing at AES", 2, 0, 0, -3904},
      {"print and copy at 128 bits", 1, 1 | 2, 0, -3884},
      {"everything at 40 bits", 0, 15, 15, -4},
      {"everything at 128 bits", 1, 15, 15, -4},
      {"extended flags ignored at 40 bits", 0, 0, 15, -64},
      {"high-quality print alone", 2, 0, 8, -3904 + 2048},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    doc.SetupBlankDocument();
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(c.strength), c.allow, c.allow_ext))
        << c.name;
    EXPECT_EQ(doc.PermissionWord(), c.expected) << c.name;
    // Decoding gives the flags back (the 40-bit level keeps the four extended bits set).
    doc.DecodePermissions(c.expected);
    EXPECT_EQ(doc.AllowFlags(), c.allow) << c.name;
    if (c.strength != 0) {
      EXPECT_EQ(doc.AllowFlagsExt(), c.allow_ext) << c.name;
    }
  }
}

TEST(ObjectKeys, KeyMaterialAndLength) {
  // Object 70000, generation 1 contributes 70 11 01 01 00 after the file key.
  TPDFDocument doc;
  doc.SetupBlankDocument();
  ASSERT_TRUE(doc.SetupEncryption("", "", testing::Level(0), 0, 0));
  const std::string key = doc.ObjectKey(70000, 1);
  EXPECT_EQ(key.size(), 10u);  // 5-byte file key + 5
  TPDFDocument aes;
  aes.SetupBlankDocument();
  ASSERT_TRUE(aes.SetupEncryption("", "", testing::Level(2), 0, 0));
  EXPECT_EQ(aes.ObjectKey(70000, 1).size(), 16u);
  // Recompute the 40-bit key by hand from the document's own file key: reopen with the
  // empty password to learn the file key is not possible from outside, so compare two
  // objects instead: keys differ by object and by generation.
  EXPECT_NE(doc.ObjectKey(70000, 1), doc.ObjectKey(70000, 0));
  EXPECT_NE(doc.ObjectKey(70000, 1), doc.ObjectKey(4464, 1));  // 70000 = 0x011170, 4464 = 0x001170
}

TEST(Encryption, EveryStringAndStreamOnceAndOnlyOnce) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>")
      .Object(4, "<< /Length 5 0 R /Note (in dict) >>\nstream\nHELLO\nendstream")
      .Object(5, "5")
      .Object(6, "<< /Title (Plain title) /Empty () >>");
  const std::string file = b.FinishWithTable("/Root 1 0 R /Info 6 0 R");
  for (int strength : {0, 1, 2}) {
    TTarvelFixedRandomSource random(std::string(16, '\x42'));
    TPDFDocument doc;
    doc.SetRandomSource(&random);
    ASSERT_TRUE(doc.LoadFromBytes(file));
    ASSERT_TRUE(doc.SetupEncryption("owner", "user", testing::Level(strength), 0, 0));
    EXPECT_EQ(doc.EncryptionStatus(), 1);
    const std::string out = Save(doc);
    EXPECT_EQ(out.find("Plain title"), std::string::npos);
    EXPECT_EQ(out.find("HELLO"), std::string::npos);
    EXPECT_EQ(out.find("in dict"), std::string::npos);
    // A second save does not encrypt again.
    EXPECT_EQ(Save(doc), out) << strength;

    TPDFDocument reopened;
    reopened.open_password = "user";
    ASSERT_TRUE(reopened.LoadFromBytes(out)) << strength;
    EXPECT_EQ(reopened.EncryptionStatus(), 0);
    auto* stream = reopened.ResolveNumber(4)->As<TPDFStream>();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Data(), "HELLO");
    EXPECT_EQ(stream->Dict()->GetValue("Note")->As<TPDFString>()->Value(), "in dict");
    // The indirect Length became the direct length of the encrypted data.
    EXPECT_EQ(reopened.GetInfoText("Title"), "Plain title");
    EXPECT_EQ(reopened.GetInfoText("Empty"), "");
  }
}

TEST(Encryption, AesEmptyStringBecomesIvAndOneBlock) {
  TPDFDocument doc;
  doc.SetupBlankDocument();
  TPDFString* empty = doc.Store().NewString("", false);
  doc.GetInfo()->SetValue("Empty", empty);
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  EXPECT_EQ(empty->Value().size(), 32u);
  TPDFDocument rc4;
  rc4.SetupBlankDocument();
  TPDFString* empty_rc4 = rc4.Store().NewString("", false);
  rc4.GetInfo()->SetValue("Empty", empty_rc4);
  ASSERT_TRUE(rc4.SetupEncryption("o", "u", testing::Level(1), 0, 0));
  EXPECT_TRUE(empty_rc4->Value().empty());
}

TEST(Encryption, ObjectStreamMembersAreWrittenEncryptedOnce) {
  // Objects 1..3 live in object stream 7; the document is protected without any earlier
  // access to them.
  PdfBuilder b;
  b.Stream(4, "", "0 0 m")
      .ObjectStream(7, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /T (secret) >>"}});
  const std::string file = b.FinishWithXRefStream(8, "/Root 1 0 R");
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(file));
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  const std::string out = Save(doc);
  EXPECT_EQ(out.find("secret"), std::string::npos);
  EXPECT_EQ(out.find("/ObjStm"), std::string::npos);
  for (const char* password : {"u", "o"}) {
    TPDFDocument reopened;
    reopened.open_password = password;
    ASSERT_TRUE(reopened.LoadFromBytes(out));
    auto* page = reopened.ResolveNumber(3)->As<TPDFDictionary>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetValue("T")->As<TPDFString>()->Value(), "secret");
    EXPECT_EQ(reopened.PageTree().PageCount(), 1);
  }
}

TEST(Passwords, UserOwnerWrongAndEmpty) {
  const struct {
    const char* name;
    const char* owner;
    const char* user;
    int strength;
  } cases[] = {
      {"both set, 40-bit", "owner", "user", 0},
      {"both set, 128-bit", "owner", "user", 1},
      {"both set, AES", "owner", "user", 2},
      {"empty owner takes the user password", "", "user", 1},
      {"empty user", "owner", "", 2},
      {"both empty", "", "", 0},
      {"longer than 32 bytes are cut", "0123456789012345678901234567890123456789", "u", 1},
  };
  for (const auto& c : cases) {
    TPDFDocument doc;
    doc.SetupBlankDocument();
    ASSERT_TRUE(doc.SetupEncryption(c.owner, c.user, testing::Level(c.strength), 1, 0)) << c.name;
    const std::string out = Save(doc);
    TPDFDocument protectedDoc;
    ASSERT_TRUE(protectedDoc.LoadFromBytes(out)) << c.name;
    EXPECT_EQ(protectedDoc.EncryptionStatus(), 1) << c.name;
    EXPECT_TRUE(protectedDoc.CheckUserPassword(c.user)) << c.name;
    EXPECT_TRUE(protectedDoc.CheckOwnerPassword(std::string(c.owner).empty() ? c.user : c.owner))
        << c.name;
    EXPECT_FALSE(protectedDoc.CheckUserPassword("wrong")) << c.name;
    EXPECT_FALSE(protectedDoc.CheckOwnerPassword("wrong")) << c.name;
    // The empty user password opens a file at once after loading.
    EXPECT_EQ(protectedDoc.AcceptedPassword().empty(), std::string(c.user).size() != 0) << c.name;
  }
  // 33 bytes and its 32-byte prefix are the same password.
  TPDFDocument doc;
  doc.SetupBlankDocument();
  ASSERT_TRUE(
      doc.SetupEncryption("", "0123456789012345678901234567890123", testing::Level(1), 0, 0));
  TPDFDocument reopened;
  ASSERT_TRUE(reopened.LoadFromBytes(Save(doc)));
  EXPECT_TRUE(reopened.CheckUserPassword("01234567890123456789012345678901"));
}

TEST(Status, EncryptDictionaryForms) {
  const struct {
    const char* name;
    const char* encrypt;
    int status;
    int key_bits;
  } cases[] = {
      {"RC4 40", "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>", 1, 40},
      {"RC4 128", "<< /Filter /Standard /V 2 /R 3 /Length 128 /O <00> /U <00> /P -4 >>", 1, 128},
      {"V2 without Length", "<< /Filter /Standard /V 2 /R 3 /O <00> /U <00> /P -4 >>", 1, 0},
      {"AESV2",
       "<< /Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /AESV2 "
       "/Length 16 >> >> /P -4 >>",
       1, 128},
      {"V4 with V2 and no Length",
       "<< /Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /StdCF /CF << /StdCF << /CFM /V2 >> >> "
       "/P -4 >>",
       1, 40},
      {"V4 Identity stream filter",
       "<< /Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /Identity /CF << /StdCF << /CFM /AESV2 "
       ">> >> /P -4 >>",
       2, 0},
      {"AES-256", "<< /Filter /Standard /V 5 /R 6 /O <00> /U <00> /P -4 >>", 2, 0},
      {"other handler", "<< /Filter /Adobe.PubSec /V 1 /R 2 >>", 2, 0},
      {"not a dictionary", "42", 2, 0},
  };
  for (const auto& c : cases) {
    PdfBuilder b = MinimalBody();
    b.Object(9, c.encrypt);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R /Encrypt 9 0 R /ID [<01> <01>]")))
        << c.name;
    EXPECT_EQ(doc.EncryptionStatus(), c.status) << c.name;
    EXPECT_EQ(doc.Encryption().KeyBits(), c.key_bits) << c.name;
  }
}

// Signature dictionaries keep their Contents in clear text (ISO 32000-2, 7.6.2); every
// other string is encrypted, and the document says it met a signature.
TEST(Encryption, SignatureContentsStayInClear) {
  const struct {
    const char* name;
    std::string signature;
    bool is_signature;
  } cases[] = {
      {"Sig",
       "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <0A0B0C> /Name "
       "(Signer) >>",
       true},
      {"DocTimeStamp",
       "<< /Type /DocTimeStamp /ByteRange [0 1 2 3] /Contents <0A0B0C> /Name (Signer) >>", true},
      {"untyped with ByteRange",
       "<< /Filter /Adobe.PPKLite /ByteRange [0 1 2 3] /Contents <0A0B0C> /Name (Signer) >>", true},
      {"an annotation's Contents", "<< /Type /Annot /Contents <0A0B0C> /Name (Signer) >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = MinimalBody();
    b.Object(9, c.signature);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R /ID [<01> <01>]")));
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
    EXPECT_EQ(doc.Signed(), c.is_signature);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(Save(doc)));
    auto* dict = reopened.ResolveNumber(9)->As<TPDFDictionary>();
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->GetValue("Contents")->As<TPDFString>()->Value() == "\x0A\x0B\x0C",
              c.is_signature);
    EXPECT_NE(dict->GetValue("Name")->As<TPDFString>()->Value(), "Signer");  // encrypted
    // Read back with the password: Contents as written, Name decrypted.
    ASSERT_TRUE(reopened.CheckUserPassword("u"));
    reopened.SetPassword("u");
    reopened.DecryptReachable(9);
    EXPECT_EQ(dict->GetValue("Contents")->As<TPDFString>()->Value(), "\x0A\x0B\x0C");
    EXPECT_EQ(dict->GetValue("Name")->As<TPDFString>()->Value(), "Signer");
  }
}

// PDF reads null and a reference to a missing object alike: such an Encrypt entry means
// the file is not protected, and protecting it must give a file readers open.
TEST(Status, NullOrDanglingEncryptIsNotProtected) {
  for (const char* encrypt : {"/Encrypt null", "/Encrypt 99 0 R"}) {
    SCOPED_TRACE(encrypt);
    TPDFDocument doc;
    ASSERT_TRUE(
        doc.LoadFromBytes(MinimalBody().FinishWithTable(std::string("/Root 1 0 R ") + encrypt)));
    EXPECT_EQ(doc.EncryptionStatus(), 0);
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 1, 0));
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(Save(doc)));
    EXPECT_EQ(reopened.EncryptionStatus(), 1);
    EXPECT_TRUE(reopened.CheckUserPassword("u"));
    EXPECT_TRUE(reopened.CheckOwnerPassword("o"));
  }
}

// A permission word stored as its unsigned 32 bits opens with the right passwords and
// reads as the signed word.
TEST(Status, UnsignedPermissionWordReadsAsSigned) {
  const std::int32_t word = -3904;
  for (const int strength : {0, 1, 2}) {
    SCOPED_TRACE(strength);
    TPDFSecurityParams params = testing::Level(strength).SecurityParams();
    params.permissions = word;
    params.first_id = "0123456789abcdef";
    const std::optional<TPDFProtectionKeys> keys = ComputeProtectionKeys("owner", "user", params);
    ASSERT_TRUE(keys.has_value());
    auto hex = [](const std::string& bytes) { return "<" + testing::BytesToHex(bytes) + ">"; };
    const std::string filter = strength == 0   ? "/V 1 /R 2"
                               : strength == 1 ? "/V 2 /R 3 /Length 128"
                                               : "/V 4 /R 4 /Length 128 /StrF /StdCF /StmF /StdCF "
                                                 "/CF << /StdCF << /CFM /AESV2 /Length 16 >> >>";
    for (const std::string& p :
         {std::to_string(word), std::to_string(static_cast<std::uint32_t>(word))}) {
      SCOPED_TRACE(p);
      PdfBuilder b = MinimalBody();
      b.Object(9, "<< /Filter /Standard " + filter + " /O " + hex(keys->owner_entry) + " /U " +
                      hex(keys->user_entry) + " /P " + p + " >>");
      TPDFDocument doc;
      ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable(
          "/Root 1 0 R /Encrypt 9 0 R /ID [(0123456789abcdef) (0123456789abcdef)]")));
      EXPECT_EQ(doc.Encryption().p_value, word);
      EXPECT_TRUE(doc.CheckUserPassword("user"));
      EXPECT_TRUE(doc.CheckOwnerPassword("owner"));
      EXPECT_FALSE(doc.CheckUserPassword("owner"));
    }
  }
}

// Identifiers readers would not take as they stand (ISO 32000-1, 14.4: an array of two
// byte strings) are replaced, so that the keys derived from the first one match theirs.
TEST(Identifier, MalformedOnesAreReplaced) {
  const std::string long_id = "(" + std::string(5000, 'x') + ")";
  const struct {
    const char* name;
    std::string id;
  } cases[] = {
      {"one string", "/ID [(a)]"},
      {"numbers", "/ID [1 2]"},
      {"three strings", "/ID [(a) (b) (c)]"},
      {"indirect array", "/ID 9 0 R"},
      {"not an array", "/ID (ab)"},
      {"an outsized string", "/ID [" + long_id + " " + long_id + "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = MinimalBody();
    b.Object(9, "[(a) (b)]");
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(b.FinishWithTable("/Root 1 0 R " + c.id)));
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(1), 0, 0));
    const TPDFObject* id = doc.Trailer()->GetValue("ID", false);
    const auto* ids = id != nullptr ? id->As<TPDFArray>() : nullptr;
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->Count(), 2u);
    EXPECT_EQ(ids->Get(0)->As<TPDFString>()->Value().size(), 16u);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(Save(doc)));
    EXPECT_TRUE(reopened.CheckUserPassword("u"));
    EXPECT_TRUE(reopened.CheckOwnerPassword("o"));
  }
}

TEST(Identifier, MadeWhenMissingAndKeptOtherwise) {
  PdfBuilder b = MinimalBody();
  TPDFDocument without_id;
  ASSERT_TRUE(without_id.LoadFromBytes(b.FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(without_id.SetupEncryption("o", "u", testing::Level(1), 0, 0));
  const TPDFArray* ids = without_id.Trailer()->GetValue("ID")->As<TPDFArray>();
  ASSERT_NE(ids, nullptr);
  ASSERT_EQ(ids->Count(), 2u);
  EXPECT_EQ(ids->Get(0)->As<TPDFString>()->Value().size(), 16u);
  EXPECT_EQ(ids->Get(0)->WriteText(), ids->Get(1)->WriteText());

  // Two documents protected in the same instant never share an identifier.
  TPDFDocument again;
  ASSERT_TRUE(again.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(again.SetupEncryption("o", "u", testing::Level(1), 0, 0));
  EXPECT_NE(again.Trailer()->GetValue("ID")->WriteText(),
            without_id.Trailer()->GetValue("ID")->WriteText());

  TPDFDocument with_id;
  ASSERT_TRUE(
      with_id.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R /ID [<AABB> <CCDD>]")));
  ASSERT_TRUE(with_id.SetupEncryption("o", "u", testing::Level(1), 0, 0));
  EXPECT_EQ(with_id.Trailer()->GetValue("ID")->WriteText(), "[ <AABB> <CCDD> ]");
}

// A random source with nothing to give.
class NoRandomSource final : public TTarvelRandomSource {
 public:
  void Fill(std::span<std::uint8_t>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// A refused protection (no random bytes for the identifier it needs) leaves the document
// exactly as it was: its permissions, profile and trailer, and so what a save writes; a
// later protection works as if the refusal never happened.
TEST(Protection, RefusedLeavesTheDocumentAsItWas) {
  const struct {
    const char* name;
    std::string identifier;  // trailer entry
    int level;
  } cases[] = {
      {"no identifier, RC4 40-bit", "", 0},
      {"no identifier, RC4 128-bit", "", 1},
      {"malformed identifier, AES", "/ID [(a)]", 2},
      {"identifier of numbers, RC4 128-bit", "/ID [1 2]", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = MinimalBody().FinishWithTable("/Root 1 0 R " + c.identifier);
    TTarvelFixedRandomSource random(std::string(16, '\x5A'));
    TPDFDocument untouched;
    untouched.SetRandomSource(&random);
    ASSERT_TRUE(untouched.LoadFromBytes(input));
    TPDFDocument refused;
    ASSERT_TRUE(refused.LoadFromBytes(input));
    // Permissions other than those of the call, so that a change would show.
    refused.DecodePermissions(-4);
    untouched.DecodePermissions(-4);

    NoRandomSource no_random;
    refused.SetRandomSource(&no_random);
    EXPECT_THROW(refused.SetupEncryption("owner", "user", testing::Level(c.level), 0, 0),
                 std::runtime_error);
    refused.SetRandomSource(&random);
    EXPECT_EQ(refused.PermissionWord(), untouched.PermissionWord());
    EXPECT_EQ(refused.AllowFlags(), untouched.AllowFlags());
    EXPECT_EQ(refused.AllowFlagsExt(), untouched.AllowFlagsExt());
    EXPECT_EQ(refused.Profile(), untouched.Profile());
    EXPECT_EQ(refused.EncryptionStatus(), 0);
    EXPECT_EQ(refused.Trailer()->WriteText(), untouched.Trailer()->WriteText());
    EXPECT_EQ(Save(refused), Save(untouched));

    // Protected afterwards, it opens with the passwords of that protection and has its
    // permissions.
    ASSERT_TRUE(refused.SetupEncryption("o", "u", testing::Level(c.level), 1, 0));
    const std::int32_t word = refused.PermissionWord();
    const std::string out = Save(refused);
    for (const char* password : {"u", "o"}) {
      TPDFDocument reopened;
      ASSERT_TRUE(reopened.LoadFromBytes(out));
      EXPECT_TRUE(std::string(password) == "u" ? reopened.CheckUserPassword(password)
                                               : reopened.CheckOwnerPassword(password));
      EXPECT_EQ(reopened.PermissionWord(), word);
    }
  }
}

TEST(Decryption, OnDemandOnceAndWholeDocumentRemovesProtection) {
  TPDFDocument source;
  ASSERT_TRUE(source.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(source.SetupEncryption("o", "u", testing::Level(1), 0, 0));
  const std::string out = Save(source);

  TPDFDocument doc;  // no password supplied: stays protected in memory
  ASSERT_TRUE(doc.LoadFromBytes(out));
  EXPECT_EQ(doc.EncryptionStatus(), 1);
  doc.SetPassword("u");
  TPDFIndObj* record = doc.FindObject(4);
  ASSERT_NE(record, nullptr);
  record->DecryptOnDemand();
  record->DecryptOnDemand();
  EXPECT_EQ(record->LoadedValue()->As<TPDFStream>()->Data(), "BT /F1 12 Tf (Hello) Tj ET");
  // Writing the still-protected document encrypts the plain object again, exactly once.
  const std::string rewritten = Save(doc);
  TPDFDocument check;
  check.open_password = "u";
  ASSERT_TRUE(check.LoadFromBytes(rewritten));
  EXPECT_EQ(check.ResolveNumber(4)->As<TPDFStream>()->Data(), "BT /F1 12 Tf (Hello) Tj ET");
  EXPECT_EQ(check.Trailer()->GetValue("Encrypt"), nullptr);
}

// An object's own stream keeps its bytes until it is written: the data stays the file's
// bytes (never copied while protection is set up), Length counts the encrypted bytes, and
// the output decrypts to the original data.
TEST(StreamEncryption, AnObjectsStreamIsEncryptedWhenWritten) {
  const std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
  const std::string file = MinimalBody().FinishWithTable("/Root 1 0 R");
  for (const int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(file));
    auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(level), 0, 0));
    EXPECT_EQ(stream->Data(), plain);
    const std::string_view text = doc.FileText();
    EXPECT_TRUE(stream->Data().data() >= text.data() &&
                stream->Data().data() < text.data() + text.size());
    const std::size_t written = level == 2 ? 48 : plain.size();  // AES: IV and two blocks
    EXPECT_TRUE(doc.Security().EncryptsOnWrite(*stream));
    EXPECT_EQ(doc.Security().WrittenDataSize(*stream), written);
    EXPECT_EQ(stream->Dict()->GetInteger("Length", -1), static_cast<std::int32_t>(written));

    const std::string out = Save(doc);
    EXPECT_EQ(out.find(plain), std::string::npos);
    TPDFDocument reopened;
    ASSERT_TRUE(reopened.LoadFromBytes(out));
    auto* stored = reopened.ResolveNumber(4)->As<TPDFStream>();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Data().size(), written);
    EXPECT_EQ(DecryptString(doc.ObjectKey(4, 0), stored->Data(), testing::Level(level).Method()),
              plain);
  }
}

// A stream inside another value (made through the API; a parsed file has none) has no
// object of its own to be written with: it is encrypted where it lies, at once.
TEST(StreamEncryption, AStreamInsideAValueIsEncryptedAtOnce) {
  for (const int level : {1, 2}) {
    SCOPED_TRACE(level);
    TPDFDocument doc;
    doc.SetupBlankDocument();
    TPDFStream* inner = doc.Store().NewStream("inner bytes");
    TPDFArray* holder = doc.Store().NewArray();
    holder->Add(inner);
    doc.GetInfo()->SetValue("Extra", holder);
    const TPDFObject* info = doc.Trailer()->GetValue("Info", false);
    ASSERT_NE(info, nullptr);
    const std::int32_t info_number = info->As<TPDFIndRef>()->TargetNumber();
    ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(level), 0, 0));
    EXPECT_FALSE(doc.Security().EncryptsOnWrite(*inner));
    EXPECT_NE(inner->Data(), "inner bytes");
    EXPECT_EQ(inner->Dict()->GetInteger("Length", -1),
              static_cast<std::int32_t>(inner->Data().size()));
    EXPECT_EQ(
        DecryptString(doc.ObjectKey(info_number, 0), inner->Data(), testing::Level(level).Method()),
        "inner bytes");
  }
}

// Decrypting a stream whose encryption still waits gives its bytes back as they were; the
// writer then encrypts it once, as any plain object.
TEST(StreamEncryption, DecryptingAWaitingStreamUndoesItsEncryption) {
  const std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  TPDFIndObj* record = doc.FindObject(4);
  ASSERT_NE(record, nullptr);
  auto* stream = record->LoadedValue()->As<TPDFStream>();
  record->DecryptOnDemand();
  EXPECT_TRUE(record->plain);
  EXPECT_FALSE(doc.Security().EncryptsOnWrite(*stream));
  EXPECT_EQ(stream->Data(), plain);
  EXPECT_EQ(stream->Dict()->GetInteger("Length", -1), static_cast<std::int32_t>(plain.size()));

  TPDFDocument reopened;
  reopened.open_password = "u";
  ASSERT_TRUE(reopened.LoadFromBytes(Save(doc)));
  EXPECT_EQ(reopened.ResolveNumber(4)->As<TPDFStream>()->Data(), plain);
}

// Encrypting a stream whose encryption waits applies the waiting one first: never two at
// once, and each is applied exactly once.
TEST(StreamEncryption, EncryptingAWaitingStreamAgainEncryptsTwice) {
  const std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
  const std::string key = doc.ObjectKey(4, 0);
  doc.EncryptValueTree(key, stream);
  EXPECT_EQ(DecryptString(key, stream->Data(), TPDFCryptMethod::AESV2), plain);
  EXPECT_TRUE(doc.Security().EncryptsOnWrite(*stream));

  TPDFDocument reopened;  // no password: the stored bytes stay as written
  ASSERT_TRUE(reopened.LoadFromBytes(Save(doc)));
  const std::string stored(reopened.ResolveNumber(4)->As<TPDFStream>()->Data());
  const std::optional<std::string> once = DecryptString(key, stored, TPDFCryptMethod::AESV2);
  ASSERT_TRUE(once);
  EXPECT_EQ(DecryptString(key, *once, TPDFCryptMethod::AESV2), plain);
}

// Data set after protection was set up is what the writer encrypts, and Length counts it.
TEST(StreamEncryption, DataChangedAfterProtectionIsWrittenEncrypted) {
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(MinimalBody().FinishWithTable("/Root 1 0 R")));
  ASSERT_TRUE(doc.SetupEncryption("o", "u", testing::Level(2), 0, 0));
  auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
  stream->SetRawData("changed after protection");  // 24 bytes: IV and two blocks written
  const std::string out = Save(doc);
  EXPECT_EQ(out.find("changed after"), std::string::npos);
  TPDFDocument stored;
  ASSERT_TRUE(stored.LoadFromBytes(out));
  auto* written = stored.ResolveNumber(4)->As<TPDFStream>();
  EXPECT_EQ(written->Dict()->GetInteger("Length", -1), 48);
  EXPECT_EQ(written->Data().size(), 48u);
  TPDFDocument reopened;
  reopened.open_password = "u";
  ASSERT_TRUE(reopened.LoadFromBytes(out));
  EXPECT_EQ(reopened.ResolveNumber(4)->As<TPDFStream>()->Data(), "changed after protection");
}

}  // namespace
}  // namespace kelvorn
