#pragma once

// The tree view `tv` that shows the site list (window/sitelistmodel.h). Files dropped on it are
// handed on as a list of names; what happens to them is the form's business. Main thread only.

#include <string>
#include <vector>

#include <QTreeView>

class TSiteTreeView : public QTreeView {
  Q_OBJECT

public:
  explicit TSiteTreeView(QWidget* AParent = nullptr);

signals:
  // Local files were dropped on the list, in the order the drag gave them.
  void FilesDropped(const std::vector<std::string>& AFileNames);

protected:
  // A change notice over many rows (an import's resume step, mark all as not searched) only
  // repaints what it shows: QTreeView's own handling walks every row of the range to refresh
  // row heights and child markers, which never change in a list of rows of one height without
  // children.
  // The entry with the focus also tells assistive tools that its state text changed, which
  // Qt's own view does for no entry.
  void dataChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight,
                   const QList<int>& ARoles = QList<int>()) override;

  // Only a drag that carries local files and nothing else is taken.
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

private:
  void AnnounceFocusedEntry(int AFirst, int ALast);
};
