#include "window/sitelistview.h"

#include <algorithm>

#include <QAccessible>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>

namespace {

// A drop imports, and an import empties the list first: only files on this machine are taken,
// and not a folder among them.
bool OnlyLocalFiles(const QMimeData* AData)
{
  const QList<QUrl> Urls = AData->urls();
  return !Urls.isEmpty() && std::all_of(Urls.begin(), Urls.end(), [](const QUrl& AUrl) {
    return AUrl.isLocalFile() && !QFileInfo(AUrl.toLocalFile()).isDir();
  });
}

} // namespace

TSiteListView::TSiteListView(QWidget* AParent) : QTableView(AParent)
{
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  setShowGrid(false);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  FitRowHeight();
  connect(this, &QAbstractItemView::iconSizeChanged, this, &TSiteListView::FitRowHeight);
}

void TSiteListView::changeEvent(QEvent* AEvent)
{
  QTableView::changeEvent(AEvent);
  if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange)
    FitRowHeight();
}

void TSiteListView::setModel(QAbstractItemModel* AModel)
{
  QTableView::setModel(AModel);
  if (!AModel)
    return;
  for (auto Signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(AModel, Signal, this, &TSiteListView::EmptyChanged);
  connect(AModel, &QAbstractItemModel::modelReset, this, &TSiteListView::EmptyChanged);
  connect(AModel, &QAbstractItemModel::layoutChanged, this, &TSiteListView::EmptyChanged);
}

void TSiteListView::SetEmptyHint(const QString& AText)
{
  FEmptyHint = AText;
  EmptyChanged();
}

QString TSiteListView::EmptyText() const
{
  return model() && model()->rowCount() == 0 ? FEmptyHint : QString();
}

void TSiteListView::EmptyChanged()
{
  const QString Text = EmptyText();
  if (accessibleDescription() != Text)
    setAccessibleDescription(Text);
  viewport()->update();
}

void TSiteListView::paintEvent(QPaintEvent* AEvent)
{
  QTableView::paintEvent(AEvent);
  const QString Text = EmptyText();
  if (Text.isEmpty())
    return;
  QPainter Painter(viewport());
  Painter.setPen(palette().color(QPalette::PlaceholderText));
  const QRect Room = viewport()->rect().adjusted(4, 8, -4, 0);
  Painter.drawText(Room, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   fontMetrics().elidedText(Text, Qt::ElideRight, Room.width()));
}

void TSiteListView::scrollTo(const QModelIndex& AIndex, ScrollHint AHint)
{
  executeDelayedItemsLayout();
  QTableView::scrollTo(AIndex, AHint);
}

QModelIndex TSiteListView::moveCursor(CursorAction ACursorAction, Qt::KeyboardModifiers AModifiers)
{
  // What the key selects is read from the key's own modifiers, not from these.
  if (ACursorAction == MoveHome || ACursorAction == MoveEnd)
    AModifiers |= Qt::ControlModifier;
  return QTableView::moveCursor(ACursorAction, AModifiers);
}

void TSiteListView::FitRowHeight()
{
  QStyleOptionViewItem Option;
  initViewItemOption(&Option);
  Option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  // Addresses are Latin or Chinese: the line holds both.
  Option.text = QStringLiteral("x中");
  Option.decorationSize = iconSize();
  const int Height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &Option, QSize(), this).height();
  // Set once for all: rows keep the default size, so a change of the rows moves no row's own.
  verticalHeader()->setDefaultSectionSize(Height);
}

void TSiteListView::dataChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight,
                                const QList<int>& ARoles)
{
  AnnounceFocusedEntry(ATopLeft.row(), ABottomRight.row());
  constexpr int ManyRows = 64;
  if (ATopLeft.parent().isValid() || ABottomRight.row() - ATopLeft.row() < ManyRows) {
    QTableView::dataChanged(ATopLeft, ABottomRight, ARoles);
    return;
  }
  // The view looks at every row of the range to find what to repaint (a million for the resume
  // step of a large list); only the rows on screen can need it, and rows off screen are drawn
  // afresh when they come into view.
  const int FirstShown = indexAt(QPoint(0, 0)).row();
  const QModelIndex LastShown = indexAt(QPoint(0, viewport()->height() - 1));
  const int First = std::max(ATopLeft.row(), std::max(FirstShown, 0));
  const int Last = std::min(ABottomRight.row(), LastShown.isValid() ? LastShown.row() : model()->rowCount() - 1);
  if (First <= Last)
    QAbstractItemView::dataChanged(model()->index(First, 0), model()->index(Last, 0), ARoles);
}

void TSiteListView::AnnounceFocusedEntry(int AFirst, int ALast)
{
  if (!(FReader || QAccessible::isActive()) || !hasFocus())
    return;
  const int Row = currentIndex().row();
  if (Row < AFirst || Row > ALast)
    return;
  QAccessibleInterface* List = QAccessible::queryAccessibleInterface(this);
  QAccessibleTableInterface* Table = List ? List->tableInterface() : nullptr;
  QAccessibleInterface* Entry = Table ? Table->cellAt(Row, 0) : nullptr;
  if (!Entry)
    return;
  QAccessibleEvent Changed(Entry, QAccessible::DescriptionChanged);
  if (FReader)
    FReader(&Changed);
  else
    QAccessible::updateAccessibility(&Changed);
}

void TSiteListView::dragEnterEvent(QDragEnterEvent* AEvent)
{
  if (OnlyLocalFiles(AEvent->mimeData()))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TSiteListView::dragMoveEvent(QDragMoveEvent* AEvent)
{
  if (OnlyLocalFiles(AEvent->mimeData()))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TSiteListView::dropEvent(QDropEvent* AEvent)
{
  if (!OnlyLocalFiles(AEvent->mimeData())) {
    AEvent->ignore();
    return;
  }
  std::vector<std::string> Files;
  for (const QUrl& Url : AEvent->mimeData()->urls())
    Files.push_back(Url.toLocalFile().toStdString());
  AEvent->acceptProposedAction();
  emit FilesDropped(Files);
}
