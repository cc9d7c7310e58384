// kelvorn-pdf-encryption: the desktop window.
//
// Start-up order: the application object (which brings Qt's PNG support with it), the
// look (style, palette, Tahoma, icon), the main window (which reads the stored output
// folder as it is made), the about box (made hidden and kept for the program's life),
// then the event loop. Nothing is saved at shutdown. The engine needs no start-up work:
// its text tables are constant and its random bytes come from the operating system. The
// run's testing seam (KELVORN_TEST_CORRUPT_OUTPUT) is the command-line tool's too.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/application_look.h"
#include "app/form1.h"
#include "app/form6.h"
#include "app/qt_platform.h"
#include "engine/test_corruption.h"

int main(int argc, char** argv) {
  try {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvorn-pdf-encryption"));
    kelvorn::TApplicationLook::Apply();

    kelvorn::TQtPlatform platform;
    kelvorn::TForm1 form1(platform);
    auto* form6 = new kelvorn::TForm6(platform, &form1);
    form1.SetAboutBox(form6);
    form1.SetBeforeVerify(kelvorn::CorruptionHookFromEnvironment());
    form1.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelvorn-pdf-encryption: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "kelvorn-pdf-encryption: unexpected error\n");
  }
  return 1;
}
