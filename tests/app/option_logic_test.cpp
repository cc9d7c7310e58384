// The option logic: which controls the two password boxes, the print box and the
// encryption level enable, show and hide, where the focus goes, and the strength and
// permission word a run takes from the controls as they stand.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/panel.h"
#include "app_test_support.h"
#include "engine/tarvel.h"

namespace kelvorn::testing {

namespace {

// The seven permission check boxes by layout name, print included; restrictionsBox walks all of
// them to show that the restrictions box enables and disables every one together.
const char* const kPermissionBoxes[] = {
    "CheckBoxAllwPrint", "CheckBoxAllwCopy",     "CheckBoxAllwChange",  "CheckBoxAllwAddAnno",
    "CheckBoxAllwFFill", "CheckBoxAllwCopyacce", "CheckBoxAllwAssemble"};

}  // namespace

// Each private slot is a Qt Test case that builds its own TWindow, so no widget state carries from
// one case to the next; each _data slot feeds rows to the slot of the same name, which reads them
// back with QFETCH.
class TOptionLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // Checking the open password box enables its label and edit and moves the focus to the edit;
  // unchecking it disables both again, and the text typed in the meantime is kept.
  void openPasswordBox() {
    TWindow window;
    auto* box = window.Find<QCheckBox>("CheckBoxOpenpassword");
    auto* label = window.Find<QLabel>("LabelOpenpass");
    auto* edit = window.Find<QLineEdit>("EditUser");
    // mouseClick goes through the widget's own mouse handling, so whatever reacts to the box being
    // clicked or toggled runs as it would for a user.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QVERIFY(label->isEnabled() && edit->isEnabled());
    // focusWidget is the form's own record of its focused child, so this holds even though the
    // window is never shown.
    QCOMPARE(window.form->focusWidget(), edit);
    // The text is set while the edit is enabled so the next steps can show that disabling it does
    // not clear it.
    edit->setText(QStringLiteral("kept"));
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!label->isEnabled() && !edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("kept"));
    // The restrictions side is not touched.
    QVERIFY(!window.Find<QLineEdit>("EditOwner")->isEnabled());
    QVERIFY(!window.Find<QCheckBox>("CheckBoxAllwPrint")->isEnabled());
  }

  // The restrictions box enables the owner password label and edit, focuses the edit, and enables
  // all seven permission boxes; a second click disables them again, and no box loses its check
  // state either way.
  void restrictionsBox() {
    TWindow window;
    auto* box = window.Find<QCheckBox>("CheckBoxRestrictions");
    auto* high = window.Find<QRadioButton>("RadioButtonHighResolution");
    auto* low = window.Find<QRadioButton>("RadioButtonLowResolution");
    // Copy is checked while it is still disabled; setChecked works on a disabled box, and the
    // later checks show that enabling and disabling keep this state.
    window.Find<QCheckBox>("CheckBoxAllwCopy")->setChecked(true);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(window.Find<QLabel>("LabelOwnerpass")->isEnabled());
    QVERIFY(window.Find<QLineEdit>("EditOwner")->isEnabled());
    QCOMPARE(window.form->focusWidget(), window.Find<QLineEdit>("EditOwner"));
    // QVERIFY2 passes the name as the failure text, so a failing row names the box.
    for (const char* name : kPermissionBoxes) {
      QVERIFY2(window.Find<QCheckBox>(name)->isEnabled(), name);
    }
    // The resolution buttons follow the print box only, and no box changes its state.
    QVERIFY(!high->isEnabled() && !low->isEnabled());
    // Print is still unchecked here, which is why the resolution buttons stayed disabled.
    QVERIFY(window.Find<QCheckBox>("CheckBoxAllwCopy")->isChecked());
    QVERIFY(!window.Find<QCheckBox>("CheckBoxAllwPrint")->isChecked());

    // The second click turns the restrictions side off again.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!window.Find<QLabel>("LabelOwnerpass")->isEnabled());
    QVERIFY(!window.Find<QLineEdit>("EditOwner")->isEnabled());
    for (const char* name : kPermissionBoxes) {
      QVERIFY2(!window.Find<QCheckBox>(name)->isEnabled(), name);
    }
    // Copy keeps its check after being disabled.
    QVERIFY(window.Find<QCheckBox>("CheckBoxAllwCopy")->isChecked());
  }

  // With restrictions on, the print box gates the two resolution buttons. QAbstractButton::click
  // emits the same clicked and toggled signals as a mouse click, and does nothing on a disabled
  // button.
  void printBoxAndResolution() {
    TWindow window;
    auto* restrictions = window.Find<QCheckBox>("CheckBoxRestrictions");
    auto* print = window.Find<QCheckBox>("CheckBoxAllwPrint");
    auto* high = window.Find<QRadioButton>("RadioButtonHighResolution");
    auto* low = window.Find<QRadioButton>("RadioButtonLowResolution");
    // Restrictions must come first: the print box is disabled until then, and a click on it would
    // change nothing.
    restrictions->click();
    print->click();
    QVERIFY(high->isEnabled() && low->isEnabled());
    // Low is chosen so that a kept choice can be told apart from the default, which is high.
    low->click();
    print->click();
    // Unchecking print disables the resolution buttons but keeps their choice.
    QVERIFY(!high->isEnabled() && !low->isEnabled());
    QVERIFY(low->isChecked());
    // Checking print again enables both buttons again, with the low choice intact.
    print->click();
    QVERIFY(high->isEnabled() && low->isEnabled());
    // Unchecking the restrictions box leaves the resolution buttons as they were.
    restrictions->click();
    // The print box is disabled by the restrictions box but keeps its check.
    QVERIFY(!print->isEnabled());
    QVERIFY(print->isChecked());
    QVERIFY(high->isEnabled() && low->isEnabled());
    QVERIFY(low->isChecked());
  }

  // Each row names the level button to select and whether the extra permission controls show; only
  // 40-bit hides them.
  void encryptionLevelShowsPermissions_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("all_permissions");
    QTest::newRow("40-bit RC4") << QStringLiteral("RadioButton40Bit") << false;
    QTest::newRow("128-bit RC4") << QStringLiteral("RadioButton128BitRC4") << true;
    QTest::newRow("128-bit AES") << QStringLiteral("RadioButton128BitAES") << true;
  }

  // The form is shown because isVisible is false for every child of a hidden window; once it is
  // shown, isVisible tells whether the control itself or one of its panels is hidden.
  void encryptionLevelShowsPermissions() {
    QFETCH(QString, level);
    QFETCH(bool, all_permissions);
    TWindow window;
    window.form->show();
    auto* fill = window.Find<QCheckBox>("CheckBoxAllwFFill");
    auto* low = window.Find<QRadioButton>("RadioButtonLowResolution");
    // Form filling and low resolution are set before any level change so the test can show that
    // hiding them keeps their state.
    fill->setChecked(true);
    low->setChecked(true);
    // From a different level to this one, and back again from 40-bit.
    window
        .Find<QRadioButton>(level == QStringLiteral("RadioButton40Bit") ? "RadioButton128BitAES"
                                                                        : "RadioButton40Bit")
        ->click();
    // A different level is clicked first because clicking an already checked radio button changes
    // nothing, and 128-bit RC4 starts checked; for the two 128-bit rows this also passes through
    // 40-bit, so the controls must come back after being hidden.
    window.form->findChild<QRadioButton*>(level)->click();
    // Panel7 holds the form-filling, accessibility and assemble boxes, so its visibility stands
    // for all three.
    QCOMPARE(window.Find<TPanel>("Panel7")->isVisible(), all_permissions);
    QCOMPARE(window.Find<QRadioButton>("RadioButtonHighResolution")->isVisible(), all_permissions);
    QCOMPARE(low->isVisible(), all_permissions);
    // The print box and the other three stay; hidden controls keep their state.
    for (const char* name :
         {"CheckBoxAllwPrint", "CheckBoxAllwCopy", "CheckBoxAllwChange", "CheckBoxAllwAddAnno"}) {
      QVERIFY2(window.Find<QCheckBox>(name)->isVisible(), name);
    }
    // Panel9 holds the resolution buttons; the panel stays visible while its buttons are hidden.
    QVERIFY(window.Find<TPanel>("Panel9")->isVisible());
    QVERIFY(fill->isChecked());
    QVERIFY(low->isChecked());
  }

  // The expected RunStrength for each level button: 0 for 40-bit RC4, 1 for 128-bit RC4, 2 for
  // 128-bit AES.
  void runStrength_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("strength");
    QTest::newRow("40-bit RC4") << QStringLiteral("RadioButton40Bit") << 0;
    QTest::newRow("128-bit RC4") << QStringLiteral("RadioButton128BitRC4") << 1;
    QTest::newRow("128-bit AES") << QStringLiteral("RadioButton128BitAES") << 2;
  }

  void runStrength() {
    QFETCH(QString, level);
    QFETCH(int, strength);
    TWindow window;
    // For the 128-bit RC4 row this clicks the already checked default and changes nothing, so that
    // row reads the initial state.
    window.form->findChild<QRadioButton*>(level)->click();
    QCOMPARE(window.form->RunStrength(), strength);
  }

  // Boxes checked (by name), the resolution, the level; and the eight flags expected in
  // the order print, copy, change, annotations, forms, accessibility, assemble, high print.
  void runPermissionWord_data() {
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<bool>("high_resolution");
    QTest::addColumn<bool>("forty_bit");
    QTest::addColumn<QList<int>>("flags");
    // Turns a list of literals into the QStringList that the checked column holds.
    const auto names = [](std::initializer_list<const char*> list) {
      QStringList out;
      for (const char* name : list) {
        out << QString::fromLatin1(name);
      }
      return out;
    };
    // With nothing checked, the default high resolution alone sets no high-print flag.
    QTest::newRow("nothing checked grants nothing")
        << QStringList() << true << false << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    // The eighth flag needs print and high together: low resolution with print gives none, and
    // high resolution with only copy gives none either.
    QTest::newRow("print at high resolution")
        << names({"CheckBoxAllwPrint"}) << true << false << QList<int>{1, 0, 0, 0, 0, 0, 0, 1};
    QTest::newRow("print at low resolution")
        << names({"CheckBoxAllwPrint"}) << false << false << QList<int>{1, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("high resolution without print")
        << names({"CheckBoxAllwCopy"}) << true << false << QList<int>{0, 1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("each box its own flag")
        << names({"CheckBoxAllwChange", "CheckBoxAllwAddAnno", "CheckBoxAllwFFill",
                  "CheckBoxAllwCopyacce", "CheckBoxAllwAssemble"})
        << true << false << QList<int>{0, 0, 1, 1, 1, 1, 1, 0};
    // 40-bit hides Panel7 and the resolution buttons, yet their checked boxes and the high choice
    // still feed the word: flags one, five, seven and eight are set.
    QTest::newRow("40-bit still reads the hidden boxes")
        << names({"CheckBoxAllwPrint", "CheckBoxAllwFFill", "CheckBoxAllwAssemble"}) << true << true
        << QList<int>{1, 0, 0, 0, 1, 0, 1, 1};
  }

  // The form's word is compared with EncodePermissions over the expected flags, so the test holds
  // whatever bit values that encoder uses, as long as its argument order is the one listed above.
  void runPermissionWord() {
    QFETCH(QStringList, checked);
    QFETCH(bool, high_resolution);
    QFETCH(bool, forty_bit);
    QFETCH(QList<int>, flags);
    TWindow window;
    // Only the open password: the permission boxes stay disabled but are still read.
    window.Find<QCheckBox>("CheckBoxOpenpassword")->setChecked(true);
    for (const QString& name : checked) {
      // The permission boxes are still disabled here; setChecked works on them regardless.
      window.form->findChild<QCheckBox*>(name)->setChecked(true);
    }
    window
        .Find<QRadioButton>(high_resolution ? "RadioButtonHighResolution"
                                            : "RadioButtonLowResolution")
        ->setChecked(true);
    // 40-bit is clicked after the hidden boxes have been set, so the word is read with those boxes
    // already hidden.
    if (forty_bit) {
      window.Find<QRadioButton>("RadioButton40Bit")->click();
    }
    // Every flags list has exactly eight entries, so these indices are always in range.
    QCOMPARE(window.form->RunPermissionWord(),
             TTarvel::EncodePermissions(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5],
                                        flags[6], flags[7]));
  }
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TOptionLogicTest)
#include "option_logic_test.moc"
