#include "base/locale_compare.h"

#include <ctype.h>
#include <string.h>

#include <stdexcept>

namespace kelvorn {

namespace {

locale_t LoadUserCollationLocale() {
  // "" asks for the locale named by the environment. LC_CTYPE comes along so that tolower_l
  // and the multibyte decoding inside strxfrm_l agree with the collation's character set.
  locale_t loaded = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loaded == static_cast<locale_t>(0)) {
    loaded = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }
  if (loaded == static_cast<locale_t>(0)) {
    // Only an out-of-memory condition gets here; there is no locale to fall back on.
    throw std::runtime_error("no collation locale");
  }
  return loaded;
}

// Appends the strxfrm_l key of one NUL-free segment.
void AppendSegmentKey(const std::string& segment, locale_t locale, std::string& key) {
  const std::size_t needed = strxfrm_l(nullptr, segment.c_str(), 0, locale);
  std::string buffer(needed + 1, '\0');
  const std::size_t written = strxfrm_l(buffer.data(), segment.c_str(), buffer.size(), locale);
  // strxfrm_l is deterministic, so the second call fits; if it ever did not, the buffer's
  // contents would be unspecified, and the bytes themselves are the safest key to use.
  if (written >= buffer.size()) {
    key.append(segment);
    return;
  }
  key.append(buffer.data(), written);
}

}  // namespace

locale_t UserCollationLocale() {
  static const locale_t user = LoadUserCollationLocale();
  return user;
}

std::string LocaleSortKey(std::string_view text, bool case_sensitive, locale_t locale) {
  std::string key;
  std::string segment;
  std::size_t begin = 0;
  // One pass over the text: each NUL ends a segment; the segment after the last NUL (possibly
  // empty) ends the text.
  for (;;) {
    std::size_t end = text.find('\0', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    segment.assign(text.substr(begin, end - begin));
    if (!case_sensitive) {
      for (char& c : segment) {
        c = static_cast<char>(tolower_l(static_cast<unsigned char>(c), locale));
      }
    }
    AppendSegmentKey(segment, locale, key);
    if (end == text.size()) {
      break;
    }
    key.push_back('\0');
    begin = end + 1;
  }
  return key;
}

int CompareLocaleBytes(std::string_view a, std::string_view b, bool case_sensitive,
                       locale_t locale) {
  const int order =
      LocaleSortKey(a, case_sensitive, locale).compare(LocaleSortKey(b, case_sensitive, locale));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CompareLocaleBytes(std::string_view a, std::string_view b, bool case_sensitive) {
  return CompareLocaleBytes(a, b, case_sensitive, UserCollationLocale());
}

}  // namespace kelvorn
