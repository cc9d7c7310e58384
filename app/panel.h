// TPanel: a borderless group of controls. Without a fill colour it is transparent and the
// window's background shows through; with one it paints a rounded plate of that colour.
// Disabling a panel disables every control inside it.
#pragma once

#include <QColor>
#include <QWidget>

namespace kelvorn {

class TPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);

  // An invalid colour means transparent.
  void SetFillColour(const QColor& colour);
  QColor FillColour() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
};

}  // namespace kelvorn
