/*
 * Install searches for Tahoma once per run and keeps its answer in two flags, which HaveTahoma
 * reads back. Wine's copy is registered from the first listed folder that makes the family appear.
 * Tahoma and Verdana build fonts with ordered fallback family lists, so a missing face gives way
 * to the next family.
 */
#include "app/window_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace kelvorn {

namespace {

// Where Tahoma turns up on Linux systems that do not list it with fontconfig.
constexpr const char* kTahomaFolders[] = {
    "/usr/share/wine/fonts",
    "/usr/share/fonts/truetype/wine",
    "/usr/lib/wine/fonts",
    "/opt/wine-stable/share/wine/fonts",
};

// g_installed makes every later Install call return the first answer without searching again.
bool g_installed = false;
bool g_have_tahoma = false;

QFont Face(const QStringList& families, int pixel_size, bool bold) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

bool TWindowFonts::Install() {
  if (g_installed) {
    return g_have_tahoma;
  }
  g_installed = true;
  g_have_tahoma = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
  if (g_have_tahoma) {
    return true;
  }
  for (const char* folder : kTahomaFolders) {
    const QString regular = QString::fromLatin1(folder) + QStringLiteral("/tahoma.ttf");
    // A folder whose regular file is missing or rejected is skipped, while the bold file is
    // optional.
    if (!QFile::exists(regular) || QFontDatabase::addApplicationFont(regular) < 0) {
      continue;
    }
    const QString bold = QString::fromLatin1(folder) + QStringLiteral("/tahomabd.ttf");
    if (QFile::exists(bold)) {
      QFontDatabase::addApplicationFont(bold);
    }
    // Checked after each folder, because a file that loads need not register under the family name
    // Tahoma.
    g_have_tahoma = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    if (g_have_tahoma) {
      break;
    }
  }
  return g_have_tahoma;
}

bool TWindowFonts::HaveTahoma() { return g_have_tahoma; }

QFont TWindowFonts::Tahoma(int pixel_size, bool bold) {
  return Face({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
               QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")},
              pixel_size, bold);
}

QFont TWindowFonts::Verdana(int pixel_size, bool bold) {
  return Face({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma"),
               QStringLiteral("Sans Serif")},
              pixel_size, bold);
}

}  // namespace kelvorn
