#include "platform/desktopnotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

void ShowDesktopNotice(const TDesktopNotice& ANotice)
{
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected())
    return;
  QDBusMessage Call = QDBusMessage::createMethodCall(
    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap Hints;
  if (!ANotice.DesktopEntry.empty())
    Hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(ANotice.DesktopEntry));
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  Call << QString::fromStdString(ANotice.AppName) << 0u << QString::fromStdString(ANotice.Icon)
       << QString::fromStdString(ANotice.Summary) << QString::fromStdString(ANotice.Body) << QStringList()
       << Hints << -1;
  // Nobody waits for the notice's id, nor for the error of a bus without the service.
  Bus.send(Call);
}
