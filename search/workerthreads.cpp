#include "search/workerthreads.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "settings/funsorq.h"

namespace {

struct TBody {
  std::function<void(THttpContext&)> Run;
  std::function<void()> Then;
};

class TWorkerThreads {
public:
  void Run(TBody ABody)
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FBodies.push_back(std::move(ABody));
    // Each free thread takes one body; a new thread takes one as soon as it runs.
    if (FBodies.size() > FFree && FThreads.size() < static_cast<size_t>(SlotCount))
      FThreads.emplace_back([this] { Serve(); });
    else
      FWake.notify_one();
  }

  void End()
  {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FEnding = true;
    }
    FWake.notify_all();
    // Only the main thread changes the list of threads.
    for (std::thread& Thread : FThreads)
      Thread.join();
    std::lock_guard<std::mutex> Guard(FLock);
    FThreads.clear();
    FEnding = false;
  }

  int Count() const { return static_cast<int>(FThreads.size()); }

private:
  void Serve()
  {
    pthread_setname_np(pthread_self(), "tgetweb");
    THttpContext Context;
    std::unique_lock<std::mutex> Lock(FLock);
    ++FFree;
    for (;;) {
      FWake.wait(Lock, [this] { return !FBodies.empty() || FEnding; });
      if (FBodies.empty()) {
        --FFree;
        return;
      }
      TBody Body = std::move(FBodies.front());
      FBodies.pop_front();
      --FFree;
      Lock.unlock();
      Body.Run(Context);
      Lock.lock();
      ++FFree;
      Lock.unlock();
      Body.Then();
      Body = {};
      Lock.lock();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TBody> FBodies;  // waiting for a thread
  size_t FFree = 0;           // threads that take the next body
  bool FEnding = false;
  std::vector<std::thread> FThreads;
};

// Never destroyed: threads still running at the process's end (a worker that waits for a main
// thread that no longer serves it) end with the process, as their mutex and queue stay.
TWorkerThreads& Threads()
{
  static TWorkerThreads* const Instance = new TWorkerThreads;
  return *Instance;
}

} // namespace

void RunOnWorkerThread(std::function<void(THttpContext& AContext)> ABody, std::function<void()> AThen)
{
  Threads().Run({std::move(ABody), std::move(AThen)});
}

void EndWorkerThreads()
{
  Threads().End();
}

int WorkerThreadCount()
{
  return Threads().Count();
}
