#include "app/application_look.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "app/artwork.h"
#include "app/window_fonts.h"

namespace kelvorn {

void TApplicationLook::Apply() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(fusion);
  }
  QApplication::setPalette(QApplication::style()->standardPalette());
  TWindowFonts::Install();
  QApplication::setWindowIcon(TArtwork::WindowIcon());
}

}  // namespace kelvorn
