// PDF date strings (ISO 32000-1, 7.9.4) for the current local time.
#pragma once

#include <ctime>
#include <string>

namespace kelvorn {

// "D:yyyymmddhhmmss" plus the zone: "Z" at UTC, else +hh'mm' or -hh'mm'.
std::string PdfDateNow();

// The same text for a given local broken-down time and its offset east of UTC in minutes.
std::string FormatPdfDate(const std::tm& local, long offset_minutes);

}  // namespace kelvorn
