#pragma once

// Signals that reach a child of the test's own and nothing else. kill() with a process id of 0
// signals the caller's whole process group (the test runner included), and -1 every process
// the caller may signal: a child that has already ended, or was never started, must fail its
// test, not end the run.

#include <csignal>
#include <string>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>

#include <gtest/gtest.h>

// True when APid is a child of this process that has not been reaped (it may have ended and
// wait as a zombie, which a signal cannot harm). __WALL: Qt starts its children by clone(),
// which waitid() sees only with it.
inline bool IsLiveChild(pid_t APid)
{
  if (APid <= 0)
    return false;
  siginfo_t Info{};
  return ::waitid(P_PID, static_cast<id_t>(APid), &Info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0;
}

// Sends ASignal to the child APid; when APid is no live child of ours, sends nothing and fails
// the test. True when the signal went.
inline bool SignalChild(pid_t APid, int ASignal)
{
  if (!IsLiveChild(APid)) {
    ADD_FAILURE() << "no live child " << APid << " to send signal " << ASignal << " to";
    return false;
  }
  if (::kill(APid, ASignal) != 0) {
    ADD_FAILURE() << "signal " << ASignal << " to child " << APid << " failed";
    return false;
  }
  return true;
}

// The same for a child that AProcess started; once QProcess has seen it end, its process id
// is 0.
inline bool SignalChild(const QProcess& AProcess, int ASignal)
{
  if (AProcess.state() != QProcess::Running) {
    ADD_FAILURE() << "the child has ended (or never started) before signal " << ASignal;
    return false;
  }
  return SignalChild(static_cast<pid_t>(AProcess.processId()), ASignal);
}

// For a child that forked: a process group of its own, so that nothing it sends to its group
// reaches the test, and an end with the test's thread, so that a test that dies leaves no
// program running. Only async-signal-safe calls: it runs between fork and exec.
inline void OwnGroupInChild()
{
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The same for the next child AProcess starts.
inline void StartInOwnGroup(QProcess& AProcess)
{
  AProcess.setChildProcessModifier(OwnGroupInChild);
}
