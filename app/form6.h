// TForm6: the about box — the product's name, version and build, the maker's notice and a
// link to the maker's web page. It is made once at start-up, kept hidden, and shown
// modally by the main window; it owns only its controls.
#pragma once

#include <QDialog>
#include <QString>
#include <string_view>

#include "engine/protect_job.h"

class QLabel;

namespace kelvorn {

class TClickLabel;
class TPictureButton;
class TPlatform;

// The maker's web page: the address in every output's Producer entry, "Kelvorn(<address>)".
inline constexpr std::string_view kMakerWebAddress = "https://www.kelvorn.example";
static_assert(kProducerText.substr(8, kProducerText.size() - 9) == kMakerWebAddress,
              "the about box links to the page the Producer entry names");

class TForm6 : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 417;
  static constexpr int kClientHeight = 216;
  static inline const QString kNotice =
      QStringLiteral("Copyright \u00A9 Kelvorn. All rights reserved.");

  TForm6(TPlatform& platform, QWidget* parent);

  void SetVersionTexts(const QString& version, const QString& build);

  // Opens the maker's web page in the user's browser.
  void Label4Click();
  // Closes the box.
  void SpeedButton1Click();

 private:
  TPlatform& platform_;
  QLabel* Image1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelBuild = nullptr;
  QLabel* Label3 = nullptr;
  TClickLabel* Label4 = nullptr;
  TPictureButton* SpeedButton1 = nullptr;
};

}  // namespace kelvorn
