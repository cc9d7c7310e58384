// Pictures of the window for a person to judge: the initial state, the moment a run has
// finished (progress bar full, completion message due) and afterwards, and the about box.
// Runs on a real X server (Xvfb) so the pictures are what a desktop shows; the files are
// left in the build folder.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include "app_test_support.h"

namespace kelvorn::testing {

class TScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(files_.isValid());
    QVERIFY(out_.isValid());
    const struct {
      const char* name;
      int pages;
    } inputs[] = {{"Annual report 2023.pdf", 12},
                  {"contract-signed.pdf", 3},
                  {"invoice_0042.pdf", 1},
                  {"scan-receipts.pdf", 5},
                  {"meeting notes.pdf", 2}};
    for (const auto& input : inputs) {
      const QString path = files_.filePath(QString::fromLatin1(input.name));
      QVERIFY(WriteFile(path, GoodPdf(input.pages)));
      paths_ << path;
    }
  }

  void windowInitialState() {
    TWindow window;
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    const QImage shot = Save(*window.form, "window-initial.png");
    QCOMPARE(shot.size(), QSize(TForm1::kClientWidth, TForm1::kClientHeight));
    // The title band is drawn dark behind white text; the page below it is light.
    QVERIFY(qGray(shot.pixel(400, 5)) < 140);
    QVERIFY(qGray(shot.pixel(10, 300)) > 200);
  }

  void windowAfterRun() {
    TWindow window;
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    window.AddFiles(paths_);
    QCOMPARE(window.List()->rowCount(), paths_.size());
    // One file vanishes after it was listed, so the run shows a failure too.
    QVERIFY(QFile::remove(paths_[3]));
    window.Find<QCheckBox>("CheckBoxOpenpassword")->setChecked(true);
    window.Find<QLineEdit>("EditUser")->setText(QStringLiteral("open sesame"));
    window.Find<QCheckBox>("CheckBoxRestrictions")->setChecked(true);
    window.Find<QLineEdit>("EditOwner")->setText(QStringLiteral("owner secret"));
    window.Find<QCheckBox>("CheckBoxAllwPrint")->setChecked(true);
    window.Find<QCheckBox>("CheckBoxAllwCopyacce")->setChecked(true);
    window.Find<QRadioButton>("RadioButton128BitAES")->setChecked(true);
    window.Find<QLineEdit>("EditSavePath")->setText(out_.path());
    QImage at_completion;
    window.platform.on_message = [&](const TFakePlatform::TMessage&) {
      at_completion = Save(*window.form, "window-run-complete.png");
    };
    window.form->SpeedButton1Click();
    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(window.platform.messages[0].text, QString::fromUtf8(kMessageCompleted));
    QVERIFY(!at_completion.isNull());
    window.List()->clearSelection();
    QCoreApplication::processEvents();
    Save(*window.form, "window-finished.png");
    QVERIFY(WriteFile(paths_[3], GoodPdf(5)));
  }

  void aboutBox() {
    TWindow window;
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    window.about->SetVersionTexts(QStringLiteral("Version 1.3"), QStringLiteral("Build 1.0"));
    window.about->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.about));
    const QImage shot = Save(*window.about, "about-box.png");
    QCOMPARE(shot.size(), QSize(TForm6::kClientWidth, TForm6::kClientHeight));
  }

  // The real message box of the Qt platform layer: caption, icon, text and one OK button.
  void messageBox() {
    TWindow window;
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // The box is modal: look at it from inside its own event loop, then close it.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !QTest::qWaitForWindowExposed(box)) {
        return;
      }
      poll.stop();
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      Save(*box, "message-alert.png");
      box->accept();
    });
    poll.start();
    TQtPlatform platform;
    platform.MessageBox(window.form.get(), TMessageKind::kWarning, TForm1::kCaptionAlert,
                        QString::fromUtf8(kMessageNoOutputPath));
    QCOMPARE(title, QStringLiteral("Alert!"));
    QCOMPARE(text, QStringLiteral("Please select output path."));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, 1);
  }

 private:
  // What the X server shows of the window, saved next to the test program.
  static QImage Save(QWidget& widget, const char* name) {
    widget.repaint();
    QCoreApplication::processEvents();
    QImage shot = widget.screen()->grabWindow(widget.winId()).toImage();
    const QString path = QStringLiteral(KELVORN_TEST_OUTPUT_DIR "/") + QString::fromLatin1(name);
    if (!shot.save(path)) {
      qWarning("cannot save %s", qPrintable(path));
    }
    return shot;
  }

  QTemporaryDir files_;
  QTemporaryDir out_;
  QStringList paths_;
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TScreenshotTest)
#include "screenshot_test.moc"
