// Shared pieces of the window tests: a platform double that answers every dialog and
// records every message, a window fixture, PDF fixtures on disk, and a main() that gives
// each test program a private configuration home and the application's look.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "app/application_look.h"
#include "app/file_list_view.h"
#include "app/form1.h"
#include "app/form6.h"
#include "app/qt_platform.h"
#include "support/pdf_builder.h"

namespace kelvorn::testing {

// Answers dialogs from queues (an empty queue answers "cancelled") and records what the
// window asked; the stored setting goes to the real native store, which main() points at
// a temporary configuration home.
class TFakePlatform : public TQtPlatform {
 public:
  struct TMessage {
    TMessageKind kind;
    QString caption;
    QString text;
  };

  void MessageBox(QWidget*, TMessageKind kind, const QString& caption,
                  const QString& text) override {
    messages.push_back({kind, caption, text});
    if (on_message) {
      on_message(messages.back());
    }
  }
  QStringList OpenFiles(QWidget*, const QString& filter) override {
    file_filters << filter;
    return file_answers.isEmpty() ? QStringList() : file_answers.takeFirst();
  }
  QString SelectFolder(QWidget*, const QString& caption) override {
    folder_captions << caption;
    return folder_answers.isEmpty() ? QString() : folder_answers.takeFirst();
  }
  void ShowModal(QDialog& dialog) override {
    shown_dialogs << &dialog;
    if (on_show_modal) {
      on_show_modal(dialog);
    }
  }
  void OpenUrl(const QUrl& url) override { opened_urls << url; }

  QList<TMessage> messages;
  std::function<void(const TMessage&)> on_message;
  QList<QStringList> file_answers;
  QStringList file_filters;
  QStringList folder_answers;
  QStringList folder_captions;
  QList<QDialog*> shown_dialogs;
  std::function<void(QDialog&)> on_show_modal;
  QList<QUrl> opened_urls;
};

template <typename T>
T* Child(const QObject* root, const char* name) {
  T* child = root->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    qFatal("no child %s of the expected kind", name);
  }
  return child;
}

// A main window with its about box, as the program makes them.
struct TWindow {
  TFakePlatform platform;
  std::unique_ptr<TForm1> form;
  TForm6* about = nullptr;

  TWindow() {
    form = std::make_unique<TForm1>(platform);
    about = new TForm6(platform, form.get());
    form->SetAboutBox(about);
  }
  template <typename T>
  T* Find(const char* name) const {
    return Child<T>(form.get(), name);
  }
  TFileListView* List() const { return Find<TFileListView>("ListView1"); }
  // Admits files through the add-files button, answering its dialog with paths.
  void AddFiles(const QStringList& paths) {
    platform.file_answers << paths;
    form->SpeedButtonAddFilesClick();
  }
  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < List()->rowCount(); ++row) {
      texts << List()->item(row, column)->text();
    }
    return texts;
  }
};

// A document of pages pages (each with its own content stream).
inline std::string PdfWithPages(int pages) {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  }
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    b.Object(3 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                            std::to_string(4 + 2 * i) + " 0 R >>");
    b.Stream(4 + 2 * i, "", "BT /F1 12 Tf (Page " + std::to_string(i + 1) + ") Tj ET");
  }
  return b.FinishWithTable("/Root 1 0 R");
}

// The page tree root has no Count: listed with 0 pages.
inline std::string PdfWithoutCount() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  return b.FinishWithTable("/Root 1 0 R");
}

inline std::string DamagedPdf() { return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pa"; }

inline bool WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return false;
  }
  return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
         static_cast<qint64>(bytes.size());
}

inline std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A copy of the PDF at plain protected by qpdf (an independent writer) with passwords
// "u" and "o" at 128-bit AES. Empty when qpdf failed.
inline QString ProtectWithQpdf(const QString& plain, const QString& out) {
  const int code = QProcess::execute(
      QStringLiteral("qpdf"),
      {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("128"),
       QStringLiteral("--use-aes=y"), QStringLiteral("--"), plain, out});
  return code == 0 ? out : QString();
}

// Gives the test program a fresh configuration home (so no test reads or writes the user's
// settings), the offscreen platform unless another is asked for, and the program's look.
template <typename TTest>
int RunAppTest(int argc, char** argv) {
  QTemporaryDir config_home;
  QTemporaryDir runtime_dir;  // made private (0700), as the runtime folder must be
  qputenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  TApplicationLook::Apply();
  TTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kelvorn::testing

#define KELVORN_APP_TEST_MAIN(TestClass) \
  int main(int argc, char** argv) { return kelvorn::testing::RunAppTest<TestClass>(argc, argv); }
