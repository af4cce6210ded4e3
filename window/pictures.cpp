/*
 * Draws SVG resources into pixmaps. Picture and StateIcon share Render, which works in physical
 * pixels and then marks the pixmap with its scale.
 */
#include "window/pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "control/sitestate.h"

namespace {

QPixmap Render(const QString& AName, QSize ASize, qreal AScale)
{
  // At scale 2.0 a 16 x 16 icon gets 32 x 32 pixels; the ratio set at the end makes it count as 16
  // x 16 again.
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
  // Without an application object the scale is 1.
  const qreal Scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  return Render(AName, ASize, Scale);
}

QIcon StateIcon(int AIndex)
{
  const char* Name = AIndex == SelectedIcon ? SelectedIconName : SiteStateRow(AIndex).Icon;
  if (!Name)
    return QIcon();
  QIcon Icon;
  // Two scales, so that a high-density screen gets sharp icons too.
  for (qreal Scale : {1.0, 2.0}) {
    Icon.addPixmap(Render(QString::fromLatin1(Name), QSize(16, 16), Scale), QIcon::Normal);
    Icon.addPixmap(Render(QString::fromLatin1(SelectedIconName), QSize(16, 16), Scale), QIcon::Selected);
  }
  return Icon;
}
