/*
 * Builds PDF date strings. FormatPdfDate writes the fixed-width time fields after "D:" and then a
 * zone taken from a minute offset. PdfDateNow supplies the current local time and its offset, and
 * falls back to UTC with "Z" when local conversion fails.
 */
#include "base/pdf_date.h"

#include <cstdio>
#include <cstdlib>

namespace kelvorn {
namespace {

std::string TwoDigits(long value) {
  char buffer[8];
  // Only the last two digits are kept, so each zone field is always exactly two characters wide.
  std::snprintf(buffer, sizeof buffer, "%02ld", value % 100);
  return buffer;
}

}  // namespace

std::string FormatPdfDate(const std::tm& local, long offset_minutes) {
  std::string text = "D:";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  text += buffer;
  if (offset_minutes == 0) {
    text += 'Z';
    return text;
  }
  text += offset_minutes > 0 ? '+' : '-';
  // The sign is written first, so the hours and minutes come from the absolute value: an offset of
  // -330 gives "-", then 330/60 = 5 as "05" and 330%60 = 30 as "30", for "-05'30'".
  const long absolute = std::labs(offset_minutes);
  text += TwoDigits(absolute / 60);
  text += '\'';
  text += TwoDigits(absolute % 60);
  text += '\'';
  return text;
}

std::string PdfDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    return FormatPdfDate(utc, 0);
  }
  // tm_gmtoff already includes daylight saving when it is in force.
  return FormatPdfDate(local, local.tm_gmtoff / 60);
}

}  // namespace kelvorn
