/*
 * Builds and runs the main window. Widgets are placed at absolute positions in a fixed-size
 * window, signals are wired to handlers, and the background is painted once per device pixel
 * ratio. The file list is filled through dialogs or drops; each path passes AdmitFile before it
 * gets a row. Start checks the inputs into a TBatchOptions, and RunBatch then runs the job on this
 * thread, with callbacks that update rows and the progress bar and pump events. running_ and
 * close_requested_ link RunBatch and closeEvent, so a close during a run waits until the run
 * stops.
 */
#include "app/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QUrl>
#include <optional>

#include "app/artwork.h"
#include "app/click_label.h"
#include "app/file_list_view.h"
#include "app/form6.h"
#include "app/panel.h"
#include "app/picture_button.h"
#include "app/platform.h"
#include "app/window_fonts.h"
#include "base/byte_string.h"
#include "base/text_encoding.h"
#include "engine/batch_job.h"
#include "engine/output_naming.h"
#include "engine/run_messages.h"
#include "engine/tarvel.h"
#include "security/pdf_protection_profile.h"

namespace kelvorn {

namespace {

const QColor kHeadingBlue(0, 0, 255);
// Fill of the output panel.
const QColor kSilver(192, 192, 192);

// Colours each row's text from its status just before the row is drawn, so a status change
// shows in the right colour at the next repaint whatever caused it.
class TRowColourDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Runs for every cell just before it is drawn, so the colour comes from the row's current status
  // cell with no colouring stored on items. For example, a row whose status reads the succeeded
  // text draws all four cells in green.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString status = index.siblingAtColumn(TFileListView::kStatusColumn).data().toString();
    option->palette.setColor(QPalette::Text, TForm1::ListView1CustomDrawItem(status));
  }
};

// Names a widget and positions it in its parent's coordinates, then hands it back, so creation,
// naming and placement fit in one expression.
template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// Labels size themselves to their text, as the layout's auto-sized labels do.
QLabel* PlaceLabel(QLabel* label, const char* name, int left, int top) {
  label->setObjectName(QString::fromLatin1(name));
  // Sized to the text and font it has now; MakeHeading sizes the label again after changing its
  // font.
  label->adjustSize();
  label->move(left, top);
  return label;
}

void MakeHeading(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  // WindowText is the role a label paints its text with; the label is then resized for its
  // underlined font.
  palette.setColor(QPalette::WindowText, kHeadingBlue);
  label->setPalette(palette);
  label->adjustSize();
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

QString FileNamePart(const QString& path) {
  // The name part as the engine's FileNameOf takes it from the path.
  return QString::fromStdU16String(FileNameOf(path.toStdU16String()));
}

// Paths reach the engine as UTF-8.
std::string EngineText(const QString& text) { return EncodeUtf8(text.toStdU16String()); }

// The engine's texts (UTF-8) as the window shows them.
QString Text(std::string_view text) {
  // The length is passed explicitly, so a string_view that is not NUL-terminated converts
  // correctly.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// Joins several engine lines, such as a result's warnings, with newlines into one tooltip text.
QString Text(const std::vector<std::string>& lines) {
  QStringList texts;
  for (const std::string& line : lines) {
    texts << Text(line);
  }
  return texts.join(QLatin1Char('\n'));
}

// The status texts as the list shows them, built once and compared in ListView1CustomDrawItem.
const QString kSucceeded = Text(kStatusSucceeded);
const QString kEncrypting = Text(kStatusEncrypting);

}  // namespace

// The flags give a title bar with system menu, minimise and close buttons but no maximise button.
// The order of calls matters: controls must exist before ConnectControls wires them, and
// FormCreate fills the save path last.
TForm1::TForm1(TPlatform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      platform_(platform) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setWindowIcon(TArtwork::WindowIcon());
  setFont(TWindowFonts::Tahoma(11));
  // The fixed size keeps every absolute geometry in BuildControls valid.
  setFixedSize(kClientWidth, kClientHeight);
  BuildControls();
  ConnectControls();
  CentreOnScreen();
  FormCreate();
}

void TForm1::BuildControls() {
  const QFont control_font = TWindowFonts::Tahoma(12);

  // The file list.
  Panel3 = Place(new TPanel(this), "Panel3", 24, 65, 701, 164);
  Panel3->setFont(control_font);
  // The delegate is parented to the list view, so it is deleted with it.
  ListView1 = Place(new TFileListView(Panel3), "ListView1", 8, 1, 569, 156);
  ListView1->setItemDelegate(new TRowColourDelegate(ListView1));
  ListView1->setAccessibleName(QStringLiteral("PDF files to protect"));
  SpeedButtonAddFiles =
      Place(new TPictureButton(QStringLiteral("Add Files"), TGlyph::kAddFiles, TFaceStyle::kNormal,
                               QStringLiteral("Add PDF files to the list"), Panel3),
            "SpeedButtonAddFiles", 581, 1, 109, 37);
  SpeedButtonAddFolder = Place(
      new TPictureButton(QStringLiteral("Add Folder"), TGlyph::kAddFolder, TFaceStyle::kNormal,
                         QStringLiteral("Add every PDF file of a folder to the list"), Panel3),
      "SpeedButtonAddFolder", 581, 42, 109, 37);
  SpeedButtonRemove =
      Place(new TPictureButton(QStringLiteral("Remove"), TGlyph::kRemove, TFaceStyle::kNormal,
                               QStringLiteral("Remove the selected file from the list"), Panel3),
            "SpeedButtonRemove", 581, 81, 109, 37);
  SpeedButtonClear =
      Place(new TPictureButton(QStringLiteral("Clear"), TGlyph::kClear, TFaceStyle::kNormal,
                               QStringLiteral("Remove every file from the list"), Panel3),
            "SpeedButtonClear", 581, 121, 109, 37);
  // Remove and Clear start disabled, because the list starts empty with nothing selected.
  SpeedButtonRemove->setEnabled(false);
  SpeedButtonClear->setEnabled(false);

  // The encryption level.
  Panel1 = Place(new TPanel(this), "Panel1", 24, 235, 701, 51);
  Panel1->setFont(control_font);
  Label4 = PlaceLabel(new QLabel(QStringLiteral("Pdf Encryption Level:"), Panel1), "Label4", 11, 6);
  MakeHeading(Label4);
  RadioButton40Bit = Place(new QRadioButton(QStringLiteral("40 bits RC4"), Panel1),
                           "RadioButton40Bit", 71, 27, 84, 17);
  RadioButton128BitRC4 = Place(new QRadioButton(QStringLiteral("128 bits RC4 "), Panel1),
                               "RadioButton128BitRC4", 183, 23, 85, 25);
  RadioButton128BitAES = Place(new QRadioButton(QStringLiteral("128 bits AES"), Panel1),
                               "RadioButton128BitAES", 312, 27, 94, 17);
  // RunStrength gives 1 until the user picks another level.
  RadioButton128BitRC4->setChecked(true);

  // The passwords.
  Panel8 = Place(new TPanel(this), "Panel8", 24, 294, 701, 76);
  Panel8->setFont(control_font);
  Label1 = PlaceLabel(new QLabel(QStringLiteral("Add Pdf Password(s):"), Panel8), "Label1", 11, -2);
  MakeHeading(Label1);
  Image2 = Place(new QLabel(Panel8), "Image2", 6, 21, 20, 20);
  Image3 = Place(new QLabel(Panel8), "Image3", 6, 47, 20, 20);
  // Both lock pictures are drawn at this window's device pixel ratio as it is at construction.
  for (QLabel* image : {Image2, Image3}) {
    image->setPixmap(TArtwork::Lock(20, devicePixelRatioF()));
  }
  // These check boxes have no text; their captions are the separate labels beside them, which are
  // enabled and disabled together with the edits.
  CheckBoxOpenpassword = Place(new QCheckBox(Panel8), "CheckBoxOpenpassword", 28, 21, 13, 17);
  CheckBoxOpenpassword->setAccessibleName(QStringLiteral("Use a PDF open password"));
  LabelOpenpass =
      PlaceLabel(new QLabel(QStringLiteral("PDF Open Password"), Panel8), "LabelOpenpass", 45, 23);
  EditUser = Place(new QLineEdit(Panel8), "EditUser", 191, 20, 296, 22);
  EditUser->setAccessibleName(QStringLiteral("PDF Open Password"));
  CheckBoxRestrictions = Place(new QCheckBox(Panel8), "CheckBoxRestrictions", 28, 52, 13, 17);
  CheckBoxRestrictions->setAccessibleName(QStringLiteral("Use a PDF restrictions password"));
  LabelOwnerpass = PlaceLabel(new QLabel(QStringLiteral("PDF Restrictions Password"), Panel8),
                              "LabelOwnerpass", 45, 54);
  EditOwner = Place(new QLineEdit(Panel8), "EditOwner", 191, 51, 296, 22);
  EditOwner->setAccessibleName(QStringLiteral("PDF Restrictions Password"));
  LabelOpenpass->setBuddy(EditUser);
  LabelOwnerpass->setBuddy(EditOwner);
  // The password captions and edits start disabled, matching the unchecked boxes; the toggle
  // handlers keep them in step afterwards.
  for (QWidget* control :
       {static_cast<QWidget*>(LabelOpenpass), static_cast<QWidget*>(EditUser),
        static_cast<QWidget*>(LabelOwnerpass), static_cast<QWidget*>(EditOwner)}) {
    control->setEnabled(false);
  }

  // The permissions.
  Panel2 = Place(new TPanel(this), "Panel2", 24, 376, 701, 94);
  Panel2->setFont(control_font);
  CheckBoxAllwPrint = Place(new QCheckBox(QStringLiteral("Allow PDF Printing"), Panel2),
                            "CheckBoxAllwPrint", 71, -8, 123, 33);
  // Radio buttons are exclusive among siblings of the same parent, so Panel9 keeps the resolution
  // pair apart from the other radio buttons.
  Panel9 = Place(new TPanel(Panel2), "Panel9", 201, -8, 215, 27);
  RadioButtonHighResolution = Place(new QRadioButton(QStringLiteral("High Resolution"), Panel9),
                                    "RadioButtonHighResolution", 0, 4, 105, 25);
  RadioButtonLowResolution = Place(new QRadioButton(QStringLiteral("Low Resolution"), Panel9),
                                   "RadioButtonLowResolution", 108, 8, 101, 17);
  RadioButtonHighResolution->setChecked(true);
  CheckBoxAllwCopy = Place(new QCheckBox(QStringLiteral("Allow Content Copy"), Panel2),
                           "CheckBoxAllwCopy", 71, 22, 129, 17);
  CheckBoxAllwChange = Place(new QCheckBox(QStringLiteral("Allow Change"), Panel2),
                             "CheckBoxAllwChange", 71, 45, 97, 17);
  CheckBoxAllwAddAnno = Place(new QCheckBox(QStringLiteral("Allow Add Annotations"), Panel2),
                              "CheckBoxAllwAddAnno", 71, 68, 155, 17);
  Panel7 = Place(new TPanel(Panel2), "Panel7", 434, 2, 239, 60);
  // Panel7 holds three of the permission boxes; UpdateOptionVisibility shows or hides it as a
  // whole.
  Panel7->SetFillColour(palette().color(QPalette::Base));
  CheckBoxAllwFFill = Place(new QCheckBox(QStringLiteral("Allow Form Filling"), Panel7),
                            "CheckBoxAllwFFill", 9, -1, 112, 17);
  CheckBoxAllwCopyacce =
      Place(new QCheckBox(QStringLiteral("Allow Content Copying for Accessibility"), Panel7),
            "CheckBoxAllwCopyacce", 9, 22, 232, 17);
  CheckBoxAllwAssemble = Place(new QCheckBox(QStringLiteral("Allow Assemble Document"), Panel7),
                               "CheckBoxAllwAssemble", 9, 45, 193, 17);
  // Every permission control starts disabled. CheckBoxRestrictionsClick enables the seven boxes,
  // and CheckBoxAllwPrintClick the two resolution buttons.
  for (QWidget* control :
       {static_cast<QWidget*>(CheckBoxAllwPrint), static_cast<QWidget*>(RadioButtonHighResolution),
        static_cast<QWidget*>(RadioButtonLowResolution), static_cast<QWidget*>(CheckBoxAllwCopy),
        static_cast<QWidget*>(CheckBoxAllwChange), static_cast<QWidget*>(CheckBoxAllwAddAnno),
        static_cast<QWidget*>(CheckBoxAllwFFill), static_cast<QWidget*>(CheckBoxAllwCopyacce),
        static_cast<QWidget*>(CheckBoxAllwAssemble)}) {
    control->setEnabled(false);
  }

  // The output.
  Panel4 = Place(new TPanel(this), "Panel4", 24, 480, 701, 65);
  Panel4->setFont(control_font);
  Panel4->SetFillColour(kSilver);
  {
    // The standard grey of disabled text is nearly silver: darken it on this panel so the
    // captions stay readable while a run has the panel disabled.
    QPalette palette = Panel4->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(QPalette::Disabled, role, QColor(0x70, 0x70, 0x70));
    }
    Panel4->setPalette(palette);
  }
  Label2 = PlaceLabel(new QLabel(QStringLiteral("Output Name:"), Panel4), "Label2", 7, 4);
  MakeHeading(Label2);
  RadioBtnSameFName = Place(new QRadioButton(QStringLiteral("Keep Original"), Panel4),
                            "RadioBtnSameFName", 99, 5, 96, 17);
  RadioBtnAdSuffix = Place(new QRadioButton(QStringLiteral("Add Suffix:"), Panel4),
                           "RadioBtnAdSuffix", 221, 5, 76, 17);
  RadioBtnAdSuffix->setChecked(true);
  EditSuffix =
      Place(new QLineEdit(QStringLiteral("_Secure"), Panel4), "EditSuffix", 301, 2, 186, 22);
  EditSuffix->setAccessibleName(QStringLiteral("Suffix"));
  Label3 = PlaceLabel(new QLabel(QStringLiteral("Output Path:"), Panel4), "Label3", 7, 35);
  MakeHeading(Label3);
  EditSavePath = Place(new QLineEdit(Panel4), "EditSavePath", 99, 32, 198, 22);
  EditSavePath->setAccessibleName(QStringLiteral("Output Path"));
  SpeedButton2 =
      Place(new TPictureButton(QStringLiteral("Browse"), TGlyph::kBrowse, TFaceStyle::kNormal,
                               QStringLiteral("Choose the folder for the protected files"), Panel4),
            "SpeedButton2", 301, 28, 103, 30);
  SpeedButtonOpen =
      Place(new TPictureButton(QStringLiteral("Open"), TGlyph::kOpen, TFaceStyle::kNormal,
                               QStringLiteral("Open the output folder"), Panel4),
            "SpeedButtonOpen", 411, 28, 76, 30);
  SpeedButton1 =
      Place(new TPictureButton(QStringLiteral("Start"), TGlyph::kStart, TFaceStyle::kPrimary,
                               QStringLiteral("Protect every listed file"), Panel4),
            "SpeedButton1", 536, 9, 153, 43);
  SpeedButton1->setCursor(Qt::PointingHandCursor);

  // The footer.
  LabelAbout = new TClickLabel(QStringLiteral("About"), this);
  LabelAbout->setFont(control_font);
  SetTextColour(LabelAbout, Qt::white);
  PlaceLabel(LabelAbout, "LabelAbout", 49, 557);
  Label10 = new TClickLabel(QStringLiteral("Help"), this);
  Label10->setFont(control_font);
  SetTextColour(Label10, Qt::white);
  PlaceLabel(Label10, "Label10", 129, 557);
  ProgressBar1 = Place(new QProgressBar(this), "ProgressBar1", 384, 555, 341, 16);
  ProgressBar1->setFont(control_font);
  ProgressBar1->setTextVisible(false);
  // The bar stays hidden until RunBatch sets the range to the row count and shows it.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setValue(0);
  ProgressBar1->hide();
}

void TForm1::ConnectControls() {
  connect(CheckBoxOpenpassword, &QCheckBox::toggled, this, &TForm1::CheckBoxOpenpasswordClick);
  connect(CheckBoxRestrictions, &QCheckBox::toggled, this, &TForm1::CheckBoxRestrictionsClick);
  connect(CheckBoxAllwPrint, &QCheckBox::toggled, this, &TForm1::CheckBoxAllwPrintClick);
  connect(RadioButton40Bit, &QRadioButton::toggled, this, &TForm1::RadioButton40BitClick);
  connect(RadioButton128BitRC4, &QRadioButton::toggled, this, &TForm1::RadioButton128BitRC4Click);
  connect(RadioButton128BitAES, &QRadioButton::toggled, this, &TForm1::RadioButton128BitAESClick);
  connect(SpeedButton1, &QAbstractButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButtonAddFiles, &QAbstractButton::clicked, this, &TForm1::SpeedButtonAddFilesClick);
  connect(SpeedButtonAddFolder, &QAbstractButton::clicked, this,
          &TForm1::SpeedButtonAddFolderClick);
  connect(SpeedButtonRemove, &QAbstractButton::clicked, this, &TForm1::SpeedButtonRemoveClick);
  connect(SpeedButtonClear, &QAbstractButton::clicked, this, &TForm1::SpeedButtonClearClick);
  connect(ListView1, &TFileListView::listClicked, this, &TForm1::ListView1Click);
  // Queued: the drag source gets its answer at once, and the files are read afterwards.
  connect(ListView1, &TFileListView::pathsDropped, this, &TForm1::AddDroppedPaths,
          Qt::QueuedConnection);
  connect(SpeedButton2, &QAbstractButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(SpeedButtonOpen, &QAbstractButton::clicked, this, &TForm1::SpeedButtonOpenClick);
  connect(Label10, &TClickLabel::clicked, this, &TForm1::Label10Click);
  connect(LabelAbout, &TClickLabel::clicked, this, &TForm1::LabelAboutClick);
}

void TForm1::CentreOnScreen() {
  // With no primary screen the window keeps its default position.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return;
  }
  const QRect available = screen->availableGeometry();
  // Centres the fixed client size on the screen's available area.
  move(available.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}

void TForm1::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The background is painted on the first paint and again only when the device pixel ratio
  // changes, as when the window moves to a screen of another density. The size is fixed, so it
  // needs no check.
  if (background_.isNull() || background_.devicePixelRatio() != ratio) {
    // Cards behind the file list and the options; the output panel paints its own plate.
    const QList<QRect> cards = {QRect(16, 59, 719, 172), QRect(16, 233, 719, 242)};
    background_ = TArtwork::MainBackground(size(), cards, {290, 373}, ratio);
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run is inside a file's steps; it ends after them and closes the window itself,
    // so no half-written state or later message outlives the window.
    close_requested_ = true;
    // Ignoring the event keeps the window open; RunBatch calls close() again once the run has
    // stopped.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// Static, so the row delegate can call it with a status text: the succeeded text gives green, the
// encrypting text red, and any other text blue.
QColor TForm1::ListView1CustomDrawItem(const QString& status) {
  if (status == kSucceeded) {
    return QColor(0, 128, 0);
  }
  if (status == kEncrypting) {
    return QColor(255, 0, 0);
  }
  // "Failed!" and a freshly listed row alike.
  return QColor(0, 0, 255);
}

// ---------------------------------------------------------------------------------------
// Option logic

void TForm1::CheckBoxOpenpasswordClick() {
  const bool on = CheckBoxOpenpassword->isChecked();
  LabelOpenpass->setEnabled(on);
  EditUser->setEnabled(on);
  // Focus moves to the edit only when the box is switched on, so the user can type at once.
  if (on) {
    EditUser->setFocus();
  }
}

void TForm1::CheckBoxRestrictionsClick() {
  const bool on = CheckBoxRestrictions->isChecked();
  LabelOwnerpass->setEnabled(on);
  EditOwner->setEnabled(on);
  // The seven permission boxes follow the restrictions box; the resolution buttons are left to
  // CheckBoxAllwPrintClick.
  for (QCheckBox* box :
       {CheckBoxAllwPrint, CheckBoxAllwCopy, CheckBoxAllwChange, CheckBoxAllwAddAnno,
        CheckBoxAllwFFill, CheckBoxAllwCopyacce, CheckBoxAllwAssemble}) {
    box->setEnabled(on);
  }
  if (on) {
    EditOwner->setFocus();
  }
}

void TForm1::CheckBoxAllwPrintClick() {
  const bool on = CheckBoxAllwPrint->isChecked();
  // The resolution pair is enabled only while printing is allowed; whether it is visible is
  // decided by UpdateOptionVisibility.
  RadioButtonHighResolution->setEnabled(on);
  RadioButtonLowResolution->setEnabled(on);
}

// Changing the level unchecks one button and checks another, so toggled arrives twice.
// UpdateOptionVisibility reads only the current checks, so the repeat does no harm.
void TForm1::RadioButton40BitClick() { UpdateOptionVisibility(); }
void TForm1::RadioButton128BitRC4Click() { UpdateOptionVisibility(); }
void TForm1::RadioButton128BitAESClick() { UpdateOptionVisibility(); }

void TForm1::UpdateOptionVisibility() {
  // 40-bit RC4 (revision 2) carries only print, copy, change and annotations.
  const std::optional<TPDFProtectionProfile> profile =
      TPDFProtectionProfile::ForLevel(RunStrength());
  // If ForLevel has no profile for the level, the extended controls are hidden as they are for
  // 40-bit.
  const bool all_permissions = profile && profile->CarriesExtendedPermissions();
  Panel7->setVisible(all_permissions);
  // The resolution buttons are hidden separately because Panel9 lives in Panel2, not in Panel7.
  RadioButtonHighResolution->setVisible(all_permissions);
  RadioButtonLowResolution->setVisible(all_permissions);
}

// ---------------------------------------------------------------------------------------
// The run

int TForm1::RunStrength() const {
  // The level number handed to the engine: 0 for 40-bit, 1 for 128-bit RC4, 2 for 128-bit AES.
  // With none checked it falls back to 0.
  if (RadioButton40Bit->isChecked()) {
    return 0;
  }
  if (RadioButton128BitRC4->isChecked()) {
    return 1;
  }
  if (RadioButton128BitAES->isChecked()) {
    return 2;
  }
  return 0;
}

std::int32_t TForm1::RunPermissionWord() const {
  // Each box is read whether or not it is enabled or visible; PermissionWordFor turns the choice
  // into the word.
  TPermissionChoice choice;
  choice.print = CheckBoxAllwPrint->isChecked();
  choice.print_high = RadioButtonHighResolution->isChecked();
  choice.copy = CheckBoxAllwCopy->isChecked();
  choice.change = CheckBoxAllwChange->isChecked();
  choice.annotate = CheckBoxAllwAddAnno->isChecked();
  choice.fill_forms = CheckBoxAllwFFill->isChecked();
  choice.accessibility = CheckBoxAllwCopyacce->isChecked();
  choice.assemble = CheckBoxAllwAssemble->isChecked();
  return PermissionWordFor(choice);
}

void TForm1::ShowAlert(const QString& text) {
  platform_.MessageBox(this, TMessageKind::kWarning, kCaptionAlert, text);
}

bool TForm1::CheckRunInputs(TBatchOptions& options) {
  // With no files the alert is followed at once by the add-files dialog, and the run does not
  // start.
  if (ListView1->rowCount() == 0) {
    ShowAlert(Text(kMessageNoFiles));
    AddFiles();
    return false;
  }
  // The password checks are the command-line tool's too: one implementation, one order,
  // one set of messages. Only the focus that follows a message belongs to the window.
  const TPasswordEntry user{CheckBoxOpenpassword->isChecked(), EditUser->text().toStdU16String()};
  const TPasswordEntry owner{CheckBoxRestrictions->isChecked(), EditOwner->text().toStdU16String()};
  // An empty result means the passwords pass. A non-empty one is the message text, which is
  // compared below to choose the edit that gets focus.
  const std::string_view refusal = CheckPasswords(user, owner, options.protection);
  if (!refusal.empty()) {
    ShowAlert(Text(refusal));
    if (refusal == kMessageNoUserPassword || refusal == kMessageUserPasswordChars) {
      EditUser->setFocus();
    } else if (refusal == kMessageNoOwnerPassword || refusal == kMessageOwnerPasswordChars) {
      EditOwner->setFocus();
    }
    return false;
  }
  // The output path must hold more than white space; whether the folder exists is left to the
  // saves.
  if (TrimText(EditSavePath->text().toStdU16String()).empty()) {
    ShowAlert(Text(kMessageNoOutputPath));
    EditSavePath->setFocus();
    return false;
  }
  // Strength and permissions are set only after every check has passed.
  options.protection.strength = RunStrength();
  options.protection.permission_word = RunPermissionWord();
  // The window's saves: named by the rule in the folder as typed, overwriting without
  // asking in list order, one file at a time on this thread, each output verified and in
  // place before its row says so.
  options.output_folder = EngineText(EditSavePath->text());
  options.naming =
      RadioBtnAdSuffix->isChecked() ? TOutputNaming::kAddSuffix : TOutputNaming::kKeepOriginal;
  options.suffix = EngineText(EditSuffix->text());
  options.overwrite = true;
  options.refuse_conflicts = false;
  // One job and groups of one file keep the run on this thread, which the callbacks in RunBatch
  // need because they touch widgets.
  options.jobs = 1;
  options.group_files = 1;
  options.before_verify = before_verify_;
  return true;
}

void TForm1::SpeedButton1Click() {
  TBatchOptions options;
  if (CheckRunInputs(options)) {
    RunBatch(std::move(options));
  }
}

void TForm1::SetRunControlsEnabled(bool enabled) {
  // Disabling a panel disables every control inside it, so the list and options cannot change
  // during a run; the About and Help labels stay usable.
  for (QWidget* control : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Panel2),
                           static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Panel4),
                           static_cast<QWidget*>(Panel8), static_cast<QWidget*>(SpeedButton1)}) {
    control->setEnabled(enabled);
  }
}

void TForm1::ShowRowStatus(std::size_t row, std::string_view status, const QString& note) {
  ListView1->SetStatus(static_cast<int>(row), Text(status), note);
  // repaint draws at once, because during a run the event loop runs only at each result's
  // processEvents. The delegate colours the row from the new status.
  ListView1->viewport()->repaint();
}

void TForm1::RunBatch(TBatchOptions options) {
  // The range is the row count, so each finished file, succeeded or failed, moves the bar one
  // step.
  ProgressBar1->setRange(0, ListView1->rowCount());
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  SetRunControlsEnabled(false);
  // closeEvent reads running_ to defer a close until the run has stopped.
  running_ = true;
  bool finished = false;
  try {
    std::vector<std::string> inputs;
    // Paths come from the path column in list order, so input index and row index match for the
    // callbacks' row numbers.
    inputs.reserve(static_cast<std::size_t>(ListView1->rowCount()));
    for (int row = 0; row < ListView1->rowCount(); ++row) {
      inputs.push_back(EngineText(ListView1->Path(row)));
    }
    const TBatchJob job(inputs, std::move(options));
    TBatchJob::TCallbacks callbacks;
    callbacks.started = [this](std::size_t row) { ShowRowStatus(row, kStatusEncrypting, {}); };
    callbacks.result = [this](std::size_t row, const TFileResult& result) {
      // The tooltip says why a file failed, or what to know about a protected one.
      ShowRowStatus(row, result.succeeded ? kStatusSucceeded : kStatusFailed,
                    result.succeeded ? Text(result.warnings) : Text(result.reason.text));
      ProgressBar1->setValue(ProgressBar1->value() + 1);
      // Lets the window repaint and take a close request between files; the disabled panels refuse
      // input meanwhile.
      QCoreApplication::processEvents();
    };
    // Closing the window stops the run after the file in hand.
    callbacks.cancelled = [this] { return close_requested_; };
    job.Run(callbacks);
    // A run stopped by a close request does not count as finished, so no completion message
    // appears before the window closes.
    finished = !close_requested_;
  } catch (...) {
    // Outside a file's own steps: the run ends here without a message.
  }
  if (finished) {
    platform_.MessageBox(this, TMessageKind::kInformation, kCaptionDone, Text(kMessageCompleted));
  }
  // This cleanup runs after an exception too. close_requested_ is cleared before close(), and
  // running_ is already false, so closeEvent accepts.
  ProgressBar1->hide();
  ProgressBar1->setValue(0);
  SetRunControlsEnabled(true);
  running_ = false;
  if (close_requested_) {
    close_requested_ = false;
    close();
  }
}

// ---------------------------------------------------------------------------------------
// The file list

bool TForm1::AdmitPath(const QString& path) {
  // Events are processed before each admission, so the window stays responsive while a long list
  // of files is read.
  QCoreApplication::processEvents();
  const TAdmission admission = AdmitFile(EngineText(path));
  // A refused file is skipped without a message and gets no row.
  if (!admission.admitted) {
    return false;
  }
  ListView1->AppendRow(FileNamePart(path), admission.page_count, path);
  // Clear is enabled with the first admitted row; Remove waits for a selection.
  SpeedButtonClear->setEnabled(true);
  return true;
}

void TForm1::AddFiles() {
  const QStringList paths = platform_.OpenFiles(this, kPdfFilter);
  try {
    for (const QString& path : paths) {
      // The result is not needed here: a refused file is simply not listed.
      AdmitPath(path);
    }
  } catch (...) {
    // The files admitted so far stay listed.
  }
}

void TForm1::AddFolderContents(const QString& folder) {
  try {
    // Entries of any kind match (a folder named "x.pdf" is then refused by the admission);
    // the letter case of ".pdf" does not matter; sub-folders are not searched.
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.pdf")},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Name | QDir::IgnoreCase);
    // The separator is added only when it is missing: /data gives /data/name.pdf, and / gives
    // /name.pdf without a doubled slash.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : names) {
      AdmitPath(prefix + name);
    }
  } catch (...) {
    // The files admitted so far stay listed.
  }
}

void TForm1::AddFolder() {
  const QString folder = platform_.SelectFolder(this, kCaptionPdfFolder);
  // An empty folder string is taken as no choice, and nothing is added.
  if (folder.isEmpty()) {
    return;
  }
  AddFolderContents(folder);
}

void TForm1::AddDroppedPaths(const QStringList& paths) {
  try {
    for (const QString& path : paths) {
      // A dropped folder is searched as Add Folder searches one; any other path goes straight to
      // admission.
      if (QFileInfo(path).isDir()) {
        AddFolderContents(path);
      } else {
        AdmitPath(path);
      }
    }
  } catch (...) {
    // The files admitted so far stay listed.
  }
}

void TForm1::RemoveFile() {
  const int row = ListView1->SelectedRow();
  if (row < 0) {
    return;
  }
  ListView1->removeRow(row);
  const int remaining = ListView1->rowCount();
  if (remaining > 0) {
    // The row that moved into the deleted one's place, or the new last row.
    const int next = row < remaining ? row : remaining - 1;
    ListView1->SelectRow(next);
  }
  // Focus returns to the list, so the selection shows as active and the keys act on it.
  ListView1->setFocus();
}

void TForm1::SpeedButtonAddFilesClick() { AddFiles(); }

void TForm1::SpeedButtonAddFolderClick() { AddFolder(); }

void TForm1::SpeedButtonRemoveClick() {
  try {
    RemoveFile();
  } catch (...) {
    // The buttons below still follow the row count.
  }
  const bool any = ListView1->rowCount() > 0;
  // Remove is enabled whenever rows remain, because RemoveFile has just selected one of them.
  SpeedButtonRemove->setEnabled(any);
  SpeedButtonClear->setEnabled(any);
}

void TForm1::SpeedButtonClearClick() {
  // setRowCount(0) deletes every row together with its items.
  ListView1->setRowCount(0);
  SpeedButtonClear->setEnabled(false);
  SpeedButtonRemove->setEnabled(false);
}

// Runs after each left release on the list; a press on empty space has already cleared the
// selection, so it disables Remove.
void TForm1::ListView1Click() { SpeedButtonRemove->setEnabled(ListView1->SelectedRow() >= 0); }

// ---------------------------------------------------------------------------------------
// Setting, shell actions, about box

void TForm1::FormCreate() {
  // A missing or unreadable value leaves the edit empty; a stale folder is caught by the
  // run's checks or by the saves failing.
  EditSavePath->setText(platform_.ReadSetting(kSettingSavePath));
  EditSavePath->setCursorPosition(0);  // show where the path begins
}

void TForm1::SpeedButton2Click() {
  const QString folder = platform_.SelectFolder(this, kCaptionOutputPath);
  if (folder.isEmpty()) {
    return;
  }
  // The chosen folder is shown and stored under kSettingSavePath, which FormCreate reads back at
  // the next start.
  EditSavePath->setText(folder);
  EditSavePath->setCursorPosition(0);
  platform_.WriteSetting(kSettingSavePath, EditSavePath->text());
}

void TForm1::SpeedButtonOpenClick() {
  // The folder text is used as typed, with no check that it exists.
  platform_.OpenUrl(QUrl::fromLocalFile(EditSavePath->text()));
}

void TForm1::Label10Click() {
  // The help file is looked for beside the executable.
  platform_.OpenUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                        kHelpFileName));
}

void TForm1::LabelAboutClick() {
  // Without an about box nothing happens; when there is one, its version texts are set before each
  // showing.
  if (about_box_ == nullptr) {
    return;
  }
  about_box_->SetVersionTexts(QStringLiteral("Version 1.3"), QStringLiteral("Build 1.0"));
  platform_.ShowModal(*about_box_);
}

}  // namespace kelvorn
