#include "window/sitelistmodel.h"

#include <algorithm>

#include "control/runcontrol.h"
#include "platform/textcode.h"
#include "window/boundary.h"
#include "window/pictures.h"

namespace {

// A change notice over more entries than this refiles them by a walk over the list (an
// import's resume step, mark all as not searched) rather than entry by entry.
constexpr int ManyEntries = 64;

// The row of APosition among ARows (ascending positions); -1 when it is not among them.
int RowAmong(const std::vector<int>& ARows, int APosition)
{
  // The binary search needs ARows sorted: in {2, 5, 9} position 5 is row 1, while 6 gives -1.
  const auto Found = std::lower_bound(ARows.begin(), ARows.end(), APosition);
  return Found != ARows.end() && *Found == APosition ? static_cast<int>(Found - ARows.begin()) : -1;
}

} // namespace

TSiteListModel::TSiteListModel(TRunControl& AControl, QObject* AParent)
  : QAbstractListModel(AParent), FControl(AControl)
{
  for (size_t I = 0; I < FIcons.size(); ++I)
    FIcons[I] = StateIcon(static_cast<int>(I));
  FRefileTimer.setSingleShot(true);
  FRefileTimer.setInterval(RefileInterval);
  connect(&FRefileTimer, &QTimer::timeout, this, &TSiteListModel::Refile);
}

QModelIndex TSiteListModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
  if (AParent.isValid() || AColumn != 0 || ARow < 0 || ARow >= Rows())
    return QModelIndex();
  return createIndex(ARow, AColumn);
}

int TSiteListModel::rowCount(const QModelIndex& AParent) const
{
  return AParent.isValid() ? 0 : Rows();
}

int TSiteListModel::Position(int ARow) const
{
  if (ARow < 0 || ARow >= Rows())
    return -1;
  return FKind == TSiteKind::All ? ARow : FRows[static_cast<size_t>(ARow)];
}

int TSiteListModel::Row(int APosition) const
{
  if (APosition < 0 || APosition >= FCount)
    return -1;
  if (FKind == TSiteKind::All)
    return APosition;
  return RowAmong(FRows, APosition);
}

bool TSiteListModel::Shown(const QModelIndex& AIndex) const
{
  if (!AIndex.isValid())
    return false;
  const int At = Position(AIndex.row());
  // The list's own count is tested too, since it can differ from the FCount that Position goes by.
  return At >= 0 && At < FControl.Sites().Count();
}

QVariant TSiteListModel::data(const QModelIndex& AIndex, int ARole) const
{
  if (!Shown(AIndex))
    return QVariant();
  const TSiteList& Sites = FControl.Sites();
  const int At = Position(AIndex.row());
  switch (ARole) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return AddressText(Sites.Text(At));
  case Qt::DecorationRole: {
    const size_t State = static_cast<size_t>(Sites.State(At));
    return State < FIcons.size() ? FIcons[State] : QIcon();
  }
  // The icon's meaning, and why the last failed request of its search failed.
  case Qt::ToolTipRole:
  case Qt::AccessibleDescriptionRole:
    return QString::fromStdString(EntryTipText(Sites.State(At), Sites.Reason(At), Sites.Kept(At)));
  default:
    return QVariant();
  }
}

QVariant TSiteListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  if (ASection == 0 && AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
    return QStringLiteral("站点列表");
  // Rows have no header of their own: the view's row headers are read out empty.
  return QVariant();
}

bool TSiteListModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
  if (ARole != Qt::EditRole || !Shown(AIndex))
    return false;
  const int At = Position(AIndex.row());
  const QString Text = AValue.toString();
  const std::string& Address = FControl.Sites().Text(At);
  // An editor closed without a change keeps the entry's bytes, even those that are no UTF-8.
  if (Text == AddressText(Address))
    return true;
  // What the edit did not touch keeps its bytes too.
  FControl.EditSite(At, EditedText(Address, Text.toStdString()));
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
  ACount = std::min(ACount, FControl.Sites().Count());
  if (ACount <= FCount)
    return;
  if (FKind == TSiteKind::All) {
    beginInsertRows(QModelIndex(), FCount, ACount - 1);
    FCount = ACount;
    endInsertRows();
    return;
  }
  const TSiteList& Sites = FControl.Sites();
  std::vector<int> Added;
  for (int At = FCount; At < ACount; ++At)
    if (Sites.OfKind(At, FKind))
      Added.push_back(At);
  FCount = ACount;
  if (Added.empty())
    return;
  const int First = static_cast<int>(FRows.size());
  beginInsertRows(QModelIndex(), First, First + static_cast<int>(Added.size()) - 1);
  FRows.insert(FRows.end(), Added.begin(), Added.end());
  endInsertRows();
}

void TSiteListModel::Changed(int AFirst, int ALast)
{
  AFirst = std::max(AFirst, 0);
  // Entries beyond FCount are not in the view yet; Appended brings them in with their state at
  // that time.
  ALast = std::min(ALast, FCount - 1);
  if (AFirst > ALast)
    return;
  const QList<int> Roles = {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole};
  if (FKind == TSiteKind::All) {
    emit dataChanged(index(AFirst), index(ALast), Roles);
    return;
  }
  // The rows shown now show the change; whether they stay is the refile's business.
  const int First = static_cast<int>(std::lower_bound(FRows.begin(), FRows.end(), AFirst) - FRows.begin());
  // With FRows {2, 5, 9}, a change of 4 to 9 covers rows 1 to 2. A change of 6 to 8 gives First 2
  // and Last 1, so no row is repainted.
  const int Last = static_cast<int>(std::upper_bound(FRows.begin(), FRows.end(), ALast) - FRows.begin()) - 1;
  if (First <= Last)
    emit dataChanged(index(First), index(Last), Roles);
  if (ALast - AFirst >= ManyEntries)
    FRescan = true;
  else
    for (int At = AFirst; At <= ALast; ++At)
      FPending.push_back(At);
  // A timer that is running is not restarted; otherwise a steady stream of changes could put the
  // refile off without end.
  if (Rows() <= ImmediateRows)
    Refile();
  else if (!FRefileTimer.isActive())
    FRefileTimer.start();
}

void TSiteListModel::Refile()
{
  FRefileTimer.stop();
  if (FKind == TSiteKind::All || (FPending.empty() && !FRescan)) {
    FPending.clear();
    FRescan = false;
    return;
  }
  std::vector<int> Rows;
  if (FRescan) {
    Rows = CollectRows();
  } else {
    // The rows there are, less the pending entries no longer of the kind, plus those now of it.
    const TSiteList& Sites = FControl.Sites();
    const auto Joins = [&](int At) { return At < FCount && Sites.OfKind(At, FKind); };
    std::sort(FPending.begin(), FPending.end());
    FPending.erase(std::unique(FPending.begin(), FPending.end()), FPending.end());
    Rows.reserve(FRows.size() + FPending.size());
    auto Pending = FPending.begin();
    for (const int At : FRows) {
      for (; Pending != FPending.end() && *Pending < At; ++Pending)
        if (Joins(*Pending))
          Rows.push_back(*Pending);
      if (Pending != FPending.end() && *Pending == At) {
        ++Pending;
        if (!Sites.OfKind(At, FKind))
          continue;
      }
      Rows.push_back(At);
    }
    for (; Pending != FPending.end(); ++Pending)
      if (Joins(*Pending))
        Rows.push_back(*Pending);
  }
  FPending.clear();
  FRescan = false;
  if (Rows == FRows)
    return;
  // One change for all: the selection and the current entry follow their entries.
  emit layoutAboutToBeChanged();
  const QModelIndexList Before = persistentIndexList();
  QModelIndexList After;
  for (const QModelIndex& Index : Before) {
    const int Row = RowAmong(Rows, Position(Index.row()));
    After << (Row >= 0 ? createIndex(Row, 0) : QModelIndex());
  }
  FRows.swap(Rows);
  changePersistentIndexList(Before, After);
  emit layoutChanged();
}

void TSiteListModel::Cleared()
{
  beginResetModel();
  FCount = 0;
  FRows.clear();
  // Pending positions would point at other entries once the list is filled again.
  FPending.clear();
  FRescan = false;
  FRefileTimer.stop();
  endResetModel();
}

void TSiteListModel::SetKind(TSiteKind AKind)
{
  if (AKind == FKind)
    return;
  beginResetModel();
  FKind = AKind;
  // CollectRows goes by FKind, which must therefore be set first. It reads the current states, so
  // changes still pending are covered and can be dropped.
  FRows = CollectRows();
  FPending.clear();
  FRescan = false;
  FRefileTimer.stop();
  endResetModel();
}

std::vector<int> TSiteListModel::CollectRows() const
{
  std::vector<int> Rows;
  if (FKind == TSiteKind::All)
    return Rows;
  const TSiteList& Sites = FControl.Sites();
  const int Count = std::min(FCount, Sites.Count());
  Rows.reserve(static_cast<size_t>(Sites.KindCount(FKind)));
  for (int At = 0; At < Count; ++At)
    if (Sites.OfKind(At, FKind))
      Rows.push_back(At);
  return Rows;
}
