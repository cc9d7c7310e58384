// TQtPlatform: the desktop services of TPlatform through Qt — QMessageBox, QFileDialog,
// QDesktopServices and QSettings. The setting lives in the native store under organisation
// "KelvornEnc" and application "uses": on Windows the registry key
// HKEY_CURRENT_USER\Software\KelvornEnc\uses, on Linux $XDG_CONFIG_HOME/KelvornEnc/uses.conf.
#pragma once

#include "app/platform.h"

namespace kelvorn {

class TQtPlatform : public TPlatform {
 public:
  static constexpr const char* kOrganisation = "KelvornEnc";
  static constexpr const char* kApplication = "uses";

  void MessageBox(QWidget* owner, TMessageKind kind, const QString& caption,
                  const QString& text) override;
  QStringList OpenFiles(QWidget* owner, const QString& filter) override;
  QString SelectFolder(QWidget* owner, const QString& caption) override;
  void ShowModal(QDialog& dialog) override;
  void OpenUrl(const QUrl& url) override;
  QString ReadSetting(const QString& name) override;
  void WriteSetting(const QString& name, const QString& value) override;
};

}  // namespace kelvorn
