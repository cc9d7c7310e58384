// The main window and the about box as laid out: every control by its layout name with its
// kind, parent, place, size, text, initial state and font; the window's frame; the list's
// columns and rows; the picture buttons' faces; the independent radio groups.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>

#include "app/click_label.h"
#include "app/panel.h"
#include "app/picture_button.h"
#include "app/window_fonts.h"
#include "app_test_support.h"

namespace kelvorn::testing {

namespace {

// The expected check state in the checked column; kNone marks controls that are not buttons, and
// controls skips the check for them.
enum TState { kOff = 0, kOn = 1, kNone = 2 };

// Returns the shown text of a label, button or line edit, and an empty string for any other widget
// such as a panel, the list or the progress bar, which matches the empty text of their rows.
QString TextOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->text();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return button->text();
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    return edit->text();
  }
  return QString();
}

}  // namespace

// Each case builds a fresh TWindow and inspects the widget tree by object name; the window is
// shown only where painting or visibility needs it.
class TWindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // One row per control, tagged with its object name; controls reads the tag back with
  // currentDataTag, so renaming a control needs the same rename here.
  void controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");  // width and height -1: sized to its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("checked");
    QTest::addColumn<bool>("hidden");
    // Adds one row; hidden defaults to false, and only the progress bar passes true.
    const auto row = [](const char* name, const char* kind, const char* parent, QRect geometry,
                        const char* text, bool enabled, int checked, bool hidden = false) {
      QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << geometry
                          << QString::fromLatin1(text) << enabled << checked << hidden;
    };
    // Each geometry is relative to the parent widget: ListView1 at (8, 1) lies inside Panel3,
    // which itself sits at (24, 65) in the form.
    row("Panel3", "kelvorn::TPanel", "Form1", {24, 65, 701, 164}, "", true, kNone);
    row("ListView1", "kelvorn::TFileListView", "Panel3", {8, 1, 569, 156}, "", true, kNone);
    row("SpeedButtonAddFiles", "kelvorn::TPictureButton", "Panel3", {581, 1, 109, 37}, "", true,
        kNone);
    row("SpeedButtonAddFolder", "kelvorn::TPictureButton", "Panel3", {581, 42, 109, 37}, "", true,
        kNone);
    // Remove and Clear start disabled, unlike Add Files and Add Folder.
    row("SpeedButtonRemove", "kelvorn::TPictureButton", "Panel3", {581, 81, 109, 37}, "", false,
        kNone);
    row("SpeedButtonClear", "kelvorn::TPictureButton", "Panel3", {581, 121, 109, 37}, "", false,
        kNone);
    row("Panel1", "kelvorn::TPanel", "Form1", {24, 235, 701, 51}, "", true, kNone);
    row("Label4", "QLabel", "Panel1", {11, 6, -1, -1}, "Pdf Encryption Level:", true, kNone);
    row("RadioButton40Bit", "QRadioButton", "Panel1", {71, 27, 84, 17}, "40 bits RC4", true, kOff);
    // The trailing space in "128 bits RC4 " belongs to the expected text, since TextOf is compared
    // exactly; this is also the only level checked at start.
    row("RadioButton128BitRC4", "QRadioButton", "Panel1", {183, 23, 85, 25}, "128 bits RC4 ", true,
        kOn);
    row("RadioButton128BitAES", "QRadioButton", "Panel1", {312, 27, 94, 17}, "128 bits AES", true,
        kOff);
    row("Panel8", "kelvorn::TPanel", "Form1", {24, 294, 701, 76}, "", true, kNone);
    // A negative y such as -2 places the label partly above its panel's top edge, and pos() must
    // match it as given.
    row("Label1", "QLabel", "Panel8", {11, -2, -1, -1}, "Add Pdf Password(s):", true, kNone);
    row("Image2", "QLabel", "Panel8", {6, 21, 20, 20}, "", true, kNone);
    row("Image3", "QLabel", "Panel8", {6, 47, 20, 20}, "", true, kNone);
    // The two password check boxes have no text and a width of 13, holding only the indicator; the
    // labels beside them carry the words.
    row("CheckBoxOpenpassword", "QCheckBox", "Panel8", {28, 21, 13, 17}, "", true, kOff);
    // The password labels and edits start disabled, while their check boxes start enabled and
    // unchecked.
    row("LabelOpenpass", "QLabel", "Panel8", {45, 23, -1, -1}, "PDF Open Password", false, kNone);
    row("EditUser", "QLineEdit", "Panel8", {191, 20, 296, 22}, "", false, kNone);
    row("CheckBoxRestrictions", "QCheckBox", "Panel8", {28, 52, 13, 17}, "", true, kOff);
    row("LabelOwnerpass", "QLabel", "Panel8", {45, 54, -1, -1}, "PDF Restrictions Password", false,
        kNone);
    row("EditOwner", "QLineEdit", "Panel8", {191, 51, 296, 22}, "", false, kNone);
    row("Panel2", "kelvorn::TPanel", "Form1", {24, 376, 701, 94}, "", true, kNone);
    // Every permission box starts disabled and unchecked; print sits at y -8 inside Panel2.
    row("CheckBoxAllwPrint", "QCheckBox", "Panel2", {71, -8, 123, 33}, "Allow PDF Printing", false,
        kOff);
    // Panel9 lies beside the print box inside Panel2 and holds the two resolution buttons.
    row("Panel9", "kelvorn::TPanel", "Panel2", {201, -8, 215, 27}, "", true, kNone);
    // High resolution starts checked, but both resolution buttons start disabled.
    row("RadioButtonHighResolution", "QRadioButton", "Panel9", {0, 4, 105, 25}, "High Resolution",
        false, kOn);
    row("RadioButtonLowResolution", "QRadioButton", "Panel9", {108, 8, 101, 17}, "Low Resolution",
        false, kOff);
    row("CheckBoxAllwCopy", "QCheckBox", "Panel2", {71, 22, 129, 17}, "Allow Content Copy", false,
        kOff);
    row("CheckBoxAllwChange", "QCheckBox", "Panel2", {71, 45, 97, 17}, "Allow Change", false, kOff);
    row("CheckBoxAllwAddAnno", "QCheckBox", "Panel2", {71, 68, 155, 17}, "Allow Add Annotations",
        false, kOff);
    // Panel7 groups the three boxes that the 40-bit level hides.
    row("Panel7", "kelvorn::TPanel", "Panel2", {434, 2, 239, 60}, "", true, kNone);
    row("CheckBoxAllwFFill", "QCheckBox", "Panel7", {9, -1, 112, 17}, "Allow Form Filling", false,
        kOff);
    row("CheckBoxAllwCopyacce", "QCheckBox", "Panel7", {9, 22, 232, 17},
        "Allow Content Copying for Accessibility", false, kOff);
    row("CheckBoxAllwAssemble", "QCheckBox", "Panel7", {9, 45, 193, 17}, "Allow Assemble Document",
        false, kOff);
    row("Panel4", "kelvorn::TPanel", "Form1", {24, 480, 701, 65}, "", true, kNone);
    row("Label2", "QLabel", "Panel4", {7, 4, -1, -1}, "Output Name:", true, kNone);
    row("RadioBtnSameFName", "QRadioButton", "Panel4", {99, 5, 96, 17}, "Keep Original", true,
        kOff);
    // Add Suffix is the checked output-name choice at start, and the suffix edit holds "_Secure".
    row("RadioBtnAdSuffix", "QRadioButton", "Panel4", {221, 5, 76, 17}, "Add Suffix:", true, kOn);
    row("EditSuffix", "QLineEdit", "Panel4", {301, 2, 186, 22}, "_Secure", true, kNone);
    row("Label3", "QLabel", "Panel4", {7, 35, -1, -1}, "Output Path:", true, kNone);
    row("EditSavePath", "QLineEdit", "Panel4", {99, 32, 198, 22}, "", true, kNone);
    row("SpeedButton2", "kelvorn::TPictureButton", "Panel4", {301, 28, 103, 30}, "", true, kNone);
    row("SpeedButtonOpen", "kelvorn::TPictureButton", "Panel4", {411, 28, 76, 30}, "", true, kNone);
    row("SpeedButton1", "kelvorn::TPictureButton", "Panel4", {536, 9, 153, 43}, "", true, kNone);
    row("LabelAbout", "kelvorn::TClickLabel", "Form1", {49, 557, -1, -1}, "About", true, kNone);
    row("Label10", "kelvorn::TClickLabel", "Form1", {129, 557, -1, -1}, "Help", true, kNone);
    // The only row with hidden set: the progress bar starts hidden.
    row("ProgressBar1", "QProgressBar", "Form1", {384, 555, 341, 16}, "", true, kNone, true);
  }

  void controls() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(int, checked);
    QFETCH(bool, hidden);
    TWindow window;
    // The row tag is the object name looked up below.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* widget = window.form->findChild<QWidget*>(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    // inherits takes the class name as moc records it, namespace included, which is why the rows
    // say "kelvorn::TPanel"; on failure the actual class name is printed.
    QVERIFY2(widget->inherits(kind.toLatin1().constData()), widget->metaObject()->className());
    // The parent is compared by its objectName, so top-level rows need the form to be named
    // "Form1".
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // A width of -1 in the row skips the exact size check.
    if (geometry.width() >= 0) {
      QCOMPARE(widget->size(), geometry.size());
    } else {
      // A label sized to its text shows all of it.
      QVERIFY(widget->width() >= widget->fontMetrics().horizontalAdvance(text));
    }
    QCOMPARE(TextOf(widget), text);
    QCOMPARE(widget->isEnabled(), enabled);
    // Only button rows carry a check state to compare.
    if (checked != kNone) {
      auto* button = qobject_cast<QAbstractButton*>(widget);
      QVERIFY(button != nullptr);
      QCOMPARE(button->isChecked(), checked == kOn);
    }
    // isHidden reports the widget's own flag, not its ancestors', so it works on a window that is
    // never shown.
    QCOMPARE(widget->isHidden(), hidden);
    // Every control but the window itself uses the 12-pixel face.
    QCOMPARE(widget->font().pixelSize(), 12);
    // The family is asserted only where that face is installed; elsewhere only the pixel size is
    // checked.
    if (TWindowFonts::HaveTahoma()) {
      QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Tahoma"));
    }
  }

  // The window has a fixed size of 751 by 578, as size, minimum and maximum are all equal, and no
  // maximize button; its own font is 11 pixels, while its controls use 12.
  void windowFrame() {
    TWindow window;
    QCOMPARE(window.form->windowTitle(), QStringLiteral("Kelvorn PDF Encryption"));
    QCOMPARE(window.form->size(), QSize(751, 578));
    QCOMPARE(window.form->minimumSize(), QSize(751, 578));
    QCOMPARE(window.form->maximumSize(), QSize(751, 578));
    const Qt::WindowFlags flags = window.form->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!window.form->windowIcon().isNull());
    QCOMPARE(window.form->font().pixelSize(), 11);
    // The centre is compared with a tolerance of one pixel because integer centres of odd sizes
    // such as 751 can round differently.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY(qAbs(window.form->geometry().center().x() - centre.x()) <= 1);
    QVERIFY(qAbs(window.form->geometry().center().y() - centre.y()) <= 1);
  }

  // Headings are underlined and pure blue; the About and Help links are white and show a pointing
  // hand cursor.
  void headingsAndLinks() {
    TWindow window;
    for (const char* name : {"Label4", "Label1", "Label2", "Label3"}) {
      const QLabel* heading = window.Find<QLabel>(name);
      QVERIFY2(heading->font().underline(), name);
      QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    for (const char* name : {"LabelAbout", "Label10"}) {
      const QLabel* link = window.Find<QLabel>(name);
      QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::white));
      QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    // Panel4 has a fixed grey fill, while Panel7 follows the palette's Base colour.
    QCOMPARE(window.Find<TPanel>("Panel4")->FillColour(), QColor(192, 192, 192));
    QCOMPARE(window.Find<TPanel>("Panel7")->FillColour(),
             window.form->palette().color(QPalette::Base));
    // Image2 and Image3 are labels that carry a picture rather than text.
    QVERIFY(!window.Find<QLabel>("Image2")->pixmap().isNull());
    QVERIFY(!window.Find<QLabel>("Image3")->pixmap().isNull());
  }

  void fileListColumnsAndRows() {
    TWindow window;
    TFileListView* list = window.List();
    const QStringList titles = {"PDF File", "Pages", "PDF File Path", "Status"};
    // Column widths in order; together they come to 530, inside the list's width of 569.
    const int widths[] = {170, 80, 180, 100};
    QCOMPARE(list->columnCount(), 4);
    for (int column = 0; column < 4; ++column) {
      QCOMPARE(list->horizontalHeaderItem(column)->text(), titles[column]);
      QCOMPARE(list->columnWidth(column), widths[column]);
    }
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->rowCount(), 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    QVERIFY(WriteFile(path, GoodPdf(1)));
    // The same path added twice gives two rows, so duplicates are not dropped.
    window.AddFiles({path, path});
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->rowHeight(0), 18);
    QCOMPARE(list->rowHeight(1), 18);
    // No in-place editing of a row, however it is asked for.
    for (int column = 0; column < 4; ++column) {
      // Each edit attempt must produce this warning once; in Qt Test a message that is expected
      // but never emitted fails the case, so every column is proven to refuse editing.
      QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
      list->editItem(list->item(0, column));
    }
    // No editor widget was created inside the viewport.
    QVERIFY(list->viewport()->findChildren<QLineEdit*>().isEmpty());
  }

  // Each tag is a picture button's object name, and the column holds its accessible name.
  void pictureButtons_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("SpeedButtonAddFiles") << QStringLiteral("Add Files");
    QTest::newRow("SpeedButtonAddFolder") << QStringLiteral("Add Folder");
    QTest::newRow("SpeedButtonRemove") << QStringLiteral("Remove");
    QTest::newRow("SpeedButtonClear") << QStringLiteral("Clear");
    QTest::newRow("SpeedButton2") << QStringLiteral("Browse");
    QTest::newRow("SpeedButtonOpen") << QStringLiteral("Open");
    QTest::newRow("SpeedButton1") << QStringLiteral("Start");
  }

  // The window is shown so that the button can paint its faces.
  void pictureButtons() {
    QFETCH(QString, label);
    TWindow window;
    window.form->show();
    auto* button = window.Find<TPictureButton>(QTest::currentDataTag());
    QCOMPARE(button->accessibleName(), label);
    QVERIFY(!button->toolTip().isEmpty());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // Enabled first, since Remove and Clear start disabled, so every row starts from the up face.
    button->setEnabled(true);
    button->repaint();
    // Four faces of the button's size, each one different from the others.
    const TPictureButton::TFace faces[] = {
        TPictureButton::TFace::kUp, TPictureButton::TFace::kDisabled,
        TPictureButton::TFace::kPressed, TPictureButton::TFace::kLatched};
    QList<QImage> images;
    for (const auto face : faces) {
      const QPixmap& pixmap = button->FacePixmap(face);
      // deviceIndependentSize divides by the pixmap's device pixel ratio, so a high-DPI face still
      // matches the button's logical size.
      QCOMPARE(pixmap.deviceIndependentSize().toSize(), button->size());
      images << pixmap.toImage();
    }
    // Every pair is compared once: six pairs for the four faces.
    for (int a = 0; a < images.size(); ++a) {
      for (int b = a + 1; b < images.size(); ++b) {
        QVERIFY2(images[a] != images[b],
                 qPrintable(QStringLiteral("faces %1 and %2").arg(a).arg(b)));
      }
    }
    // The face follows the button's state: up at rest, pressed while down, latched while checked.
    QCOMPARE(button->CurrentFace(), TPictureButton::TFace::kUp);
    button->setDown(true);
    QCOMPARE(button->CurrentFace(), TPictureButton::TFace::kPressed);
    button->setDown(false);
    button->setCheckable(true);
    button->setChecked(true);
    QCOMPARE(button->CurrentFace(), TPictureButton::TFace::kLatched);
    // Disabled wins over latched, as the button is still checked here.
    button->setEnabled(false);
    QCOMPARE(button->CurrentFace(), TPictureButton::TFace::kDisabled);
  }

  // The three radio groups are the level buttons in Panel1, the resolution buttons in Panel9 and
  // the output-name buttons in Panel4; Qt radio buttons are exclusive only among siblings of the
  // same parent, so a click in one group must leave the others alone.
  void radioGroupsAreIndependent() {
    TWindow window;
    auto* rc40 = window.Find<QRadioButton>("RadioButton40Bit");
    auto* rc128 = window.Find<QRadioButton>("RadioButton128BitRC4");
    auto* high = window.Find<QRadioButton>("RadioButtonHighResolution");
    auto* low = window.Find<QRadioButton>("RadioButtonLowResolution");
    auto* keep = window.Find<QRadioButton>("RadioBtnSameFName");
    auto* suffix = window.Find<QRadioButton>("RadioBtnAdSuffix");
    rc40->click();
    QVERIFY(rc40->isChecked() && !rc128->isChecked());
    QVERIFY(high->isChecked() && suffix->isChecked());
    // Low is enabled by hand, because clicking a disabled button does nothing.
    low->setEnabled(true);
    low->click();
    QVERIFY(low->isChecked() && !high->isChecked());
    QVERIFY(rc40->isChecked() && suffix->isChecked());
    keep->click();
    QVERIFY(keep->isChecked() && !suffix->isChecked());
    QVERIFY(rc40->isChecked() && low->isChecked());
  }

  // The about box has a fixed size of 417 by 216 and exists hidden until it is shown.
  void aboutBox() {
    TWindow window;
    TForm6* about = window.about;
    QCOMPARE(about->windowTitle(), QStringLiteral("About"));
    QCOMPARE(about->size(), QSize(417, 216));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(about->isHidden());
    // Expected position and font pixel size of each about-box label; the title label uses 19
    // pixels, all the others 12.
    const struct {
      const char* name;
      QPoint where;
      int pixels;
    } labels[] = {{"Label2", {105, 48}, 19},
                  {"LabelVersion", {105, 77}, 12},
                  {"LabelBuild", {105, 96}, 12},
                  {"Label3", {8, 196}, 12},
                  {"Label4", {8, 176}, 12}};
    for (const auto& label : labels) {
      const QLabel* widget = Child<QLabel>(about, label.name);
      QCOMPARE(widget->pos(), label.where);
      QCOMPARE(widget->font().pixelSize(), label.pixels);
    }
    // The title is bold, and the link label Label4 is underlined with a pointing hand cursor.
    QCOMPARE(Child<QLabel>(about, "Label2")->text(), QStringLiteral("Kelvorn PDF Encryption"));
    QVERIFY(Child<QLabel>(about, "Label2")->font().bold());
    QVERIFY(Child<QLabel>(about, "Label4")->font().underline());
    QCOMPARE(Child<QLabel>(about, "Label4")->cursor().shape(), Qt::PointingHandCursor);
    // Image1 covers the whole box as its background.
    QCOMPARE(Child<QLabel>(about, "Image1")->geometry(), QRect(0, 0, 417, 216));
    QCOMPARE(Child<TPictureButton>(about, "SpeedButton1")->geometry(), QRect(335, 175, 74, 33));

    // The close button ends the box.
    about->show();
    QVERIFY(about->isVisible());
    // The close button accepts the dialog, so it hides and its result is Accepted.
    Child<TPictureButton>(about, "SpeedButton1")->click();
    QVERIFY(!about->isVisible());
    QCOMPARE(about->result(), int(QDialog::Accepted));
  }
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TWindowLayoutTest)
#include "window_layout_test.moc"
