/*
 * Builds the modal, fixed-size about box: a background picture filling the client area, the
 * product title, version and build lines, a notice, an underlined web address and a Close button,
 * each at a fixed pixel position. The version and build labels start empty and get their text only
 * through SetVersionTexts. Clicking the address hands it to TPlatform to open, and Close accepts
 * the dialog.
 */
#include "app/form6.h"

#include <QLabel>
#include <QUrl>

#include "app/artwork.h"
#include "app/click_label.h"
#include "app/picture_button.h"
#include "app/platform.h"
#include "app/window_fonts.h"

namespace kelvorn {

namespace {

// Sets the name, font and text colour, then sizes the label to its text before moving it. The
// colour goes through the palette's WindowText role, which is the role QLabel draws its text with.
QLabel* PlaceLabel(QLabel* label, const char* name, const QFont& font, const QColor& colour,
                   int left, int top) {
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->adjustSize();
  label->move(left, top);
  return label;
}

}  // namespace

TForm6::TForm6(TPlatform& platform, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      platform_(platform) {
  setObjectName(QStringLiteral("Form6"));
  setWindowTitle(QStringLiteral("About"));
  setFont(TWindowFonts::Tahoma(11));
  setFixedSize(kClientWidth, kClientHeight);
  setModal(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, kClientWidth, kClientHeight);
  // The picture is requested at the dialog's own size and device pixel ratio, so it covers exactly
  // the fixed client area.
  Image1->setPixmap(TArtwork::AboutBackground(size(), devicePixelRatioF()));

  const QColor blue(0, 0, 255);
  Label2 = PlaceLabel(new QLabel(QStringLiteral("Kelvorn PDF Encryption"), this), "Label2",
                      TWindowFonts::Tahoma(19, true), blue, 105, 48);
  LabelVersion =
      PlaceLabel(new QLabel(this), "LabelVersion", TWindowFonts::Verdana(12), Qt::black, 105, 77);
  LabelBuild =
      PlaceLabel(new QLabel(this), "LabelBuild", TWindowFonts::Verdana(12), Qt::black, 105, 96);
  Label3 =
      PlaceLabel(new QLabel(kNotice, this), "Label3", TWindowFonts::Verdana(12), Qt::black, 8, 196);
  QFont link_font = TWindowFonts::Tahoma(12);
  link_font.setUnderline(true);
  Label4 = new TClickLabel(
      QString::fromUtf8(kMakerWebAddress.data(), static_cast<qsizetype>(kMakerWebAddress.size())),
      this);
  // The returned pointer is not needed here because Label4 already holds it.
  PlaceLabel(Label4, "Label4", link_font, blue, 8, 176);
  Label4->setToolTip(QStringLiteral("Open the maker's web page"));
  SpeedButton1 = new TPictureButton(QStringLiteral("Close"), TGlyph::kClose, TFaceStyle::kNormal,
                                    QStringLiteral("Close this box"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(335, 175, 74, 33);

  connect(Label4, &TClickLabel::clicked, this, &TForm6::Label4Click);
  connect(SpeedButton1, &QAbstractButton::clicked, this, &TForm6::SpeedButton1Click);
}

void TForm6::SetVersionTexts(const QString& version, const QString& build) {
  LabelVersion->setText(version);
  // Both labels were sized while still empty in the constructor, so each one is resized after its
  // text is set; otherwise longer text would be clipped.
  LabelVersion->adjustSize();
  LabelBuild->setText(build);
  LabelBuild->adjustSize();
}

void TForm6::Label4Click() {
  platform_.OpenUrl(QUrl(
      QString::fromUtf8(kMakerWebAddress.data(), static_cast<qsizetype>(kMakerWebAddress.size()))));
}

void TForm6::SpeedButton1Click() { accept(); }

}  // namespace kelvorn
