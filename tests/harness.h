#pragma once

// What the suites of the core and the window share: waiting in the main thread's event loop, a
// guard over the shared globals and the worker timings, and list files. A home directory of the
// test's own is in tests/envoverride.h.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "platform/fileio.h"
#include "search/thgetweb.h"
#include "settings/funsorq.h"
#include "tests/settingsguard.h"

inline bool OnMainThread()
{
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the main thread's event loop until ADone holds or ALimit has passed; workers that ended
// meanwhile are deleted. The loop sleeps in the event loop itself, so a worker's hand-off is
// served at once.
inline bool WaitUntil(const std::function<bool()>& ADone,
                      std::chrono::milliseconds ALimit = std::chrono::seconds(30))
{
  const auto Deadline = std::chrono::steady_clock::now() + ALimit;
  if (!ADone()) {
    QEventLoop Loop;
    QTimer Poll;
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
      if (ADone() || std::chrono::steady_clock::now() > Deadline)
        Loop.quit();
    });
    Poll.start();
    Loop.exec();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ADone();
}

// Worker timings short enough for a suite: the retry pause of 5 s becomes 20 ms.
inline TWorkerTimings FastTimings(const THttpLimits& ALimits = {})
{
  return {std::chrono::milliseconds(20), ALimits};
}

// The shared globals as TSettingsGuard leaves them, and the worker timings the suite asks for;
// what was there before comes back when the guard goes.
class TGlobalsGuard : public TSettingsGuard {
public:
  explicit TGlobalsGuard(const std::string& ADir = "", const TWorkerTimings& ATimings = FastTimings())
    : TSettingsGuard(ADir), FTimings(tgetweb::Timings())
  {
    tgetweb::SetTimingsForTests(ATimings);
  }
  ~TGlobalsGuard() { tgetweb::SetTimingsForTests(FTimings); }

private:
  TWorkerTimings FTimings;
};

// An HTML file AFileName (its folders created) linking to each of ASites; gives AFileName.
inline std::string WriteListFile(const std::string& AFileName, const std::vector<std::string>& ASites)
{
  std::string Html;
  for (const std::string& Site : ASites)
    Html += "<a href=\"" + Site + "\">site</a>\n";
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  SaveTextFile(Html, AFileName);
  return AFileName;
}
