#pragma once

// The site list as the view `tv` sees it: one row per entry of the run control's list, read in
// place, or with a kind chosen (SetKind), one row per entry of that kind in list order. The run
// control announces what changed through the window (Appended, Changed, Cleared); rows it has
// not announced yet are not shown. An entry that changes kind comes or goes with the notice
// while few rows are shown, and together with the others within RefileInterval when many are:
// each refile walks every row shown.
// A row is a place on screen; what acts on an entry asks for its position (Position). Main
// thread only.

#include <array>
#include <vector>

#include <QAbstractListModel>
#include <QIcon>
#include <QTimer>

#include "control/sitestate.h"

class TRunControl;

class TSiteListModel : public QAbstractListModel {
  Q_OBJECT

public:
  TSiteListModel(TRunControl& AControl, QObject* AParent);

  // Bounds checked here, without the virtual calls of the default: views ask for indexes often.
  QModelIndex index(int ARow, int AColumn = 0, const QModelIndex& AParent = QModelIndex()) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  // The one column's header: hidden on screen, but read out by assistive tools. Rows have none.
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  // An edited text becomes the entry's address.
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  void Appended(int ACount);
  void Changed(int AFirst, int ALast);
  void Cleared();

  // Shows the entries of AKind only (All: every entry).
  void SetKind(TSiteKind AKind);
  TSiteKind Kind() const { return FKind; }
  // The list position of the entry on ARow; -1 for a row that is not shown.
  int Position(int ARow) const;
  // The row that shows the entry at APosition; -1 when it is not shown.
  int Row(int APosition) const;

  // Up to this many rows shown, entries are refiled at each notice; beyond, at most every
  // RefileInterval.
  static constexpr int ImmediateRows = 50000;
  static constexpr int RefileInterval = 1000;  // ms
  // Brings the entries whose kind may have changed in or out of the rows, in one change.
  void Refile();

private:
  int Rows() const { return FKind == TSiteKind::All ? FCount : static_cast<int>(FRows.size()); }
  bool Shown(const QModelIndex& AIndex) const;
  // The positions of the announced entries of FKind, in order.
  std::vector<int> CollectRows() const;

  TRunControl& FControl;
  int FCount = 0;  // entries announced
  TSiteKind FKind = TSiteKind::All;
  std::vector<int> FRows;  // with a kind: the positions shown, ascending
  std::vector<int> FPending;  // positions whose kind may have changed since the last refile
  bool FRescan = false;  // a notice over many entries: refile by a walk over the list
  QTimer FRefileTimer;
  std::array<QIcon, SiteIconCount> FIcons;
};
