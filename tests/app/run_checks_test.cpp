// The checks that come before a run, in their order: each failing case shows exactly one
// "Alert!" warning with its text, moves the focus where it belongs, and starts no run.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "app_test_support.h"

namespace kelvorn::testing {

// Each checks row sets both password boxes, their texts and the output path, presses Start and
// expects one warning; rows with several faults show which check comes first.
class TRunChecksTest : public QObject {
  Q_OBJECT

 private slots:
  // initTestCase runs once before all cases, so the one-page PDF written here is shared by every
  // row and by emptyListAsksForFiles.
  void initTestCase() {
    QVERIFY(files_.isValid());
    good_ = files_.filePath(QStringLiteral("good.pdf"));
    QVERIFY(WriteFile(good_, GoodPdf(1)));
  }

  void checks_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("restrict");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("save_path");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");  // empty: the focus stays on EditSuffix
    // A non-blank output path, used in the rows where a password check is meant to be the one that
    // fails.
    const QString out = QStringLiteral("/tmp");
    QTest::newRow("no password box")
        << false << "" << false << "" << out << QString::fromUtf8(kMessageNoPassword) << "";
    // Spaces and a tab count as an empty password, so the text is trimmed before it is checked.
    QTest::newRow("open password blank") << true << " \t " << false << "" << out
                                         << QString::fromUtf8(kMessageNoUserPassword) << "EditUser";
    QTest::newRow("restrictions password empty")
        << false << "" << true << "" << out << QString::fromUtf8(kMessageNoOwnerPassword)
        << "EditOwner";
    // With both boxes checked and both texts empty, the user password is reported first.
    QTest::newRow("both empty: the user password first")
        << true << "" << true << "" << out << QString::fromUtf8(kMessageNoUserPassword)
        << "EditUser";
    // Texts that match once trimmed count as the same; the next row shows that the comparison is
    // case-sensitive, since "Same" and "same" get past it.
    QTest::newRow("same passwords once trimmed") << true << " same " << true << "same" << out
                                                 << QString::fromUtf8(kMessageSamePasswords) << "";
    // The output path is only checked once both passwords have passed; a path of blanks counts as
    // empty.
    QTest::newRow("passwords differing in case pass; no output path")
        << true << "Same" << true << "same"
        << " \t" << QString::fromUtf8(kMessageNoOutputPath) << "EditSavePath";
    // The character check on the user password comes before the output path check.
    QTest::newRow("user password outside PDFDocEncoding")
        << true << QString::fromUtf8("пароль") << true << "owner" << out
        << QString::fromUtf8(kMessageUserPasswordChars) << "EditUser";
    // Here the output path is empty too, yet the owner character message wins, so the character
    // checks run before the path check.
    QTest::newRow("owner password outside PDFDocEncoding")
        << true << QString::fromUtf8("gr\u00FC\u00DFe") << true << QString::fromUtf8("\u5BC6\u7801")
        << "" << QString::fromUtf8(kMessageOwnerPasswordChars) << "EditOwner";
    // The user box is unchecked, so its text is not checked for characters, and the run stops at
    // the blank path.
    QTest::newRow("an unused box's text is not checked")
        << false << QString::fromUtf8("пароль") << true << "owner"
        << "  " << QString::fromUtf8(kMessageNoOutputPath) << "EditSavePath";
  }

  void checks() {
    QFETCH(bool, open);
    QFETCH(QString, user);
    QFETCH(bool, restrict);
    QFETCH(QString, owner);
    QFETCH(QString, save_path);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TWindow window;
    // One file is listed so that an empty list, which asks for files instead, is not what stops
    // the run.
    window.AddFiles({good_});
    QCOMPARE(window.List()->rowCount(), 1);
    window.Find<QLineEdit>("EditUser")->setText(user);
    window.Find<QLineEdit>("EditOwner")->setText(owner);
    window.Find<QCheckBox>("CheckBoxOpenpassword")->setChecked(open);
    window.Find<QCheckBox>("CheckBoxRestrictions")->setChecked(restrict);
    window.Find<QLineEdit>("EditSavePath")->setText(save_path);
    auto* suffix = window.Find<QLineEdit>("EditSuffix");
    // Focus is put on EditSuffix after the boxes are set, since checking a box may move the focus;
    // a check that does not move the focus leaves it here.
    suffix->setFocus();

    QTest::mouseClick(window.Find<QWidget>("SpeedButton1"), Qt::LeftButton);

    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(window.platform.messages[0].kind, TMessageKind::kWarning);
    QCOMPARE(window.platform.messages[0].caption, QStringLiteral("Alert!"));
    QCOMPARE(window.platform.messages[0].text, message);
    // An empty focus column means the check leaves the focus where it was, on EditSuffix.
    QWidget* expected = focus.isEmpty() ? suffix : window.form->findChild<QWidget*>(focus);
    QCOMPARE(window.form->focusWidget(), expected);
    // No run started, and no dialog beyond the one that listed the file.
    QCOMPARE(window.List()->Status(0), QString());
    QVERIFY(window.Find<QProgressBar>("ProgressBar1")->isHidden());
    QCOMPARE(window.platform.file_filters.size(), 1);
  }

  // An empty list asks for files and then stops: the files chosen are listed, not run.
  void emptyListAsksForFiles() {
    // An empty output folder, so that the final isEmpty check shows nothing was written.
    QTemporaryDir out;
    TWindow window;
    window.Find<QCheckBox>("CheckBoxOpenpassword")->setChecked(true);
    window.Find<QLineEdit>("EditUser")->setText(QStringLiteral("user"));
    window.Find<QLineEdit>("EditSavePath")->setText(out.path());
    // The queued answer is what the next file dialog returns.
    window.platform.file_answers << QStringList{good_};

    // The slot is called directly, without a mouse click.
    window.form->SpeedButton1Click();

    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(window.platform.messages[0].caption, QStringLiteral("Alert!"));
    QCOMPARE(window.platform.messages[0].text, QStringLiteral("Please add file(s)."));
    // Exactly one file dialog was opened, and it asked for PDF files.
    QCOMPARE(window.platform.file_filters, QStringList{QStringLiteral("PDF File (*.pdf)")});
    // The chosen file is now listed but has no status, as no run started.
    QCOMPARE(window.List()->rowCount(), 1);
    QCOMPARE(window.List()->Status(0), QString());
    QVERIFY(QDir(out.path()).isEmpty());
  }

 private:
  // files_ lives as long as the test object, so good_ stays valid across every case.
  QTemporaryDir files_;
  QString good_;
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TRunChecksTest)
#include "run_checks_test.moc"
