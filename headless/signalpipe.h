#pragma once

// SIGINT and SIGTERM turned into a call on the main thread, once per signal: the handler only
// writes a byte to a pipe, and a socket notifier reads it in the event loop. The handler is
// installed with SA_RESTART, so a signal never cuts a write short (a write to a full pipe goes
// on waiting for its reader). One at a time per process; the handlers are put back to the
// default when it goes. Main thread.

#include <functional>
#include <memory>

#include <QSocketNotifier>

class TSignalPipe {
public:
  // Throws std::system_error when the pipe cannot be made.
  explicit TSignalPipe(std::function<void()> AOnSignal);
  ~TSignalPipe();
  TSignalPipe(const TSignalPipe&) = delete;
  TSignalPipe& operator=(const TSignalPipe&) = delete;

private:
  std::function<void()> FOnSignal;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
