/*
 * Describes a document's protection by reading the trailer's Encrypt dictionary directly. V
 * chooses between the RC4 forms, whose key length comes from Length, and the crypt-filter forms,
 * whose method comes from the CFM of the filter that StmF names. Permissions come from P read at
 * revision R.
 */
#include "engine/protection_description.h"

#include "pdf/pdf_document.h"
#include "security/permission_table.h"

namespace kelvorn {
namespace {

const TPDFDictionary* DictionaryIn(const TPDFDictionary* dict, std::string_view key) {
  if (dict == nullptr) {
    return nullptr;
  }
  const TPDFObject* value = dict->GetValue(key, true);
  return value != nullptr ? value->As<TPDFDictionary>() : nullptr;
}

std::string NameIn(const TPDFDictionary* dict, std::string_view key) {
  if (dict == nullptr) {
    return {};
  }
  const TPDFObject* value = dict->GetValue(key, true);
  const auto* name = value != nullptr ? value->As<TPDFName>() : nullptr;
  return name != nullptr ? name->Value() : std::string();
}

// The cipher named by a crypt filter's CFM (ISO 32000-1, table 25).
std::string MethodOfCfm(const std::string& cfm) {
  if (cfm == "V2") {
    return "RC4";
  }
  if (cfm == "AESV2") {
    return "AES-128";
  }
  if (cfm == "AESV3") {
    return "AES-256";
  }
  if (cfm == "None" || cfm.empty()) {
    return "none";
  }
  return cfm;
}

}  // namespace

TProtectionDescription DescribeProtection(TPDFDocument& document, int status) {
  TProtectionDescription description;
  description.status = status;
  // An unprotected document is described with every permission, from P = -1 at revision 4.
  if (status == 0) {
    description.permissions = PermissionNamesOfP(-1, 4);
    return description;
  }
  description.readable = !document.AcceptedPassword().empty();
  const TPDFDictionary* encrypt = DictionaryIn(document.Trailer(), "Encrypt");
  if (encrypt == nullptr) {
    return description;
  }
  description.filter = NameIn(encrypt, "Filter");
  description.v = encrypt->GetInteger("V", 0);
  description.r = encrypt->GetInteger("R", 0);
  const int length = encrypt->GetInteger("Length", 0);
  if (description.v == 1 || description.v == 2 || description.v == 3) {
    // V 1 is always 40 bits; V 2 or 3 use Length, so Length 128 gives 128, and a missing or
    // non-positive Length falls back to 40.
    description.key_bits = description.v == 1 ? 40 : (length > 0 ? length : 40);
    description.method = "RC4";
  } else if (description.v == 4 || description.v == 5) {
    // Each lookup returns null on a missing or mistyped entry, so a broken chain ends in CFM ""
    // and method "none".
    const TPDFDictionary* stdcf =
        DictionaryIn(DictionaryIn(encrypt, "CF"), NameIn(encrypt, "StmF"));
    description.method = MethodOfCfm(NameIn(stdcf, "CFM"));
    description.key_bits = description.v == 5 ? 256 : 128;
  }
  description.permissions = PermissionNamesOfP(encrypt->GetInteger("P", 0), description.r);
  return description;
}

}  // namespace kelvorn
