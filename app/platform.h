// TPlatform: everything the window asks of the desktop around it — modal message boxes,
// the file and folder dialogs, modal dialogs, the shell's "open" verb and the one stored
// setting. The window never opens a modal box or touches the settings store directly, so
// tests can answer every question with a double and run every flow headless.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QUrl;
class QWidget;

namespace kelvorn {

enum class TMessageKind { kWarning, kInformation };

class TPlatform {
 public:
  virtual ~TPlatform() = default;

  // A modal message box with one OK button over owner.
  virtual void MessageBox(QWidget* owner, TMessageKind kind, const QString& caption,
                          const QString& text) = 0;
  // The open-file dialog with multiple selection and one filter ("PDF File (*.pdf)"). The
  // chosen paths in the dialog's order; empty when cancelled.
  virtual QStringList OpenFiles(QWidget* owner, const QString& filter) = 0;
  // The folder dialog with caption. The chosen folder; empty when cancelled.
  virtual QString SelectFolder(QWidget* owner, const QString& caption) = 0;
  // Shows dialog modally and returns when it is closed.
  virtual void ShowModal(QDialog& dialog) = 0;
  // The shell's "open" verb on a folder, file or web address. Failures are left to the shell.
  virtual void OpenUrl(const QUrl& url) = 0;
  // The stored value of name; empty when there is none or the store cannot be read.
  virtual QString ReadSetting(const QString& name) = 0;
  // Stores value under name; a store that cannot be written keeps nothing, silently.
  virtual void WriteSetting(const QString& name, const QString& value) = 0;
};

}  // namespace kelvorn
