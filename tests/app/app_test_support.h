// Shared pieces of the window tests: a platform double that answers every dialog and
// records every message, a window fixture, the shared file helpers for QString paths, and a
// main() that gives each test program a private configuration home and the application's
// look.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/application_look.h"
#include "app/file_list_view.h"
#include "app/form1.h"
#include "app/form6.h"
#include "app/qt_platform.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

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

// The shared file helpers, for the window tests' QString paths.
inline bool WriteFile(const QString& path, const std::string& bytes) {
  return WriteFile(std::filesystem::path(path.toStdString()), bytes);
}

inline std::string ReadFile(const QString& path) {
  return ReadFile(std::filesystem::path(path.toStdString()));
}

// A copy of the PDF at plain protected by qpdf (an independent writer) with passwords
// "u" and "o" at 128-bit AES, written to out. Empty when qpdf failed.
inline QString ProtectWithQpdf(const QString& plain, const QString& out) {
  const std::optional<std::string> locked = ProtectedByQpdf(ReadFile(plain), "u", "o");
  return locked && WriteFile(out, *locked) ? out : QString();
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
