#include "window/pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "control/sitelist.h"

namespace {

const char* StateIconName(int AIndex)
{
  switch (AIndex) {
  case SelectedIcon: return "folder_open";
  case ssNew: return "computer";
  case ssHomeFound: return "tick_red";
  case ssFailed: return "no_entry";
  case ssOtherFound: return "tick_grey";
  case ssNotFound: return "moon";
  case ssDoneEarlier: return "bulb";
  case ssRunning: return "frame";
  default: return nullptr;
  }
}

QPixmap Render(const QString& AName, QSize ASize, qreal AScale)
{
  QPixmap Result(ASize * AScale);
  Result.fill(Qt::transparent);
  QSvgRenderer Renderer(QStringLiteral(":/pictures/%1.svg").arg(AName));
  QPainter Painter(&Result);
  Renderer.render(&Painter);
  Painter.end();
  Result.setDevicePixelRatio(AScale);
  return Result;
}

} // namespace

QPixmap Picture(const QString& AName, QSize ASize)
{
  const qreal Scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  return Render(AName, ASize, Scale);
}

QIcon StateIcon(int AIndex)
{
  const char* Name = StateIconName(AIndex);
  if (!Name)
    return QIcon();
  QIcon Icon;
  // Two scales, so that a high-density screen gets sharp icons too.
  for (qreal Scale : {1.0, 2.0}) {
    Icon.addPixmap(Render(QString::fromLatin1(Name), QSize(16, 16), Scale), QIcon::Normal);
    Icon.addPixmap(Render(QStringLiteral("folder_open"), QSize(16, 16), Scale), QIcon::Selected);
  }
  return Icon;
}
