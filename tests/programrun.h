#pragma once

// The program itself, started as a script would start it (VELMORA_BINARY names it).

#include <functional>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/childprocess.h"

struct TProgramRun {
  int ExitCode = -1;     // -1 when it did not exit normally
  bool Crashed = false;  // ended by a signal
  std::string Out;
  std::string Err;
};

// Runs the program with AArgs in ADir, in a process group of its own; AWhileRunning, when
// given, runs once it has started (signal it with SignalChild).
inline TProgramRun RunProgram(const QStringList& AArgs, const std::string& ADir,
                              const std::function<void(QProcess&)>& AWhileRunning = {})
{
  QProcess Process;
  Process.setWorkingDirectory(QString::fromStdString(ADir));
  StartInOwnGroup(Process);
  Process.start(QStringLiteral(VELMORA_BINARY), AArgs);
  EXPECT_TRUE(Process.waitForStarted());
  if (AWhileRunning)
    AWhileRunning(Process);
  // waitForFinished() is false for a process that has ended already.
  EXPECT_TRUE(Process.state() == QProcess::NotRunning || Process.waitForFinished(120000));
  TProgramRun Run;
  Run.Crashed = Process.exitStatus() != QProcess::NormalExit;
  Run.ExitCode = Run.Crashed ? -1 : Process.exitCode();
  Run.Out = Process.readAllStandardOutput().toStdString();
  Run.Err = Process.readAllStandardError().toStdString();
  return Run;
}

// The lines of AText, each without its line feed; AText must end in one.
inline std::vector<std::string> SplitLines(const std::string& AText)
{
  std::vector<std::string> Result;
  size_t Begin = 0;
  for (size_t End; (End = AText.find('\n', Begin)) != std::string::npos; Begin = End + 1)
    Result.push_back(AText.substr(Begin, End - Begin));
  EXPECT_EQ(Begin, AText.size()) << "output does not end in a line feed";
  return Result;
}
