// Filling and trimming the file list: which files are admitted (and silently which are
// not), folders taken without regard to the letter case of ".pdf", the rows removed and
// selected by Remove, Clear, the states of the two buttons, and files and folders dropped
// onto the list.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "app/picture_button.h"
#include "app_test_support.h"

namespace kelvorn::testing {

// Checks how the main window fills, trims and empties its file list, using TWindow and a fake
// platform. The platform answers dialogs from queued values and records their captions, filters
// and messages. Each slot writes PDFs into a fresh temporary folder with Put, then lists them
// through AddFiles, the Add Folder slot or a synthetic drag and drop. It then compares the
// columns, the selection and the enabled state of Remove and Clear. Refused files never produce a
// message; they simply never become rows.
class TFileListTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each slot and replaces the temporary folder, deleting the previous one.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }

  // Of seven paths, only the good file (listed twice) and the file without a page count become
  // rows. The damaged, protected, non-PDF and missing files are dropped without a message.
  void addFilesAdmitsOnlyReadableUnprotectedPdfs() {
    const QString good = Put("good.pdf", GoodPdf(3));
    const QString damaged = Put("damaged.pdf", DamagedPdf());
    const QString text = Put("letter.pdf", "Dear reader,\n");
    const QString no_count = Put("no count.pdf", NoPageCountPdf());
    const QString protect = ProtectWithQpdf(good, dir_->filePath(QStringLiteral("locked.pdf")));
    QVERIFY(!protect.isEmpty());
    const QString missing = dir_->filePath(QStringLiteral("missing.pdf"));
    TWindow window;

    window.AddFiles({good, damaged, protect, text, missing, no_count, good});

    QCOMPARE(window.platform.file_filters, QStringList{QStringLiteral("PDF File (*.pdf)")});
    QCOMPARE(window.Column(TFileListView::kNameColumn),
             (QStringList{"good.pdf", "no count.pdf", "good.pdf"}));
    // The file without a page count is still admitted and shows 0 pages; the duplicate good file
    // gets a row of its own.
    QCOMPARE(window.Column(TFileListView::kPagesColumn), (QStringList{"3", "0", "3"}));
    QCOMPARE(window.Column(TFileListView::kPathColumn), (QStringList{good, no_count, good}));
    QCOMPARE(window.Column(TFileListView::kStatusColumn), (QStringList{"", "", ""}));
    QVERIFY(window.platform.messages.isEmpty());
    // Adding enables Clear, never Remove.
    QVERIFY(window.Find<TPictureButton>("SpeedButtonClear")->isEnabled());
    QVERIFY(!window.Find<TPictureButton>("SpeedButtonRemove")->isEnabled());
  }

  void addFilesCancelledOrAllRefused() {
    TWindow window;
    // With no answer given, the file dialog counts as cancelled, but its filter is still recorded
    // once.
    window.form->SpeedButtonAddFilesClick();  // the dialog is cancelled
    QCOMPARE(window.platform.file_filters.size(), 1);
    // A single damaged file leaves the list empty, so Clear stays disabled.
    window.AddFiles({Put("bad.pdf", DamagedPdf())});
    QCOMPARE(window.List()->rowCount(), 0);
    QVERIFY(!window.Find<TPictureButton>("SpeedButtonClear")->isEnabled());
    QVERIFY(window.platform.messages.isEmpty());
  }

  void addFolderMatchesPdfInAnyCase() {
    // Only three of these are intact PDFs with a .pdf name in some letter case. The text file, the
    // .bak file, the damaged file, the folder named folder.pdf and the file inside sub must all
    // stay out.
    Put("b.pdf", GoodPdf(1));
    Put("A.PDF", GoodPdf(2));
    Put("c.Pdf", GoodPdf(3));
    Put("notes.txt", GoodPdf(1));
    Put("d.pdf.bak", GoodPdf(1));
    Put("broken.pdf", DamagedPdf());
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("folder.pdf")));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("sub")));
    QVERIFY(WriteFile(dir_->filePath(QStringLiteral("sub/inner.pdf")), GoodPdf(1)));
    TWindow window;
    // Two answers are queued, one for each Add Folder click in this slot.
    window.platform.folder_answers << dir_->path() << dir_->path();

    window.form->SpeedButtonAddFolderClick();

    QCOMPARE(window.platform.folder_captions, QStringList{QStringLiteral("Select pdf folder:")});
    // Rows come in the order A.PDF, b.pdf, c.Pdf, and their paths are joined with a forward slash.
    QCOMPARE(window.Column(TFileListView::kNameColumn), (QStringList{"A.PDF", "b.pdf", "c.Pdf"}));
    QCOMPARE(window.Column(TFileListView::kPagesColumn), (QStringList{"2", "1", "3"}));
    QCOMPARE(window.List()->Path(0), dir_->path() + QStringLiteral("/A.PDF"));
    QVERIFY(window.platform.messages.isEmpty());
    // The same folder again lists its files again.
    window.form->SpeedButtonAddFolderClick();
    // Three more rows: adding the same folder twice is not prevented.
    QCOMPARE(window.List()->rowCount(), 6);
  }

  void addFolderCancelledOrEmpty() {
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("empty")));
    TWindow window;
    // No answer is queued, so this first prompt is cancelled; the second prompt gets the empty
    // folder.
    window.form->SpeedButtonAddFolderClick();  // cancelled
    window.platform.folder_answers << dir_->filePath(QStringLiteral("empty"));
    window.form->SpeedButtonAddFolderClick();
    // Both prompts were shown, yet neither added a row.
    QCOMPARE(window.platform.folder_captions.size(), 2);
    QCOMPARE(window.List()->rowCount(), 0);
    QVERIFY(!window.Find<TPictureButton>("SpeedButtonClear")->isEnabled());
    QVERIFY(window.platform.messages.isEmpty());
  }

  // Each row gives the number of rows to list, the row selected before Remove, the names left, the
  // row selected after, and whether Remove and Clear end up enabled.
  void remove_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected_after");
    QTest::addColumn<bool>("buttons_enabled");
    // The selection stays at the same index when a row is still there; otherwise it moves to the
    // new last row, so removing row 2 of 3 selects row 1.
    QTest::newRow("middle of three") << 3 << 1 << QStringList{"0.pdf", "2.pdf"} << 1 << true;
    QTest::newRow("last of three") << 3 << 2 << QStringList{"0.pdf", "1.pdf"} << 1 << true;
    QTest::newRow("first of three") << 3 << 0 << QStringList{"1.pdf", "2.pdf"} << 0 << true;
    // Removing the only row leaves no selection and disables both buttons.
    QTest::newRow("the only row") << 1 << 0 << QStringList{} << -1 << false;
    // With nothing selected, Remove takes no row away.
    QTest::newRow("nothing selected")
        << 3 << -1 << QStringList{"0.pdf", "1.pdf", "2.pdf"} << -1 << true;
  }

  void remove() {
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    QFETCH(int, selected_after);
    QFETCH(bool, buttons_enabled);
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
      // Files are named 0.pdf, 1.pdf and so on, matching the names in the data rows.
      paths << Put(QByteArray::number(i).append(".pdf").constData(), GoodPdf(1));
    }
    TWindow window;
    window.AddFiles(paths);
    if (selected >= 0) {
      window.List()->SelectRow(selected);
    }
    window.form->SpeedButtonRemoveClick();
    QCOMPARE(window.Column(TFileListView::kNameColumn), left);
    QCOMPARE(window.List()->SelectedRow(), selected_after);
    // Focus returns to the list after a selected row is removed.
    if (selected >= 0) {
      QCOMPARE(window.form->focusWidget(), window.List());
    }
    QCOMPARE(window.Find<TPictureButton>("SpeedButtonRemove")->isEnabled(), buttons_enabled);
    QCOMPARE(window.Find<TPictureButton>("SpeedButtonClear")->isEnabled(), buttons_enabled);
  }

  // A click on a row enables Remove; a click below the rows clears the selection and
  // disables it.
  void clickOnTheList() {
    TWindow window;
    window.form->show();
    // Waits until the window is exposed, so visualRect and the clicks act on laid-out rows.
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    window.AddFiles({Put("x.pdf", GoodPdf(1)), Put("y.pdf", GoodPdf(1))});
    auto* remove = window.Find<TPictureButton>("SpeedButtonRemove");
    TFileListView* list = window.List();
    QVERIFY(!remove->isEnabled());
    // The first click hits the centre of the second row. The second click lands 3 pixels above the
    // viewport's bottom in the same column, below both rows.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(list->SelectedRow(), 1);
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(second.center().x(), list->viewport()->height() - 3));
    QCOMPARE(list->SelectedRow(), -1);
    QVERIFY(!remove->isEnabled());
  }

  void clearRemovesEveryRow() {
    TWindow window;
    const QString path = Put("z.pdf", GoodPdf(1));
    window.AddFiles({path, path});
    // Statuses and a selection are set, and ListView1Click enables Remove, so Clear is shown
    // disabling both buttons from a list in use.
    window.List()->SetStatus(0, QStringLiteral("Succeed!"));
    window.List()->SetStatus(1, QStringLiteral("Failed!"));
    window.List()->SelectRow(0);
    window.form->ListView1Click();
    // A mouse click rather than a direct slot call, so the button's own click handling runs.
    QTest::mouseClick(window.Find<TPictureButton>("SpeedButtonClear"), Qt::LeftButton);
    QCOMPARE(window.List()->rowCount(), 0);
    QVERIFY(!window.Find<TPictureButton>("SpeedButtonClear")->isEnabled());
    QVERIFY(!window.Find<TPictureButton>("SpeedButtonRemove")->isEnabled());
  }

  void dropFilesAndFolders() {
    const QString loose = Put("loose.pdf", GoodPdf(2));
    const QString refused = Put("refused.pdf", DamagedPdf());
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("inbox")));
    QVERIFY(WriteFile(dir_->filePath(QStringLiteral("inbox/IN.PDF")), GoodPdf(4)));
    QVERIFY(WriteFile(dir_->filePath(QStringLiteral("inbox/skip.txt")), GoodPdf(1)));
    TWindow window;
    TFileListView* list = window.List();

    // One drop carries a good file, a damaged file, a folder holding one PDF and one text file,
    // and a remote URL.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(loose), QUrl::fromLocalFile(refused),
                  QUrl::fromLocalFile(dir_->filePath(QStringLiteral("inbox"))),
                  QUrl(QStringLiteral("https://example.org/remote.pdf"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // QTRY_COMPARE keeps the event loop turning until two rows appear, so rows added after the
    // drop event returns still count.
    QTRY_COMPARE(list->rowCount(), 2);
    // Only the good file and the PDF inside the dropped folder are listed, in drop order.
    QCOMPARE(window.Column(TFileListView::kNameColumn), (QStringList{"loose.pdf", "IN.PDF"}));
    QCOMPARE(window.Column(TFileListView::kPagesColumn), (QStringList{"2", "4"}));
    QVERIFY(window.Find<TPictureButton>("SpeedButtonClear")->isEnabled());
    QVERIFY(window.platform.messages.isEmpty());
  }

  void dropOfNothingLocalIsRefused() {
    TWindow window;
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.org/remote.pdf"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.List()->viewport(), &enter);
    // A drag whose only URL is remote is not accepted.
    QVERIFY(!enter.isAccepted());
    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    QDragEnterEvent enter_text(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton,
                               Qt::NoModifier);
    QCoreApplication::sendEvent(window.List()->viewport(), &enter_text);
    // Plain text is not accepted either, even when it reads like a local path.
    QVERIFY(!enter_text.isAccepted());
  }

 private:
  // Writes bytes into the test folder and returns the path; qFatal stops the run if the write
  // fails.
  QString Put(const char* name, const std::string& bytes) {
    QString path = dir_->filePath(QString::fromUtf8(name));
    if (!WriteFile(path, bytes)) {
      qFatal("cannot write %s", qPrintable(path));
    }
    return path;
  }

  std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace kelvorn::testing

KELVORN_APP_TEST_MAIN(kelvorn::testing::TFileListTest)
#include "file_list_test.moc"
