#include "app/application_look.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include "app/artwork.h"
#include "app/window_fonts.h"

namespace kelvorn {

namespace {

// Fusion with the check box and radio button metrics of the desktop the layout was drawn
// for: a 13-pixel indicator and 4 pixels before the text. Fusion's own are wider and would
// cut off the ends of captions in the fixed-width controls ("128 bits RC4").
class TLayoutStyle : public QProxyStyle {
 public:
  TLayoutStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
        return 13;
      case PM_CheckBoxLabelSpacing:
      case PM_RadioButtonLabelSpacing:
        return 4;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

}  // namespace

void TApplicationLook::Apply() {
  QApplication::setStyle(new TLayoutStyle);
  QApplication::setPalette(QApplication::style()->standardPalette());
  TWindowFonts::Install();
  QApplication::setWindowIcon(TArtwork::WindowIcon());
}

}  // namespace kelvorn
