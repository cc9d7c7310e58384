// The stored output folder across window lifetimes, the shell actions, and the about box
// shown from the main window.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "app/click_label.h"
#include "app_test_support.h"

namespace kelvorn::testing {

class TSettingsShellTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Each case starts as on a machine where the program never ran.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "KelvornEnc", "uses").clear();
  }

  void firstStartHasNoOutputFolder() {
    TWindow window;
    QCOMPARE(window.Find<QLineEdit>("EditSavePath")->text(), QString());
  }

  // Browsing stores the folder; a folder typed by hand is used but not stored.
  void outputFolderAcrossLifetimes() {
    const QString chosen = QStringLiteral("/srv/protected pdfs");
    {
      TWindow first;
      first.platform.folder_answers << chosen;
      QTest::mouseClick(first.Find<QWidget>("SpeedButton2"), Qt::LeftButton);
      QCOMPARE(first.platform.folder_captions, QStringList{QStringLiteral("Select output Path:")});
      QCOMPARE(first.Find<QLineEdit>("EditSavePath")->text(), chosen);
    }
    // Where a Linux desktop keeps it: $XDG_CONFIG_HOME/KelvornEnc/uses.conf.
    const QString file =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KelvornEnc/uses.conf");
    QVERIFY(QFile::exists(file));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("SavePath")).toString(),
             chosen);
    {
      TWindow second;
      auto* edit = second.Find<QLineEdit>("EditSavePath");
      QCOMPARE(edit->text(), chosen);
      edit->end(false);
      QTest::keyClicks(edit, QStringLiteral("/typed"));
      QCOMPARE(edit->text(), chosen + QStringLiteral("/typed"));
    }
    TWindow third;
    QCOMPARE(third.Find<QLineEdit>("EditSavePath")->text(), chosen);
  }

  void cancelledBrowseChangesNothing() {
    {
      TWindow first;
      first.platform.folder_answers << QStringLiteral("/data/out");
      first.form->SpeedButton2Click();
    }
    TWindow window;
    window.Find<QLineEdit>("EditSavePath")->setText(QStringLiteral("/typed/by/hand"));
    window.form->SpeedButton2Click();  // cancelled
    QCOMPARE(window.Find<QLineEdit>("EditSavePath")->text(), QStringLiteral("/typed/by/hand"));
    TWindow after;
    QCOMPARE(after.Find<QLineEdit>("EditSavePath")->text(), QStringLiteral("/data/out"));
  }

  void shellActions() {
    TWindow window;
    // The output folder exactly as typed, blanks included, without any check.
    window.Find<QLineEdit>("EditSavePath")->setText(QStringLiteral("/no/such folder "));
    QTest::mouseClick(window.Find<QWidget>("SpeedButtonOpen"), Qt::LeftButton);
    QTest::mouseClick(window.Find<TClickLabel>("Label10"), Qt::LeftButton);
    QCOMPARE(window.platform.opened_urls.size(), 2);
    QCOMPARE(window.platform.opened_urls[0],
             QUrl::fromLocalFile(QStringLiteral("/no/such folder ")));
    QCOMPARE(
        window.platform.opened_urls[1],
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/help.chm")));
    QVERIFY(window.platform.messages.isEmpty());
  }

  void aboutBoxFromTheMainWindow() {
    TWindow window;
    QString version;
    QString build;
    window.platform.on_show_modal = [&](QDialog& dialog) {
      version = Child<QLabel>(&dialog, "LabelVersion")->text();
      build = Child<QLabel>(&dialog, "LabelBuild")->text();
      // The link opens the maker's page, the one the Producer entry names.
      QTest::mouseClick(Child<TClickLabel>(&dialog, "Label4"), Qt::LeftButton);
    };
    QTest::mouseClick(window.Find<TClickLabel>("LabelAbout"), Qt::LeftButton);
    QCOMPARE(window.platform.shown_dialogs.size(), 1);
    QCOMPARE(window.platform.shown_dialogs[0], static_cast<QDialog*>(window.about));
    QCOMPARE(version, QStringLiteral("Version 1.3"));
    QCOMPARE(build, QStringLiteral("Build 1.0"));
    QCOMPARE(window.platform.opened_urls,
             QList<QUrl>{QUrl(QStringLiteral("https://www.kelvorn.example"))});
    QVERIFY(QString::fromUtf8(kProducerText).contains(window.platform.opened_urls[0].toString()));
  }
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TSettingsShellTest)
#include "settings_shell_test.moc"
