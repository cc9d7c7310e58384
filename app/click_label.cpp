/*
 * Turns a QLabel into a link: a hand cursor, and a clicked signal only when the left button is
 * released inside the label.
 */
#include "app/click_label.h"

#include <QMouseEvent>

namespace kelvorn {

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

}  // namespace kelvorn
