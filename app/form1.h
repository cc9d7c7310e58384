// TForm1: the main window. It owns every control (through Qt's parent tree), the file list
// rows (text only) and the option states; it owns no engine object beyond the one file it
// is working on. The work — admission of a file to the list (engine/protect_job.h) and the
// run, with its output names, verification and outputs put in place (engine/batch_job.h) —
// is the engine's, shared with the command-line tool; this class only gathers the user's
// choices, checks them, and shows what happened to each file.
//
// Every control carries its layout name as its objectName. Modal boxes, dialogs, the shell
// and the stored setting are reached only through TPlatform.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/batch_options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace kelvorn {

class TClickLabel;
class TFileListView;
class TForm6;
class TPanel;
class TPictureButton;
class TPlatform;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 751;
  static constexpr int kClientHeight = 578;

  static inline const QString kCaption = QStringLiteral("Kelvorn PDF Encryption");
  static inline const QString kCaptionAlert = QStringLiteral("Alert!");
  static inline const QString kCaptionDone = QStringLiteral("Done!");
  static inline const QString kPdfFilter = QStringLiteral("PDF File (*.pdf)");
  static inline const QString kCaptionPdfFolder = QStringLiteral("Select pdf folder:");
  static inline const QString kCaptionOutputPath = QStringLiteral("Select output Path:");
  static inline const QString kSettingSavePath = QStringLiteral("SavePath");
  static inline const QString kHelpFileName = QStringLiteral("help.chm");

  // Builds the window in its initial state, centred on the screen, then runs FormCreate.
  explicit TForm1(TPlatform& platform, QWidget* parent = nullptr);

  // The about box that LabelAboutClick shows; the caller keeps it alive.
  void SetAboutBox(TForm6* about_box) { about_box_ = about_box; }
  // A testing seam of the run (see TBatchOptions::before_verify): called with each file's
  // output just written, before it is verified.
  void SetBeforeVerify(TOutputHook hook) { before_verify_ = std::move(hook); }

  // The text colour of a list row with this status.
  static QColor ListView1CustomDrawItem(const QString& status);

  // Option logic.
  void CheckBoxOpenpasswordClick();
  void CheckBoxRestrictionsClick();
  void CheckBoxAllwPrintClick();
  void RadioButton40BitClick();
  void RadioButton128BitRC4Click();
  void RadioButton128BitAESClick();

  // The run: checks the inputs and, when they pass, protects every listed file.
  void SpeedButton1Click();
  // The run's strength (0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit) and permission word,
  // from the option controls as they stand, hidden or disabled ones included.
  int RunStrength() const;
  std::int32_t RunPermissionWord() const;

  // The file list.
  void SpeedButtonAddFilesClick();
  void SpeedButtonAddFolderClick();
  void SpeedButtonRemoveClick();
  void SpeedButtonClearClick();
  void ListView1Click();
  void AddFiles();
  void AddFolder();
  void RemoveFile();
  // Files and folders dropped onto the list: a file is admitted as AddFiles admits it, a
  // folder as AddFolder takes it.
  void AddDroppedPaths(const QStringList& paths);

  // Setting, shell actions, about box.
  void FormCreate();
  void SpeedButton2Click();
  void SpeedButtonOpenClick();
  void Label10Click();
  void LabelAboutClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Closing the window during a run stops the run after the file in hand, then closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  void CentreOnScreen();
  void ShowAlert(const QString& text);
  void UpdateOptionVisibility();
  // The six checks of a run in order (with the password characters after the password
  // checks); fills options when all pass.
  bool CheckRunInputs(TBatchOptions& options);
  // Every listed file through the engine's batch job, row by row.
  void RunBatch(TBatchOptions options);
  // A row's status, its tooltip note, and the list repainted at once.
  void ShowRowStatus(std::size_t row, std::string_view status, const QString& note);
  void SetRunControlsEnabled(bool enabled);
  // Admits one candidate file; true when a row was added.
  bool AdmitPath(const QString& path);
  // Admits every entry of folder whose name ends in ".pdf", any letter case, in name order.
  void AddFolderContents(const QString& folder);

  TPlatform& platform_;
  TForm6* about_box_ = nullptr;
  TOutputHook before_verify_;
  bool running_ = false;
  bool close_requested_ = false;
  QPixmap background_;

  TPanel* Panel3 = nullptr;
  TFileListView* ListView1 = nullptr;
  TPictureButton* SpeedButtonAddFiles = nullptr;
  TPictureButton* SpeedButtonAddFolder = nullptr;
  TPictureButton* SpeedButtonRemove = nullptr;
  TPictureButton* SpeedButtonClear = nullptr;

  TPanel* Panel1 = nullptr;
  QLabel* Label4 = nullptr;
  QRadioButton* RadioButton40Bit = nullptr;
  QRadioButton* RadioButton128BitRC4 = nullptr;
  QRadioButton* RadioButton128BitAES = nullptr;

  TPanel* Panel8 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Image3 = nullptr;
  QCheckBox* CheckBoxOpenpassword = nullptr;
  QLabel* LabelOpenpass = nullptr;
  QLineEdit* EditUser = nullptr;
  QCheckBox* CheckBoxRestrictions = nullptr;
  QLabel* LabelOwnerpass = nullptr;
  QLineEdit* EditOwner = nullptr;

  TPanel* Panel2 = nullptr;
  QCheckBox* CheckBoxAllwPrint = nullptr;
  TPanel* Panel9 = nullptr;
  QRadioButton* RadioButtonHighResolution = nullptr;
  QRadioButton* RadioButtonLowResolution = nullptr;
  QCheckBox* CheckBoxAllwCopy = nullptr;
  QCheckBox* CheckBoxAllwChange = nullptr;
  QCheckBox* CheckBoxAllwAddAnno = nullptr;
  TPanel* Panel7 = nullptr;
  QCheckBox* CheckBoxAllwFFill = nullptr;
  QCheckBox* CheckBoxAllwCopyacce = nullptr;
  QCheckBox* CheckBoxAllwAssemble = nullptr;

  TPanel* Panel4 = nullptr;
  QLabel* Label2 = nullptr;
  QRadioButton* RadioBtnSameFName = nullptr;
  QRadioButton* RadioBtnAdSuffix = nullptr;
  QLineEdit* EditSuffix = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* EditSavePath = nullptr;
  TPictureButton* SpeedButton2 = nullptr;
  TPictureButton* SpeedButtonOpen = nullptr;
  TPictureButton* SpeedButton1 = nullptr;

  TClickLabel* LabelAbout = nullptr;
  TClickLabel* Label10 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
};

}  // namespace kelvorn
