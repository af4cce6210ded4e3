#include "window/statusbar.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QSizeGrip>

namespace {

// A reader's "read the status bar" looks for the status bar role; a plain widget has none.
QAccessibleInterface* StatusBarAccessible(const QString& AClassName, QObject* AObject)
{
  if (AClassName == QLatin1String(TStatusBar::staticMetaObject.className()) && AObject->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(AObject), QAccessible::StatusBar);
  return nullptr;
}

} // namespace

TStatusBar::TStatusBar(const std::vector<int>& AWidths, bool ASizeGrip, QWidget* AParent)
  : QWidget(AParent)
{
  static const bool Installed = [] {
    QAccessible::installFactory(&StatusBarAccessible);
    return true;
  }();
  (void)Installed;
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 2, 0, 0);
  Layout->setSpacing(2);
  bool Stretched = false;
  for (int Width : AWidths) {
    auto* Panel = new QLabel(this);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel->setTextFormat(Qt::PlainText);
    Panel->setIndent(2);
    if (Width >= 0) {
      Panel->setFixedWidth(Width);
      Layout->addWidget(Panel);
    } else {
      // A long text is cut off rather than widening the window.
      Panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      Layout->addWidget(Panel, 1);
      Stretched = true;
    }
    FPanels.push_back(Panel);
  }
  if (!Stretched)
    Layout->addStretch(1);
  if (ASizeGrip)
    Layout->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
  FitHeight();
}

void TStatusBar::FitHeight()
{
  // The top margin, the sunken frame and the text's line.
  setFixedHeight(std::max(2 + FPanels.front()->sizeHint().height(), fontMetrics().height() + 6));
}

void TStatusBar::changeEvent(QEvent* AEvent)
{
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::FontChange && !FPanels.empty())
    FitHeight();
}
