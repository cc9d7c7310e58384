// TFileListView: the report list of files to protect. Four columns — file name, page count,
// full path, status — with grid lines, whole-row single selection, 18-pixel rows and no
// in-place editing. Rows hold text only.
//
// It reports two things to its window: a click (after which the window looks at the
// selection) and local files or folders dropped onto it. Anything dropped that is not a
// local path is refused at the door.
#pragma once

#include <QStringList>
#include <QTableWidget>

namespace kelvorn {

class TFileListView : public QTableWidget {
  Q_OBJECT

 public:
  enum TColumn { kNameColumn = 0, kPagesColumn = 1, kPathColumn = 2, kStatusColumn = 3 };
  static constexpr int kRowHeight = 18;

  explicit TFileListView(QWidget* parent);

  void AppendRow(const QString& name, int page_count, const QString& path);
  QString Path(int row) const;
  QString Status(int row) const;
  // The status and the status cell's tooltip note: what the run has to say about the file
  // beyond its status (why it failed, a repaired input, signatures that no longer
  // validate); empty for none. Observers of the cell see one change per call.
  void SetStatus(int row, const QString& status, const QString& note = QString());
  // The index of the selected row, or -1.
  int SelectedRow() const;
  void SelectRow(int row);

  // The local paths among urls (files and folders alike), in their order.
  static QStringList LocalPaths(const QList<QUrl>& urls);

 signals:
  void listClicked();
  void pathsDropped(const QStringList& paths);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace kelvorn
