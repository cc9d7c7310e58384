// TWindowFonts: the faces the windows are laid out for. The layout's positions and sizes
// were made for Tahoma, so Tahoma is used wherever it can be found — installed for the
// system, or as the metric-compatible face Wine ships (fonts-wine), which fontconfig does
// not list and which is therefore registered with the application here. Without it a
// sans-serif of similar width stands in. Sizes are in pixels, as the layout gives them.
#pragma once

#include <QFont>

namespace kelvorn {

class TWindowFonts {
 public:
  // Registers Tahoma with the application when the system does not list it but a copy is
  // found. Call once after the QApplication exists and before any window is made; later
  // calls do nothing. Returns whether a Tahoma face is available.
  static bool Install();
  static bool HaveTahoma();

  static QFont Tahoma(int pixel_size, bool bold = false);
  // Verdana, or a face of similar width (DejaVu Sans descends from the same design).
  static QFont Verdana(int pixel_size, bool bold = false);
};

}  // namespace kelvorn
