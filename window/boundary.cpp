#include "window/boundary.h"

#include <QCoreApplication>
#include <QThread>

QString WidgetText(const std::string& AText)
{
  return QString::fromStdString(AText);
}

void CheckMainThread()
{
  if (QThread::currentThread() != QCoreApplication::instance()->thread())
    qFatal("Velmora: a display step ran outside the main thread");
}
