#pragma once

// The view `tv` that shows the site list (window/sitelistmodel.h): one column of rows of one
// height, without headers or grid, a row selected whole; Tab leaves it. It is a table view
// because a table view keeps its rows' places as a run of equal sizes: a change of the rows
// (an import, a kind chosen, rows refiled) costs it next to nothing a row, where a tree view
// lays every row out again. Files dropped on it are handed on as a list of names; what happens
// to them is the form's business. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include <QAccessibleEvent>
#include <QTableView>

class TSiteListView : public QTableView {
  Q_OBJECT

public:
  explicit TSiteListView(QWidget* AParent = nullptr);

  void setModel(QAbstractItemModel* AModel) override;
  // Rows added or taken away are laid out on the next pass of the event loop; a scroll asked for
  // before that would be held to the old rows.
  void scrollTo(const QModelIndex& AIndex, ScrollHint AHint = EnsureVisible) override;

  // The line shown in the rows' place, and given to assistive tools as the list's description,
  // while the model has no row ("" for none): what the list would show otherwise.
  void SetEmptyHint(const QString& AText);
  // The line shown now: the hint while there is no row, else "".
  QString EmptyText() const;
  // Where the focused entry's changes are told: the accessibility bridge, while one is active,
  // unless a test puts a receiver of its own in its place (Qt's offscreen platform has no
  // bridge).
  void SetReader(std::function<void(QAccessibleEvent*)> AReader) { FReader = std::move(AReader); }

signals:
  // Local files were dropped on the list, in the order the drag gave them.
  void FilesDropped(const std::vector<std::string>& AFileNames);

protected:
  // A change notice over many rows (an import's resume step, mark all as not searched) only
  // repaints what it shows: the views' own handling looks at every row of the range.
  // The entry with the focus also tells assistive tools that its state text changed, which
  // Qt's own view does for no entry.
  void dataChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight,
                   const QList<int>& ARoles = QList<int>()) override;

  // Home and End go to the first and the last entry, as in any list: a table view's go to the
  // row's first and last column, and a row has one.
  QModelIndex moveCursor(CursorAction ACursorAction, Qt::KeyboardModifiers AModifiers) override;

  // Only a drag that carries local files and nothing else is taken.
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

  void changeEvent(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void AnnounceFocusedEntry(int AFirst, int ALast);
  // Every row gets the height the item delegate gives a row with an icon and a line of text in
  // the view's font.
  void FitRowHeight();
  void EmptyChanged();

  QString FEmptyHint;
  std::function<void(QAccessibleEvent*)> FReader;
};
