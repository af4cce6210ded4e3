#include "window/readline.h"

#include <algorithm>

#include <QAccessible>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QAccessibleWidget>
#include <QTimer>

namespace {

// A read-only text: no selection, no cursor; the characters stand where the label draws them.
class TReadLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TReadLineAccessible(TReadLine* ALine) : QAccessibleWidget(ALine, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType AType) override
  {
    if (AType == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(AType);
  }

  void selection(int, int* AStart, int* AEnd) const override { *AStart = *AEnd = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}

  QString text(QAccessible::Text AKind) const override { return QAccessibleWidget::text(AKind); }
  QString text(int AStart, int AEnd) const override
  {
    const QString All = Line()->text();
    AStart = qBound(0, AStart, static_cast<int>(All.size()));
    AEnd = AEnd < 0 ? static_cast<int>(All.size()) : qBound(AStart, AEnd, static_cast<int>(All.size()));
    return All.mid(AStart, AEnd - AStart);
  }
  int characterCount() const override { return static_cast<int>(Line()->text().size()); }
  QRect characterRect(int AOffset) const override
  {
    const QString All = Line()->text();
    if (AOffset < 0 || AOffset >= All.size())
      return QRect();
    const QFontMetrics Metrics = Line()->fontMetrics();
    const QRect Inside = Line()->contentsRect();
    const int Left = Inside.left() + Line()->indent() + Metrics.horizontalAdvance(All.left(AOffset));
    const QRect Local(Left, Inside.top() + (Inside.height() - Metrics.height()) / 2,
                      Metrics.horizontalAdvance(All.mid(AOffset, 1)), Metrics.height());
    return QRect(Line()->mapToGlobal(Local.topLeft()), Local.size());
  }
  int offsetAtPoint(const QPoint& APoint) const override
  {
    for (int I = 0; I < characterCount(); ++I)
      if (characterRect(I).contains(APoint))
        return I;
    return -1;
  }
  QString attributes(int, int* AStart, int* AEnd) const override
  {
    *AStart = 0;
    *AEnd = characterCount();
    return QString();
  }

private:
  TReadLine* Line() const { return static_cast<TReadLine*>(widget()); }
};

QAccessibleInterface* ReadLineAccessible(const QString& AClassName, QObject* AObject)
{
  if (AClassName == QLatin1String(TReadLine::staticMetaObject.className()))
    return new TReadLineAccessible(static_cast<TReadLine*>(AObject));
  return nullptr;
}

} // namespace

TReadLine::TReadLine(const QString& AName, std::chrono::milliseconds AInterval, QWidget* AParent)
  : QLabel(AParent), FName(AName), FQuiet(new QTimer(this))
{
  static const bool Installed = [] {
    QAccessible::installFactory(&ReadLineAccessible);
    return true;
  }();
  (void)Installed;
  setTextFormat(Qt::PlainText);
  // A label with a name of its own tells no change of its text: the line tells them itself.
  setAccessibleName(FName);
  FQuiet->setSingleShot(true);
  FQuiet->setInterval(AInterval);
  connect(FQuiet, &QTimer::timeout, this, [this] {
    if (FPending)
      Tell();
  });
}

void TReadLine::SetText(const QString& AText, bool AAtOnce)
{
  if (AText == text())
    return;
  setText(AText);
  if (AAtOnce || !FQuiet->isActive())
    Tell();
  else
    FPending = true;
}

void TReadLine::Tell()
{
  FPending = false;
  FQuiet->start();
  const QString Old = FTold;
  FTold = text();
  if (FName.isEmpty()) {
    setAccessibleName(FTold);
    // Qt tells no change of an accessible name it is given.
    QAccessibleEvent Renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&Renamed);
  }
  QAccessibleTextUpdateEvent Changed(this, 0, Old, FTold);
  QAccessible::updateAccessibility(&Changed);
  emit Told(FTold);
}

QRect TReadLine::TextRoom() const
{
  QRect Room = contentsRect();
  Room.setLeft(Room.left() + std::max(indent(), 0));
  return Room;
}

QString TReadLine::ShownText() const
{
  return fontMetrics().elidedText(text(), Qt::ElideRight, TextRoom().width());
}

void TReadLine::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  drawFrame(&Painter);
  style()->drawItemText(&Painter, TextRoom(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

bool TReadLine::event(QEvent* AEvent)
{
  if (AEvent->type() != QEvent::ToolTip)
    return QLabel::event(AEvent);
  if (ShownText() != text())
    QToolTip::showText(static_cast<QHelpEvent*>(AEvent)->globalPos(), text(), this);
  else
    QToolTip::hideText();
  return true;
}
