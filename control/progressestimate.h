#pragma once

// The time a run's remaining sites will take, from the rate of its recent verdicts. The clock is
// given, so that the estimate can be followed on a clock of one's own. Main thread only.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class TProgressEstimate {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // Verdicts of a run before there is an estimate: the first few come in a burst or after a
  // long wait, and say little about the rate.
  static constexpr int MinVerdicts = 5;
  // The rate is taken over this many of the latest verdicts, so that it follows a run whose
  // sites get slower or faster.
  static constexpr int RecentVerdicts = 100;

  explicit TProgressEstimate(TClock AClock = &std::chrono::steady_clock::now);

  // A run began: the rate starts afresh.
  void Started();
  void Verdict();
  // Stop was chosen or the run ended: no estimate until the next start.
  void Stopped();

  // The time ARemaining sites take at the recent rate, rounded up to a second; nothing before
  // MinVerdicts verdicts of this run, outside a run, or with nothing left. The time since the
  // latest verdict counts, so that the estimate grows while no verdict comes.
  std::optional<std::chrono::seconds> TimeLeft(int ARemaining) const;

private:
  TClock FClock;
  bool FRunning = false;
  std::chrono::steady_clock::time_point FStart;
  int FVerdicts = 0;  // of this run
  // The latest verdicts' times, one more than RecentVerdicts: the oldest marks where the
  // window of the rate begins.
  std::deque<std::chrono::steady_clock::time_point> FRecent;
};
