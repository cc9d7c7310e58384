// The run over the listed files: statuses and their colours, the progress bar, the
// controls disabled during the run and enabled again, one file's failure not stopping the
// others, the completion message, and outputs that open with the passwords given. Also the
// output names the window gives, file by file.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include "app/panel.h"
#include "app/picture_button.h"
#include "app_test_support.h"
#include "engine/protect_job.h"
#include "engine/test_corruption.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"

namespace kelvorn::testing {

namespace {

// Drives the main window's protect run from start to finish through TWindow, and checks both what
// the user sees and what ends up on disk. Before each slot, init() creates fresh input and output
// temporary folders. Each slot then writes PDFs with Input, lists them with AddFiles, and sets
// passwords and options through named child widgets. It starts the run by clicking SpeedButton1 or
// by calling SpeedButton1Click. Results are read back from row statuses, status tooltips, the fake
// platform's recorded messages, the output folder's listing, OpenWith, qpdf's encryption report,
// and the pixel colours InkOfRow counts in a grabbed row.
struct TOpened {
  bool opened = false;
  int pages = -1;
  std::string creator;
  std::string producer;
};

// Opens a protected output with password through the engine's own reader.
TOpened OpenWith(const QString& path, const std::string& password) {
  // Every early return leaves opened false and pages at -1, so a caller only needs to test opened.
  TOpened result;
  const std::string bytes = ReadFile(path);
  // An empty or unreadable file counts as not opened.
  if (bytes.empty()) {
    return result;
  }
  TPDFDocument document;
  document.open_password = password;
  // A failed load, or any non-zero encryption status after loading, leaves the result unopened.
  // The page count and the Info strings are read only when both checks pass.
  if (!document.LoadFromBytes(bytes) || document.EncryptionStatus() != 0) {
    return result;
  }
  result.opened = true;
  result.pages = document.PageTree().PageCount();
  result.creator = document.GetInfoText("Creator");
  result.producer = document.GetInfoText("Producer");
  return result;
}

// What qpdf (an independent reader) says about an output's protection.
QString QpdfEncryption(const QString& path, const QString& password) {
  // Passes the password as qpdf's --password= argument and returns only the out text of the
  // process. Callers search that text for revision and permission lines.
  return QString::fromStdString(
      RunProcess(
          {"qpdf", "--show-encryption", "--password=" + password.toStdString(), path.toStdString()})
          .out);
}

// Pixels of the row drawn in each of the three status colours (text over a light ground).
struct TInk {
  int blue = 0;
  int green = 0;
  int red = 0;
};

// Counts the pixels across the full width of one row whose colour leans strongly towards blue,
// green or red. The list must already be laid out, because the band comes from visualRect.
TInk InkOfRow(TFileListView* list, int row) {
  // The grab is in device pixels, so the logical row coordinates are scaled by its device pixel
  // ratio below.
  const QImage image = list->viewport()->grab().toImage();
  QRect band = list->visualRect(list->model()->index(row, 0));
  // visualRect covers column 0 only; widening the band to the whole viewport makes text in every
  // column count.
  band.setLeft(0);
  band.setRight(list->viewport()->width() - 1);
  TInk ink;
  const qreal ratio = image.devicePixelRatio();
  // With ratio 2 and a band from 20 to 39, top gives 40 + 1 = 41 and bottom gives 78, so device
  // rows 41 to 77 are scanned and the band's first and last device rows are left out.
  for (int y = qRound(band.top() * ratio) + 1; y < qRound(band.bottom() * ratio); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // A pixel counts only when one channel beats both others by the margin, so the light ground
      // and grey antialiasing go uncounted. Pure green (0, 128, 0) gives 128 and counts, while
      // (200, 230, 200) gives 30 and does not.
      if (c.blue() - std::max(c.red(), c.green()) > 60) {
        ++ink.blue;
      } else if (c.green() - std::max(c.red(), c.blue()) > 40) {
        ++ink.green;
      } else if (c.red() - std::max(c.green(), c.blue()) > 60) {
        ++ink.red;
      }
    }
  }
  return ink;
}

}  // namespace

class TBatchRunTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each slot. Replacing the unique_ptrs deletes the previous temporary folders, so
  // every test starts with an empty input folder and an empty output folder.
  void init() {
    files_ = std::make_unique<QTemporaryDir>();
    out_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid() && out_->isValid());
  }

  // Maps status text to its expected colour. Failed!, an empty status and the lower-case succeed!
  // all map to blue, which pins the match as exact and case-sensitive.
  void rowColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("failed") << QStringLiteral("Failed!") << QColor(0, 0, 255);
    QTest::newRow("succeeded") << QStringLiteral("Succeed!") << QColor(0, 128, 0);
    QTest::newRow("encrypting") << QStringLiteral("Encrypting...") << QColor(255, 0, 0);
    QTest::newRow("freshly listed") << QString() << QColor(0, 0, 255);
    QTest::newRow("exact comparison") << QStringLiteral("succeed!") << QColor(0, 0, 255);
  }

  // Calls the static colour mapping directly, with no window, so the mapping is checked apart from
  // any drawing.
  void rowColours() {
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    QCOMPARE(TForm1::ListView1CustomDrawItem(status), colour);
  }

  // A mix of files, some of which change after they were listed: the run marks each one,
  // goes on past failures and leaves the window as it found it.
  void mixedRun() {
    // Rows are listed in the order one, vanishes, three, damaged, protect, not the creation order.
    // The expected statuses below follow the listing order.
    const QString one = Input("one page.pdf", GoodPdf(1));
    const QString three = Input("three.pdf", GoodPdf(3));
    const QString vanishes = Input("vanishes.pdf", GoodPdf(1));
    const QString damaged = Input("damaged later.pdf", GoodPdf(2));
    const QString protect = Input("protected later.pdf", GoodPdf(2));
    TWindow window;
    window.form->show();
    window.AddFiles({one, vanishes, three, damaged, protect});
    // All five files are admitted while still intact; only after listing is one removed, one
    // damaged, and one swapped for a protected copy.
    QCOMPARE(window.List()->rowCount(), 5);
    QVERIFY(QFile::remove(vanishes));
    QVERIFY(WriteFile(damaged, DamagedPdf()));
    const QString qpdf_copy = files_->filePath(QStringLiteral("qpdf.pdf"));
    // A qpdf-protected copy of the first file then replaces protected later.pdf, so that row meets
    // an already protected input at run time.
    QVERIFY(!ProtectWithQpdf(one, qpdf_copy).isEmpty());
    QVERIFY(QFile::remove(protect));
    QVERIFY(QFile::copy(qpdf_copy, protect));

    // The user password carries leading and trailing spaces, which the outputs later show were
    // trimmed.
    SetPasswords(window, QStringLiteral("  user pw "), QStringLiteral("owner pw"));
    window.Find<QRadioButton>("RadioButton128BitAES")->click();
    window.Find<QLineEdit>("EditSavePath")->setText(out_->path());

    // Everything the window shows at each status change and at the closing message.
    struct TSeen {
      // A snapshot of one status change: the row and its new status, the bar's value and
      // visibility, and whether any run control was enabled.
      int row;
      QString status;
      int progress;
      bool progress_visible;
      bool controls_enabled;
    };
    QList<TSeen> seen;
    auto* progress = window.Find<QProgressBar>("ProgressBar1");
    // These are the controls the run must disable; any_enabled is true if even one of them is
    // still enabled.
    const QList<QWidget*> run_controls = {
        window.Find<QWidget>("Panel1"), window.Find<QWidget>("Panel2"),
        window.Find<QWidget>("Panel3"), window.Find<QWidget>("Panel4"),
        window.Find<QWidget>("Panel8"), window.Find<QWidget>("SpeedButton1")};
    const auto any_enabled = [&] {
      return std::any_of(run_controls.begin(), run_controls.end(),
                         [](QWidget* w) { return w->isEnabled(); });
    };
    // Only status-column changes are recorded, so each row should add exactly two snapshots:
    // Encrypting... and then its result.
    connect(window.List()->model(), &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex& index) {
              if (index.column() == TFileListView::kStatusColumn) {
                seen.push_back({index.row(), window.List()->Status(index.row()), progress->value(),
                                progress->isVisible(), any_enabled()});
              }
            });
    // Progress starts at -1, so the checks below fail if the message callback never fired.
    TSeen at_message{-1, {}, -1, false, true};
    window.platform.on_message = [&](const TFakePlatform::TMessage&) {
      at_message = {-1, {}, progress->value(), progress->isVisible(), any_enabled()};
    };

    // A real mouse click on the shown window; the checks that follow expect the whole run to be
    // over when this call returns.
    QTest::mouseClick(window.Find<QWidget>("SpeedButton1"), Qt::LeftButton);

    // The vanished, damaged and protected inputs fail; the two intact files succeed.
    const QStringList expected = {"Succeed!", "Failed!", "Succeed!", "Failed!", "Failed!"};
    // Ten snapshots means two per row for five rows, and no other status change.
    QCOMPARE(seen.size(), 10);
    for (int row = 0; row < 5; ++row) {
      const TSeen& before = seen[qsizetype{2} * row];
      const TSeen& after = seen[qsizetype{2} * row + 1];
      QCOMPARE(before.row, row);
      QCOMPARE(before.status, QStringLiteral("Encrypting..."));
      // When row r starts, the bar shows r finished files: 0 for the first row and 4 for the last.
      QCOMPARE(before.progress, row);
      QVERIFY(before.progress_visible);
      QVERIFY(!before.controls_enabled);
      QCOMPARE(after.row, row);
      QCOMPARE(after.status, expected[row]);
      QVERIFY(!after.controls_enabled);
      QCOMPARE(window.List()->Status(row), expected[row]);
    }
    // The maximum equals the number of listed files. The message arrives with the bar full at 5
    // and the controls still disabled.
    QCOMPARE(progress->maximum(), 5);
    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(window.platform.messages[0].kind, TMessageKind::kInformation);
    QCOMPARE(window.platform.messages[0].caption, QStringLiteral("Done!"));
    QCOMPARE(window.platform.messages[0].text, QStringLiteral("PDF encryption completed."));
    QCOMPARE(at_message.progress, 5);
    QVERIFY(at_message.progress_visible);
    QVERIFY(!at_message.controls_enabled);
    // Afterwards: the bar hidden and reset, every control enabled again.
    QVERIFY(progress->isHidden());
    QCOMPARE(progress->value(), 0);
    for (QWidget* control : run_controls) {
      QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }

    // Outputs: only the good files, opening with either (trimmed) password.
    const QDir out(out_->path());
    // Failed rows leave nothing behind; each success writes its name with _Secure before the
    // extension.
    QCOMPARE(out.entryList(QDir::Files, QDir::Name),
             (QStringList{"one page_Secure.pdf", "three_Secure.pdf"}));
    const struct {
      const char* file;
      int pages;
    } outputs[] = {{"one page_Secure.pdf", 1}, {"three_Secure.pdf", 3}};
    for (const auto& output : outputs) {
      const QString path = out.filePath(QString::fromLatin1(output.file));
      // Both trimmed passwords open each output. The page count is kept, and Creator and Producer
      // carry the engine's constants.
      for (const char* password : {"user pw", "owner pw"}) {
        const TOpened opened = OpenWith(path, password);
        QVERIFY2(opened.opened, password);
        QCOMPARE(opened.pages, output.pages);
        QCOMPARE(opened.creator, std::string(kCreatorText));
        QCOMPARE(opened.producer, std::string(kProducerText));
      }
      // The password as typed, spaces included, must not open the file, which shows the spaces
      // were trimmed before use; a wrong password must fail too.
      QVERIFY(!OpenWith(path, "  user pw ").opened);
      QVERIFY(!OpenWith(path, "wrong").opened);
      // qpdf's report must name revision 4 for the 128-bit AES choice, checking the output with a
      // reader other than the engine.
      QVERIFY(QpdfEncryption(path, QStringLiteral("user pw")).contains(QStringLiteral("R = 4")));
    }

    // Each row drawn in its status colour: green for success, blue for failure.
    window.List()->clearSelection();
    // The selection is cleared first, so no highlight colour mixes into the counted pixels.
    for (int row = 0; row < 5; ++row) {
      const TInk ink = InkOfRow(window.List(), row);
      const bool succeeded = expected[row] == QStringLiteral("Succeed!");
      // Each row needs more than 20 pixels of its expected ink and none of the other status
      // colour. Red must be absent too, since no row is still encrypting.
      QVERIFY2((succeeded ? ink.green : ink.blue) > 20, qPrintable(QString::number(row)));
      QCOMPARE(succeeded ? ink.blue : ink.green, 0);
      QCOMPARE(ink.red, 0);
    }
  }

  // A row whose file was protected with something to know (a repaired input, signatures
  // that stop validating) says so in its status cell's tooltip; a plain file's says nothing.
  void rowNotes_data() {
    // Each row gives input bytes and the exact tooltip its status cell must carry after a
    // successful run; the plain file expects an empty tooltip.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    const std::string plain = GoodPdf(1);
    // The cross-reference table cut away: the file is rebuilt from its objects.
    const std::string without_table = plain.substr(0, plain.find("xref\n")) +
                                      "trailer\n<< /Root 1 0 R /Size 5 >>\nstartxref\n0\n%%EOF\n";
    // Builds a one-page file whose form holds a /Sig field with a signature value, with the byte
    // range and contents given literally.
    PdfBuilder signed_builder;
    signed_builder.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>")
        .Stream(4, "", "BT /F1 12 Tf (Signed) Tj ET")
        .Object(5, "<< /FT /Sig /T (Signature1) /V 6 0 R >>")
        .Object(6, "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <0A0B0C0D> >>");
    const std::string signed_file = signed_builder.FinishWithTable("/Root 1 0 R");
    // Turns a warning constant from string_view into QString using its explicit length, so the
    // text need not end in a null.
    const auto text = [](std::string_view view) {
      return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    };
    QTest::newRow("plain") << QByteArray::fromStdString(plain) << QString();
    QTest::newRow("repaired") << QByteArray::fromStdString(without_table) << text(kWarningRepaired);
    QTest::newRow("signed") << QByteArray::fromStdString(signed_file) << text(kWarningSigned);
  }

  // The window is never shown and the click slot is called directly. The row must still succeed,
  // and its output must open with the user password.
  void rowNotes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    const QString input = Input("input.pdf", bytes.toStdString());
    TWindow window;
    window.AddFiles({input});
    QCOMPARE(window.List()->rowCount(), 1);
    SetPasswords(window, QStringLiteral("user"), QStringLiteral("owner"));
    window.Find<QLineEdit>("EditSavePath")->setText(out_->path());
    window.form->SpeedButton1Click();
    QCOMPARE(window.List()->Status(0), QStringLiteral("Succeed!"));
    QCOMPARE(window.List()->item(0, TFileListView::kStatusColumn)->toolTip(), note);
    QVERIFY(OpenWith(out_->filePath(QStringLiteral("input_Secure.pdf")), "user").opened);
  }

  // The window's run verifies each output as the command-line tool's does: a damaged
  // output fails its row (and replaces nothing), and every failed row says why in its
  // status tooltip.
  void failedRowsSayWhy() {
    // b_Secure.pdf is written in advance, so the test can tell whether a failed row overwrote it.
    const QString good = Input("a.pdf", GoodPdf(1));
    const QString damaged = Input("b.pdf", GoodPdf(2));
    const QString vanishes = Input("c.pdf", GoodPdf(1));
    QVERIFY(WriteFile(out_->filePath(QStringLiteral("b_Secure.pdf")), "an earlier output"));
    TWindow window;
    window.AddFiles({good, damaged, vanishes});
    QCOMPARE(window.List()->rowCount(), 3);
    QVERIFY(QFile::remove(vanishes));
    SetPasswords(window, QStringLiteral("user"), QStringLiteral("owner"));
    window.Find<QLineEdit>("EditSavePath")->setText(out_->path());
    // The hook runs before verification and damages only the output made from b.pdf; the other
    // rows do not meet it.
    window.form->SetBeforeVerify(CorruptionHook("b.pdf"));
    window.form->SpeedButton1Click();

    // Expected status and tooltip per row: the success has an empty note, while the damaged output
    // and the vanished input each name their cause.
    const struct {
      const char* status;
      const char* note;
    } rows[] = {{"Succeed!", ""},
                {"Failed!", "verification failed (the output does not open)"},
                {"Failed!", "the file does not exist"}};
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(window.List()->Status(row), QString::fromUtf8(rows[row].status));
      QCOMPARE(window.List()->item(row, TFileListView::kStatusColumn)->toolTip(),
               QString::fromUtf8(rows[row].note));
    }
    // The failures do not stop the single completion message.
    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(window.platform.messages[0].text, QString::fromUtf8(kMessageCompleted));
    // b_Secure.pdf is still listed only because the earlier file stays; the next check shows its
    // bytes are unchanged.
    QCOMPARE(QDir(out_->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"a_Secure.pdf", "b_Secure.pdf"}));
    QCOMPARE(ReadFile(out_->filePath(QStringLiteral("b_Secure.pdf"))),
             std::string("an earlier output"));
    QVERIFY(OpenWith(out_->filePath(QStringLiteral("a_Secure.pdf")), "user").opened);
  }

  // A run in which every file fails still ends with the completion message.
  void everyFileFails() {
    // Both inputs are good; the failures come from the save folder, a subfolder of the output
    // folder that never exists.
    const QString a = Input("a.pdf", GoodPdf(1));
    const QString b = Input("b.pdf", GoodPdf(1));
    TWindow window;
    window.AddFiles({a, b});
    // An empty owner password leaves the restrictions box unchecked.
    SetPasswords(window, QStringLiteral("u"), QString());
    window.Find<QLineEdit>("EditSavePath")->setText(out_->filePath(QStringLiteral("missing")));
    window.form->SpeedButton1Click();
    QCOMPARE(window.List()->Status(0), QStringLiteral("Failed!"));
    QCOMPARE(window.List()->Status(1), QStringLiteral("Failed!"));
    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(window.platform.messages[0].text, QString::fromUtf8(kMessageCompleted));
    // The output folder stays empty, so the run does not create the missing save folder.
    QVERIFY(QDir(out_->path()).isEmpty());
  }

  // Closing the window during a run ends the run after the file in hand, without the
  // completion message, and then closes the window.
  void closingDuringARun() {
    // The same file is listed three times with Keep Original into one folder, so every success
    // would write a.pdf.
    const QString a = Input("a.pdf", GoodPdf(1));
    TWindow window;
    window.form->show();
    window.AddFiles({a, a, a});
    SetPasswords(window, QStringLiteral("u"), QString());
    window.Find<QRadioButton>("RadioBtnSameFName")->click();
    window.Find<QLineEdit>("EditSavePath")->setText(out_->path());
    // While row 0 shows Encrypting..., a close request is refused and the window stays visible.
    // The checks after the run show the close takes effect once that file is done.
    connect(window.List()->model(), &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex& index) {
              if (index.row() == 0 && window.List()->Status(0) == QStringLiteral("Encrypting...")) {
                QVERIFY(!window.form->close());  // refused while the file is in hand
                QVERIFY(window.form->isVisible());
              }
            });
    window.form->SpeedButton1Click();
    // Only the file in hand finishes; rows 1 and 2 are never started and keep an empty status.
    QCOMPARE(window.List()->Status(0), QStringLiteral("Succeed!"));
    QCOMPARE(window.List()->Status(1), QString());
    QCOMPARE(window.List()->Status(2), QString());
    // There is no completion message, yet the window ends hidden.
    QVERIFY(window.platform.messages.isEmpty());
    QVERIFY(!window.form->isVisible());
    QCOMPARE(QDir(out_->path()).entryList(QDir::Files), QStringList{"a.pdf"});
  }

  // What each strength writes, judged by qpdf; and the permissions the boxes grant.
  void strengthsAndPermissions_data() {
    // Each row names a strength radio button and the revision line qpdf should report for it.
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("revision");
    QTest::newRow("40-bit RC4") << QStringLiteral("RadioButton40Bit") << QStringLiteral("R = 2");
    QTest::newRow("128-bit RC4") << QStringLiteral("RadioButton128BitRC4")
                                 << QStringLiteral("R = 3");
    QTest::newRow("128-bit AES") << QStringLiteral("RadioButton128BitAES")
                                 << QStringLiteral("R = 4");
  }

  // Each strength is paired with printing allowed at low resolution, with the other permission
  // boxes left as they start. qpdf's report, read with the open password, must show the revision
  // and the three permission lines.
  void strengthsAndPermissions() {
    QFETCH(QString, level);
    QFETCH(QString, revision);
    const QString input = Input("doc.pdf", GoodPdf(2));
    TWindow window;
    window.AddFiles({input});
    SetPasswords(window, QStringLiteral("open"), QStringLiteral("restrict"));
    window.Find<QCheckBox>("CheckBoxAllwPrint")->setChecked(true);
    window.Find<QRadioButton>("RadioButtonLowResolution")->setChecked(true);
    window.form->findChild<QRadioButton*>(level)->click();
    window.Find<QLineEdit>("EditSavePath")->setText(out_->path());
    window.form->SpeedButton1Click();
    QCOMPARE(window.List()->Status(0), QStringLiteral("Succeed!"));
    const QString report =
        QpdfEncryption(out_->filePath(QStringLiteral("doc_Secure.pdf")), QStringLiteral("open"));
    QVERIFY2(report.contains(revision), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("print low resolution: allowed")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("modify other: not allowed")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("extract for any purpose: not allowed")),
             qPrintable(report));
  }

  // Output names: folder + "/" + name, with only the last extension replaced.
  void outputNames_data() {
    // Each row gives the input name, Keep Original or not, the suffix text, the text appended to
    // the output folder, and the one file expected in the output folder. The expected name is
    // empty when the save must fail.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("folder_end");  // appended to the output folder's text
    QTest::addColumn<QString>("output");
    // Only the last extension goes: report.final + _Secure + .pdf gives report.final_Secure.pdf.
    QTest::newRow("last extension only") << "report.final.pdf" << false << "_Secure"
                                         << ""
                                         << "report.final_Secure.pdf";
    // With a suffix, SCAN.PDF becomes SCAN_Secure.pdf with a lower-case .pdf; with Keep Original
    // it stays SCAN.PDF.
    QTest::newRow("new extension in lower case") << "SCAN.PDF" << false << "_Secure"
                                                 << ""
                                                 << "SCAN_Secure.pdf";
    QTest::newRow("keep original keeps the case") << "SCAN.PDF" << true << "_Secure"
                                                  << ""
                                                  << "SCAN.PDF";
    // Suffix whitespace is trimmed at both ends. An all-blank suffix adds nothing, so the output
    // keeps the input's name.
    QTest::newRow("suffix trimmed") << "a.pdf" << false << "  -locked\t"
                                    << ""
                                    << "a-locked.pdf";
    QTest::newRow("blank suffix") << "a.pdf" << false << "   "
                                  << ""
                                  << "a.pdf";
    // A name with no extension still gets .pdf.
    QTest::newRow("no extension") << "notes" << false << "_Secure"
                                  << ""
                                  << "notes_Secure.pdf";
    QTest::newRow("names beyond ASCII reach the engine intact")
        << QString::fromUtf8("r\u00E9sum\u00E9 \u043E\u0442\u0447\u0451\u0442.pdf") << false
        << "_Secure"
        << "" << QString::fromUtf8("r\u00E9sum\u00E9 \u043E\u0442\u0447\u0451\u0442_Secure.pdf");
    // A trailing separator on the folder text still puts the file in the output folder.
    QTest::newRow("folder ending in a separator") << "b.pdf" << false << "_x"
                                                  << "/"
                                                  << "b_x.pdf";
    // The trailing space is kept, naming a folder that does not exist, so this row expects
    // failure.
    QTest::newRow("folder text with a blank end is used as typed") << "c.pdf" << false << "_x"
                                                                   << " "
                                                                   << "";
  }

  void outputNames() {
    QFETCH(QString, input);
    QFETCH(bool, keep);
    QFETCH(QString, suffix);
    QFETCH(QString, folder_end);
    QFETCH(QString, output);
    // The data name is passed to Input as UTF-8, which Input decodes again, so non-ASCII names
    // reach the file system unchanged.
    const QString path = Input(input.toUtf8().constData(), GoodPdf(1));
    TWindow window;
    window.AddFiles({path});
    QCOMPARE(window.List()->rowCount(), 1);
    SetPasswords(window, QStringLiteral("u"), QString());
    // Picks Keep Original or Add Suffix; the suffix text is set either way.
    window.Find<QRadioButton>(keep ? "RadioBtnSameFName" : "RadioBtnAdSuffix")->click();
    window.Find<QLineEdit>("EditSuffix")->setText(suffix);
    window.Find<QLineEdit>("EditSavePath")->setText(out_->path() + folder_end);
    window.form->SpeedButton1Click();
    const QStringList written = QDir(out_->path()).entryList(QDir::Files);
    if (output.isEmpty()) {
      // "<folder> /c_x.pdf": a folder that does not exist, so the save fails.
      QCOMPARE(window.List()->Status(0), QStringLiteral("Failed!"));
      QVERIFY(written.isEmpty());
    } else {
      QCOMPARE(window.List()->Status(0), QStringLiteral("Succeed!"));
      QCOMPARE(written, QStringList{output});
      QVERIFY(OpenWith(QDir(out_->path()).filePath(output), "u").opened);
    }
  }

  // "Keep Original" into the file's own folder replaces the input with its protected copy;
  // the same file listed twice is protected twice.
  void keepOriginalInPlace() {
    // The save folder is the input's own folder, so the first row writes over inplace.pdf itself.
    const QString input = Input("inplace.pdf", GoodPdf(2));
    TWindow window;
    window.AddFiles({input, input});
    SetPasswords(window, QStringLiteral("u"), QStringLiteral("o"));
    window.Find<QRadioButton>("RadioBtnSameFName")->click();
    window.Find<QLineEdit>("EditSavePath")->setText(files_->path());
    window.form->SpeedButton1Click();
    // The second row reads the first row's output, which is protected: it fails.
    QCOMPARE(window.List()->Status(0), QStringLiteral("Succeed!"));
    QCOMPARE(window.List()->Status(1), QStringLiteral("Failed!"));
    // The replaced input opens with the user password and still has both pages.
    QCOMPARE(OpenWith(input, "u").pages, 2);
  }

 private:
  // Writes bytes into the input folder and returns the path. A failed write stops the whole run
  // with qFatal, because every later step depends on the file.
  QString Input(const char* name, const std::string& bytes) {
    QString path = files_->filePath(QString::fromUtf8(name));
    if (!WriteFile(path, bytes)) {
      qFatal("cannot write %s", qPrintable(path));
    }
    return path;
  }

  // Each password box is checked only when its password is non-empty, so an empty owner password
  // leaves restrictions off.
  static void SetPasswords(TWindow& window, const QString& user, const QString& owner) {
    window.Find<QCheckBox>("CheckBoxOpenpassword")->setChecked(!user.isEmpty());
    window.Find<QLineEdit>("EditUser")->setText(user);
    window.Find<QCheckBox>("CheckBoxRestrictions")->setChecked(!owner.isEmpty());
    window.Find<QLineEdit>("EditOwner")->setText(owner);
  }

  // Inputs go here. Outputs usually go to out_, so listings of out_ hold only what the run wrote.
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<QTemporaryDir> out_;
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TBatchRunTest)
#include "batch_run_test.moc"
