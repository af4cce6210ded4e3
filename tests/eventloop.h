/*
 * Polls a condition between short turns of Qt's event loop, so queued events still arrive during
 * the wait.
 */
#pragma once

// Runs the main thread's event loop until a condition holds or a time limit passes.

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

inline bool SpinUntil(const std::function<bool()>& ADone,
                      std::chrono::milliseconds ALimit = std::chrono::seconds(30))
{
  auto Deadline = std::chrono::steady_clock::now() + ALimit;
  while (!ADone()) {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves deferred deletions pending, so objects given to deleteLater are freed
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

// A QCoreApplication must exist, since instance() is null without one.
inline bool OnMainThread()
{
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}
