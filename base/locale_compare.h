// Locale-aware comparison of byte strings.
//
// Who uses it: the string lists (base/tarvel_string_list.h) and nothing else.
//
// The string lists order and find their entries by the collation of the user's locale, the
// way a desktop user expects names to sort, with or without letter case. Byte strings come
// from PDF files: they may hold NUL bytes and need not be valid in the locale's character
// set, so the comparison is built on sort keys from the C library (strxfrm_l) rather than on
// pairwise strcoll calls:
//   - the text is split at NUL bytes and each segment is transformed on its own; the keys of
//     the segments are joined with a NUL byte, which sorts below every byte strxfrm emits, so
//     "a" < "a\0" < "a\0b" and segments compare one after the other;
//   - keys are compared with memcmp, which makes the order a strict weak ordering whatever
//     the locale's tables do with invalid bytes (std::sort relies on that);
//   - two different byte strings may still compare equal when the locale gives them the same
//     key; callers treat a result of 0 as "the same string".
// Ignoring case folds every byte with the locale's tolower_l before the transform; in a
// UTF-8 locale that folds ASCII letters only, in a single-byte locale the whole code page.
//
// The user's locale is taken once from the environment (LC_ALL, LC_COLLATE, LC_CTYPE, LANG),
// falling back to "C" when it cannot be loaded. Nothing here calls setlocale, so the
// functions are safe to use from several threads.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace kelvorn {

// The locale whose collation the lists use: built on first use, kept for the life of the
// program. Never null.
locale_t UserCollationLocale();

// Sort key of text under locale: for any a and b, memcmp order of their keys (shorter key
// first on a common prefix) is the order CompareLocaleBytes reports.
std::string LocaleSortKey(std::string_view text, bool case_sensitive, locale_t locale);

// -1, 0 or +1 as a sorts before, together with or after b under locale.
int CompareLocaleBytes(std::string_view a, std::string_view b, bool case_sensitive,
                       locale_t locale);

// The same under the user's locale.
int CompareLocaleBytes(std::string_view a, std::string_view b, bool case_sensitive);

}  // namespace kelvorn
