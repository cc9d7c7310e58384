#include "app/qt_platform.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

namespace kelvorn {

namespace {

QSettings NativeSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                   QString::fromLatin1(TQtPlatform::kOrganisation),
                   QString::fromLatin1(TQtPlatform::kApplication));
}

}  // namespace

void TQtPlatform::MessageBox(QWidget* owner, TMessageKind kind, const QString& caption,
                             const QString& text) {
  QMessageBox box(kind == TMessageKind::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                  caption, text, QMessageBox::Ok, owner);
  box.exec();
}

QStringList TQtPlatform::OpenFiles(QWidget* owner, const QString& filter) {
  // No title, start folder or default suffix of our own: the dialog's defaults apply.
  return QFileDialog::getOpenFileNames(owner, QString(), QString(), filter);
}

QString TQtPlatform::SelectFolder(QWidget* owner, const QString& caption) {
  // Only folders can be chosen; the dialog starts in the home folder and preselects nothing.
  return QFileDialog::getExistingDirectory(owner, caption, QDir::homePath(),
                                           QFileDialog::ShowDirsOnly);
}

void TQtPlatform::ShowModal(QDialog& dialog) { dialog.exec(); }

void TQtPlatform::OpenUrl(const QUrl& url) {
  // A missing folder or file, or no browser, is the shell's business: nothing is reported.
  QDesktopServices::openUrl(url);
}

QString TQtPlatform::ReadSetting(const QString& name) {
  QSettings settings = NativeSettings();
  if (settings.status() != QSettings::NoError) {
    return {};
  }
  return settings.value(name).toString();
}

void TQtPlatform::WriteSetting(const QString& name, const QString& value) {
  QSettings settings = NativeSettings();
  settings.setValue(name, value);
  settings.sync();
}

}  // namespace kelvorn
