// Sends one desktop notice as the window does, then runs its event loop until its stdin ends,
// and once more until whatever the bus answered has been read: sendnotice SUMMARY BODY

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>

#include "platform/desktopnotice.h"

int main(int argc, char** argv)
{
  QCoreApplication App(argc, argv);
  if (argc != 3)
    return 2;
  ShowDesktopNotice({"Velmora", "io.velmora.Velmora", "io.velmora.Velmora", argv[1], argv[2]});
  QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&Input, &QSocketNotifier::activated, &App, [&] {
    char Buffer[64];
    if (::read(STDIN_FILENO, Buffer, sizeof Buffer) > 0)
      return;
    Input.setEnabled(false);
    // The bus answers in order: the answer to this comes after any to the notice.
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Bus.isConnected())
      Bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::processEvents();
    App.quit();
  });
  return App.exec();
}
