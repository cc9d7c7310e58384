// TPictureButton: a flat button whose face is a picture with its label drawn in. It keeps
// four faces — up, disabled, pressed and latched (checked) — redrawn whenever its size
// changes, and lightens the up face under the mouse. Like a toolbar button it never takes
// the keyboard focus, so pressing it leaves the focus in the edit the user was typing in.
#pragma once

#include <QAbstractButton>

#include "app/artwork.h"

namespace kelvorn {

class TPictureButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class TFace { kUp, kDisabled, kPressed, kLatched };

  // label is drawn on the face and is the button's accessible name; tooltip explains it.
  TPictureButton(const QString& label, TGlyph glyph, TFaceStyle style, const QString& tooltip,
                 QWidget* parent);

  QString Label() const { return label_; }
  // The face the button shows in its present state.
  TFace CurrentFace() const;
  const QPixmap& FacePixmap(TFace face) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MakeFaces();

  QString label_;
  TGlyph glyph_;
  TFaceStyle style_;
  TButtonFaces faces_;
};

}  // namespace kelvorn
