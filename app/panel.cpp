/*
 * Paints a valid fill as a rounded plate with a darker edge, and an invalid fill paints nothing.
 */
#include "app/panel.h"

#include <QPainter>

namespace kelvorn {

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::SetFillColour(const QColor& colour) {
  fill_ = colour;
  update();
}

void TPanel::paintEvent(QPaintEvent*) {
  if (!fill_.isValid()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(fill_.darker(118), 1));
  painter.setBrush(fill_);
  // The half-pixel inset centres the one-pixel pen on whole pixels inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

}  // namespace kelvorn
