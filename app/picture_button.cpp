/*
 * Draws the button from face pixmaps that TArtwork builds at the widget's size. Resizing rebuilds
 * the faces, and painting picks the face for the present state. When the up face is under the
 * mouse, a translucent white plate is laid over it.
 */
#include "app/picture_button.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvorn {

TPictureButton::TPictureButton(const QString& label, TGlyph glyph, TFaceStyle style,
                               const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), label_(label), glyph_(glyph), style_(style) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setToolTip(tooltip);
  setAccessibleName(label);
  setAccessibleDescription(tooltip);
}

// Order matters: a disabled button shows its disabled face even while checked, and a press shows
// over the latched face.
TPictureButton::TFace TPictureButton::CurrentFace() const {
  if (!isEnabled()) {
    return TFace::kDisabled;
  }
  if (isDown()) {
    return TFace::kPressed;
  }
  if (isChecked()) {
    return TFace::kLatched;
  }
  return TFace::kUp;
}

const QPixmap& TPictureButton::FacePixmap(TFace face) const {
  switch (face) {
    case TFace::kDisabled:
      return faces_.disabled;
    case TFace::kPressed:
      return faces_.pressed;
    case TFace::kLatched:
      return faces_.latched;
    case TFace::kUp:
      break;
  }
  return faces_.up;
}

QSize TPictureButton::sizeHint() const { return QSize(100, 32); }

void TPictureButton::paintEvent(QPaintEvent*) {
  // Rebuilds when no face exists yet or the cached size differs, for example when a paint arrives
  // before any resize.
  if (faces_.up.isNull() || faces_.up.deviceIndependentSize().toSize() != size()) {
    MakeFaces();
  }
  QPainter painter(this);
  const TFace face = CurrentFace();
  painter.drawPixmap(0, 0, FacePixmap(face));
  if (face == TFace::kUp && underMouse()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    const qreal radius = std::min<qreal>(6, height() / 5.0);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
  }
}

void TPictureButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  MakeFaces();
}

void TPictureButton::MakeFaces() {
  // A zero-sized widget keeps its old faces instead of asking for an empty picture.
  if (width() <= 0 || height() <= 0) {
    return;
  }
  faces_ = TArtwork::ButtonFaces(label_, glyph_, style_, size(), devicePixelRatioF());
}

}  // namespace kelvorn
