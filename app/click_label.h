// TClickLabel: a label that acts as a link — it shows the hand cursor and reports a click
// of the left mouse button released over it.
#pragma once

#include <QLabel>

namespace kelvorn {

class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(const QString& text, QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace kelvorn
