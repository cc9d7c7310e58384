// TArtwork: every picture of the windows, drawn with QPainter when a window is made, so the
// program ships no image files: the main window's background, the about box's background,
// the lock pictures, the window icon and the four faces (up, disabled, pressed, latched) of
// each picture button. Pictures are drawn at the screen's device pixel ratio so they stay
// sharp on high-density displays.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

namespace kelvorn {

// The small symbol at the left of a button's label.
enum class TGlyph { kAddFiles, kAddFolder, kRemove, kClear, kBrowse, kOpen, kStart, kClose };

// Ordinary buttons are blue; the one that starts the work is green and larger.
enum class TFaceStyle { kNormal, kPrimary };

struct TButtonFaces {
  QPixmap up;
  QPixmap disabled;
  QPixmap pressed;
  QPixmap latched;
};

class TArtwork {
 public:
  // The main window's background: a title band, light cards behind the groups of controls
  // at the given rectangles, and a dark footer band for the white links and the progress bar.
  static QPixmap MainBackground(QSize size, const QList<QRect>& cards,
                                const QList<int>& card_dividers, qreal pixel_ratio);
  static QPixmap AboutBackground(QSize size, qreal pixel_ratio);
  // A closed padlock filling a square of side size.
  static QPixmap Lock(int size, qreal pixel_ratio);
  // The program's icon: a document with a padlock on a blue tile.
  static QImage IconImage(int size);
  static QIcon WindowIcon();
  static TButtonFaces ButtonFaces(const QString& label, TGlyph glyph, TFaceStyle style, QSize size,
                                  qreal pixel_ratio);
};

}  // namespace kelvorn
