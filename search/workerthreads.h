#pragma once

// The threads that run the site workers: as many as the workers running at once need, at most
// SlotCount, made as they are first needed and kept from then on, so a run of thousands of
// sites makes ten threads, not one per site. Each thread makes what an HTTP client costs to make
// (THttpContext) once and lends it to the workers it runs, one after another. Main thread only.

#include <functional>

#include "platform/httpclient.h"

// Runs ABody on a kept thread that is free, or on a new one while fewer than SlotCount are
// kept; otherwise ABody waits for the first thread to be free. AThen runs on the same thread
// after ABody, once the thread counts as free again: what it starts (the worker's end
// notification, whose handler starts the slot's next worker) finds the thread free.
void RunOnWorkerThread(std::function<void(THttpContext& AContext)> ABody, std::function<void()> AThen);

// Ends the kept threads, after the bodies they run or wait to run: for the end of the program,
// once no worker runs (one that waits for a hand-off to the main thread would never end). A
// later RunOnWorkerThread makes threads again.
void EndWorkerThreads();

// The threads kept now.
int WorkerThreadCount();
