#include "platform/desktopnotice.h"

// The notice as a notification service on a session bus of the test's own receives it from
// another process; with no service, or no bus at all, the sender says nothing and ends.

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <sys/prctl.h>

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "tests/childprocess.h"
#include "tests/harness.h"
#include "tests/tempdir.h"

namespace {

// The freedesktop notification service's one call that matters here, recorded.
class TFakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
  // The fields stand in the order of Notify's parameters, because the aggregate in push_back fills
  // them by position.
  struct TCall {
    QString AppName;
    uint ReplacesId;
    QString Icon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout;
  };
  std::vector<TCall> Calls;

public slots:
  // Qt derives the D-Bus signature from these parameter types, so changing one makes the sender's
  // call miss this slot. The id returned is the number of calls recorded so far, 1 for the first,
  // so it is never 0.
  uint Notify(const QString& AAppName, uint AReplacesId, const QString& AIcon, const QString& ASummary,
              const QString& ABody, const QStringList& AActions, const QVariantMap& AHints, int ATimeout)
  {
    Calls.push_back({AAppName, AReplacesId, AIcon, ASummary, ABody, AActions, AHints, ATimeout});
    return static_cast<uint>(Calls.size());
  }
};

// A session bus daemon of the test's own, listening in ADir; it starts no service by itself.
class TPrivateBus {
public:
  explicit TPrivateBus(const std::string& ADir)
  {
    ReplaceFile(ADir + "bus.conf",
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:dir=" + ADir + "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");
    // The daemon ends with the test's process, also when that is killed or aborts.
    FDaemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FDaemon.start(QStringLiteral("dbus-daemon"),
                  {QString::fromStdString("--config-file=" + ADir + "bus.conf"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (FDaemon.waitForStarted() && FDaemon.waitForReadyRead(30000))
      Address = FDaemon.readLine().trimmed().toStdString();
  }
  ~TPrivateBus()
  {
    if (FDaemon.state() != QProcess::NotRunning && SignalChild(FDaemon, SIGTERM))
      FDaemon.waitForFinished();
  }

  std::string Address;  // "" when the daemon did not start

private:
  QProcess FDaemon;
};

TEST(DesktopNotice, ReachesTheServiceAndIsSilentWithoutOne)
{
  TTempDir Tmp;
  TPrivateBus Bus(Tmp.Dir());
  ASSERT_FALSE(Bus.Address.empty()) << "dbus-daemon did not start";
  // A named connection of its own, apart from the desktop's session bus, so the test can own the
  // notification name without meeting a real service.
  QDBusConnection Connection = QDBusConnection::connectToBus(QString::fromStdString(Bus.Address),
                                                             QStringLiteral("notices"));
  ASSERT_TRUE(Connection.isConnected());
  TFakeNotifications Fake;
  ASSERT_TRUE(Connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &Fake,
                                        QDBusConnection::ExportAllSlots));

  struct {
    const char* Label;
    std::optional<std::string> Address;  // the sender's session bus; nullopt: none named
    bool Service;
  } const Cases[] = {
    {"service", Bus.Address, true},
    {"no service", Bus.Address, false},
    {"no bus there", "unix:path=" + Tmp.File("nowhere"), false},
    {"no bus named", std::nullopt, false},
  };
  for (const auto& Case : Cases) {
    Fake.Calls.clear();
    // The object stays exported in every case; owning the well-known name is what makes it
    // reachable for a sender that addresses the service by name.
    if (Case.Service) {
      ASSERT_TRUE(Connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    QProcess Sender;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Removed first so that the case with nullopt doesn't inherit the address of the bus the test
    // itself was started under.
    Env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (Case.Address)
      Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(*Case.Address));
    // Without an address the bus library looks for the user's bus here and, with a display,
    // would start one.
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(Tmp.Dir()));
    Env.remove(QStringLiteral("DISPLAY"));
    Sender.setProcessEnvironment(Env);
    Sender.start(QStringLiteral(VELMORA_SENDNOTICE),
                 {QStringLiteral("查找Email完毕"), QStringLiteral("主页找到Email共:1\n已经查找网站:2")});
    ASSERT_TRUE(Sender.waitForStarted()) << Case.Label;
    if (Case.Service) {
      EXPECT_TRUE(WaitUntil([&] { return !Fake.Calls.empty(); })) << Case.Label;
    }
    // Gives the sender end of file on its standard input. In the service case this comes only
    // after the wait for the call, so the sender's input is still open while the notice is
    // delivered.
    Sender.closeWriteChannel();
    ASSERT_TRUE(Sender.waitForFinished(30000)) << Case.Label;
    EXPECT_EQ(Sender.exitStatus(), QProcess::NormalExit) << Case.Label;
    EXPECT_EQ(Sender.exitCode(), 0) << Case.Label;
    EXPECT_EQ(Sender.readAllStandardError().toStdString(), "") << Case.Label;
    if (!Case.Service) {
      EXPECT_TRUE(Fake.Calls.empty()) << Case.Label;
      continue;
    }
    // Must be an ASSERT: the reference to Calls[0] below would be invalid if nothing had arrived.
    // It also catches a notice sent twice.
    ASSERT_EQ(Fake.Calls.size(), 1u) << Case.Label;
    const TFakeNotifications::TCall& Call = Fake.Calls[0];
    EXPECT_EQ(Call.AppName, QStringLiteral("Velmora"));
    EXPECT_EQ(Call.ReplacesId, 0u);
    EXPECT_EQ(Call.Icon, QStringLiteral("io.velmora.Velmora"));
    EXPECT_EQ(Call.Summary, QStringLiteral("查找Email完毕"));
    EXPECT_EQ(Call.Body, QStringLiteral("主页找到Email共:1\n已经查找网站:2"));
    EXPECT_TRUE(Call.Actions.isEmpty());
    EXPECT_EQ(Call.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("io.velmora.Velmora"));
    // By the notification protocol, -1 leaves the display time to the service.
    EXPECT_EQ(Call.Timeout, -1);
    ASSERT_TRUE(Connection.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
  }
  // Qt keeps a named connection until it is dropped by name; letting the Connection object go out
  // of scope doesn't close it.
  QDBusConnection::disconnectFromBus(QStringLiteral("notices"));
}

} // namespace

#include "test_desktopnotice.moc"
