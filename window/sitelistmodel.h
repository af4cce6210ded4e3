#pragma once

// The site list as the view `tv` sees it: one row per entry of the run control's list, read in
// place. The run control announces what changed through the window (Appended, Changed,
// Cleared); rows it has not announced yet are not shown. Main thread only.

#include <array>

#include <QAbstractListModel>
#include <QIcon>

#include "control/sitestate.h"

class TRunControl;

class TSiteListModel : public QAbstractListModel {
  Q_OBJECT

public:
  TSiteListModel(TRunControl& AControl, QObject* AParent);

  // The view asks for every row's index at each layout: bounds checked here, without the
  // virtual calls of the default.
  QModelIndex index(int ARow, int AColumn = 0, const QModelIndex& AParent = QModelIndex()) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  // The one column's header: hidden on screen, but read out by assistive tools.
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  // An edited text becomes the entry's address.
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  void Appended(int ACount);
  void Changed(int AFirst, int ALast);
  void Cleared();

private:
  bool Shown(const QModelIndex& AIndex) const;

  TRunControl& FControl;
  int FCount = 0;
  std::array<QIcon, SiteIconCount> FIcons;
};
