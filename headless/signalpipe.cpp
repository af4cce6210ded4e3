/*
 * Carries a signal out of handler context into the Qt event loop through the shared GSignalPipe,
 * which the constructor opens before it installs the handlers and the destructor closes only after
 * it has removed them.
 */
#include "headless/signalpipe.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

int GSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
  // write may change errno, and the interrupted code may be about to test its own value.
  const int SavedErrno = errno;
  char Byte = 1;
  [[maybe_unused]] ssize_t Ignored = ::write(GSignalPipe[1], &Byte, 1);
  errno = SavedErrno;
}

void SetHandler(void (*AHandler)(int))
{
  struct sigaction Action {};
  Action.sa_handler = AHandler;
  Action.sa_flags = SA_RESTART;
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGINT, &Action, nullptr);
  ::sigaction(SIGTERM, &Action, nullptr);
}

} // namespace

TSignalPipe::TSignalPipe(std::function<void()> AOnSignal) : FOnSignal(std::move(AOnSignal))
{
  // O_NONBLOCK lets the read loop below end once the pipe is empty, and keeps the handler from
  // blocking on a full one.
  if (::pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  FNotifier = std::make_unique<QSocketNotifier>(GSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] {
    char Buffer[16];
    for (ssize_t Got; (Got = ::read(GSignalPipe[0], Buffer, sizeof(Buffer))) > 0;)
      for (ssize_t I = 0; I < Got && FOnSignal; ++I)
        FOnSignal();
  });
  SetHandler(OnSignal);
}

TSignalPipe::~TSignalPipe()
{
  SetHandler(SIG_DFL);
  // The notifier must go while the descriptor it watches is still open.
  FNotifier.reset();
  ::close(GSignalPipe[0]);
  ::close(GSignalPipe[1]);
  GSignalPipe[0] = GSignalPipe[1] = -1;
}
