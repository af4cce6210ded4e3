#include "window/sitelistmodel.h"

#include <algorithm>

#include "control/runcontrol.h"
#include "platform/textcode.h"
#include "window/boundary.h"
#include "window/pictures.h"

TSiteListModel::TSiteListModel(TRunControl& AControl, QObject* AParent)
  : QAbstractListModel(AParent), FControl(AControl)
{
  for (size_t I = 0; I < FIcons.size(); ++I)
    FIcons[I] = StateIcon(static_cast<int>(I));
}

QModelIndex TSiteListModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
  if (AParent.isValid() || AColumn != 0 || ARow < 0 || ARow >= FCount)
    return QModelIndex();
  return createIndex(ARow, AColumn);
}

int TSiteListModel::rowCount(const QModelIndex& AParent) const
{
  return AParent.isValid() ? 0 : FCount;
}

bool TSiteListModel::Shown(const QModelIndex& AIndex) const
{
  return AIndex.isValid() && AIndex.row() < FCount && AIndex.row() < FControl.Sites().Count();
}

QVariant TSiteListModel::data(const QModelIndex& AIndex, int ARole) const
{
  if (!Shown(AIndex))
    return QVariant();
  const TSiteList& Sites = FControl.Sites();
  switch (ARole) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return AddressText(Sites.Text(AIndex.row()));
  case Qt::DecorationRole: {
    const size_t State = static_cast<size_t>(Sites.State(AIndex.row()));
    return State < FIcons.size() ? FIcons[State] : QIcon();
  }
  // The icon's meaning, and why the last failed request of its search failed.
  case Qt::ToolTipRole:
  case Qt::AccessibleDescriptionRole:
    return QString::fromStdString(EntryTipText(Sites.State(AIndex.row()), Sites.Reason(AIndex.row())));
  default:
    return QVariant();
  }
}

QVariant TSiteListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  if (ASection == 0 && AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
    return QStringLiteral("站点列表");
  return QAbstractListModel::headerData(ASection, AOrientation, ARole);
}

bool TSiteListModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
  if (ARole != Qt::EditRole || !Shown(AIndex))
    return false;
  const QString Text = AValue.toString();
  const std::string& Address = FControl.Sites().Text(AIndex.row());
  // An editor closed without a change keeps the entry's bytes, even those that are no UTF-8.
  if (Text == AddressText(Address))
    return true;
  // What the edit did not touch keeps its bytes too.
  FControl.EditSite(AIndex.row(), EditedText(Address, Text.toStdString()));
  return true;
}

Qt::ItemFlags TSiteListModel::flags(const QModelIndex& AIndex) const
{
  if (!Shown(AIndex))
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

void TSiteListModel::Appended(int ACount)
{
  if (ACount <= FCount)
    return;
  beginInsertRows(QModelIndex(), FCount, ACount - 1);
  FCount = ACount;
  endInsertRows();
}

void TSiteListModel::Changed(int AFirst, int ALast)
{
  ALast = std::min(ALast, FCount - 1);
  if (AFirst > ALast)
    return;
  emit dataChanged(index(AFirst), index(ALast),
                   {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void TSiteListModel::Cleared()
{
  beginResetModel();
  FCount = 0;
  endResetModel();
}
