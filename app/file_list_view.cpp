/*
 * Sets up a four-column, read-only table and adds the click and drop reporting its window needs.
 * Rows are appended as four plain text cells; Path and Status read them back by column and give an
 * empty string for a missing cell. Every drag stage (enter, move, drop) passes the data through
 * HasLocalPaths, and only then is pathsDropped emitted with the local paths. listClicked is
 * emitted after every left-button release, whatever was hit.
 */
#include "app/file_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace kelvorn {

namespace {

bool HasLocalPaths(const QMimeData* mime) {
  // A drag counts if at least one URL is a local file or folder; a mixed drag is accepted, and
  // LocalPaths later leaves out its other URLs.
  return mime != nullptr && mime->hasUrls() && !TFileListView::LocalPaths(mime->urls()).isEmpty();
}

// A cell that can be selected but never edited in place.
QTableWidgetItem* Cell(const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  // Leaving out ItemIsEditable keeps a cell out of edit mode even if an edit trigger were set.
  cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return cell;
}

}  // namespace

TFileListView::TFileListView(QWidget* parent) : QTableWidget(0, 4, parent) {
  setHorizontalHeaderLabels({QStringLiteral("PDF File"), QStringLiteral("Pages"),
                             QStringLiteral("PDF File Path"), QStringLiteral("Status")});
  // Widths of the columns in order, name, pages, path and status: 530 pixels together.
  const int widths[] = {170, 80, 180, 100};
  for (int column = 0; column < 4; ++column) {
    setColumnWidth(column, widths[column]);
  }
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  verticalHeader()->hide();
  // Minimum and default size are both kRowHeight and the mode is fixed, so rows cannot be resized
  // to another height.
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setAcceptDrops(true);
  // The viewport accepts drops too, because in a scroll area the drag events arrive at the
  // viewport.
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

void TFileListView::AppendRow(const QString& name, int page_count, const QString& path) {
  // The row is inserted empty and then filled; its status cell starts as an empty string.
  const int row = rowCount();
  insertRow(row);
  setItem(row, kNameColumn, Cell(name));
  setItem(row, kPagesColumn, Cell(QString::number(page_count)));
  setItem(row, kPathColumn, Cell(path));
  setItem(row, kStatusColumn, Cell(QString()));
  // A long path is cut off in its column; the tooltip shows it whole.
  item(row, kNameColumn)->setToolTip(path);
  item(row, kPathColumn)->setToolTip(path);
}

QString TFileListView::Path(int row) const {
  const QTableWidgetItem* cell = item(row, kPathColumn);
  return cell == nullptr ? QString() : cell->text();
}

QString TFileListView::Status(int row) const {
  const QTableWidgetItem* cell = item(row, kStatusColumn);
  return cell == nullptr ? QString() : cell->text();
}

void TFileListView::SetStatus(int row, const QString& status, const QString& note) {
  // Rows out of range, -1 among them, are ignored.
  if (row < 0 || row >= rowCount()) {
    return;
  }
  // A new cell with both set: the list tells its observers once, not once per property.
  QTableWidgetItem* cell = Cell(status);
  cell->setToolTip(note);
  setItem(row, kStatusColumn, cell);
}

int TFileListView::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  // With single selection at most one row can be selected, and first() picks it.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TFileListView::SelectRow(int row) {
  // Makes the row's name cell current and selects the whole row, clearing any other selection.
  setCurrentCell(row, kNameColumn, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList TFileListView::LocalPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    // A URL is kept only if it names a local file and converts to a non-empty path: a file URL is
    // kept, an http URL is skipped.
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
      paths << url.toLocalFile();
    }
  }
  return paths;
}

void TFileListView::mousePressEvent(QMouseEvent* event) {
  // A press below the last row clears the selection, as a file list on the desktop does.
  if (!indexAt(event->position().toPoint()).isValid()) {
    clearSelection();
  }
  QTableWidget::mousePressEvent(event);
}

void TFileListView::mouseReleaseEvent(QMouseEvent* event) {
  // The base class handles the release first, so the selection is already updated when the window
  // receives listClicked.
  QTableWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) {
    emit listClicked();
  }
}

void TFileListView::dragEnterEvent(QDragEnterEvent* event) {
  if (HasLocalPaths(event->mimeData())) {
    // Offering the copy action tells the drag source that the files stay where they are.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFileListView::dragMoveEvent(QDragMoveEvent* event) {
  if (HasLocalPaths(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFileListView::dropEvent(QDropEvent* event) {
  if (!HasLocalPaths(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit pathsDropped(LocalPaths(event->mimeData()->urls()));
}

}  // namespace kelvorn
