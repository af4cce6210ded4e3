/*
 * Estimates the time a run still needs from the pace of its latest verdicts. Started opens a fresh
 * window, each Verdict adds a time stamp, and TimeLeft scales the average gap by the entries
 * remaining; before Started and after Stopped there is no estimate.
 */
#include "control/progressestimate.h"

#include <algorithm>
#include <cmath>

TProgressEstimate::TProgressEstimate(TClock AClock) : FClock(std::move(AClock)) {}

void TProgressEstimate::Started()
{
  FRunning = true;
  FStart = FClock();
  FVerdicts = 0;
  FRecent.clear();
}

void TProgressEstimate::Verdict()
{
  if (!FRunning)
    return;
  ++FVerdicts;
  FRecent.push_back(FClock());
  // N gaps need N + 1 stamps, hence the one extra.
  if (FRecent.size() > static_cast<size_t>(RecentVerdicts) + 1)
    FRecent.pop_front();
}

void TProgressEstimate::Stopped()
{
  FRunning = false;
  FRecent.clear();
}

std::optional<std::chrono::seconds> TProgressEstimate::TimeLeft(int ARemaining) const
{
  if (!FRunning || FVerdicts < MinVerdicts || ARemaining <= 0)
    return std::nullopt;
  // Until the window is full it reaches back to the run's start.
  const bool Full = FRecent.size() > static_cast<size_t>(RecentVerdicts);
  const auto Since = Full ? FRecent.front() : FStart;
  const double Count = Full ? RecentVerdicts : FVerdicts;
  // Measured up to now, not to the last verdict, so the estimate grows while verdicts stall.
  const double Elapsed = std::chrono::duration<double>(FClock() - Since).count();
  const double Left = Elapsed / Count * ARemaining;
  // Far beyond any run; also keeps the conversion below defined.
  constexpr double Longest = 100.0 * 365 * 24 * 3600;
  return std::chrono::seconds(static_cast<long long>(std::min(std::ceil(Left), Longest)));
}
