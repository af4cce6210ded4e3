/*
 * Converts UTF-8 text to QString for widgets, with addresses going through DisplayText first, and
 * aborts when a display step runs outside the application object's thread.
 */
#include "window/boundary.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/textcode.h"

QString WidgetText(const std::string& AText)
{
  return QString::fromStdString(AText);
}

QString AddressText(const std::string& AAddress)
{
  return QString::fromStdString(DisplayText(AAddress));
}

void CheckMainThread()
{
  if (QThread::currentThread() != QCoreApplication::instance()->thread())
    qFatal("Velmora: a display step ran outside the main thread");
}
