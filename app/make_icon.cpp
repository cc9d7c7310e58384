// kelvorn-make-icon FOLDER: writes the program's icon as FOLDER/<size>/kelvorn-pdf-encryption.png
// for each size a desktop theme looks for. Run at build time, so no picture is committed.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app/artwork.h"
#include "app/window_fonts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvorn-make-icon FOLDER\n");
    return 2;
  }
  // Drawing needs fonts but no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  kelvorn::TWindowFonts::Install();
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const QString dir = folder + QStringLiteral("/") + QString::number(size);
    const QString file = dir + QStringLiteral("/kelvorn-pdf-encryption.png");
    if (!QDir().mkpath(dir) || !kelvorn::TArtwork::IconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "kelvorn-make-icon: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
