#include "control/progressestimate.h"

#include <algorithm>
#include <cmath>

TProgressEstimate::TProgressEstimate(TClock AClock) : FClock(std::move(AClock)) {}

void TProgressEstimate::Started()
{
  FRunning = true;
  FVerdicts = 0;
  FOldest = 0;
  FSamples = 0;
  Push({FClock(), 0});
}

void TProgressEstimate::Verdict()
{
  if (!FRunning)
    return;
  ++FVerdicts;
  const auto Now = FClock();
  FLastVerdict = Now;
  if (Now - Sample(FSamples - 1).At >= SampleEvery)
    Push({Now, FVerdicts});
}

void TProgressEstimate::Push(TSample ASample)
{
  // The oldest sample kept is the last one at or before the window's start.
  while (FSamples >= 2 && Sample(1).At <= ASample.At - RateWindow) {
    FOldest = (FOldest + 1) % RingSize;
    --FSamples;
  }
  if (FSamples == RingSize) {
    FOldest = (FOldest + 1) % RingSize;
    --FSamples;
  }
  FRing[(FOldest + FSamples) % RingSize] = ASample;
  ++FSamples;
}

void TProgressEstimate::Stopped()
{
  FRunning = false;
}

std::optional<std::chrono::seconds> TProgressEstimate::TimeLeft(int ARemaining) const
{
  if (!FRunning || FVerdicts < MinVerdicts || ARemaining <= 0)
    return std::nullopt;
  const auto Now = FClock();
  // The samples tell of the verdicts since the last one only when that one made a sample.
  if (Now - FLastVerdict > RateWindow)
    return std::nullopt;
  // Until the run is longer than the window, the rate reaches back to its start.
  size_t Base = 0;
  while (Base + 1 < FSamples && Sample(Base + 1).At <= Now - RateWindow)
    ++Base;
  const int64_t Count = FVerdicts - Sample(Base).Verdicts;
  if (Count <= 0)
    return std::nullopt;
  const double Elapsed = std::chrono::duration<double>(Now - Sample(Base).At).count();
  const double Left = Elapsed / static_cast<double>(Count) * ARemaining;
  // Far beyond any run; also keeps the conversion below defined.
  constexpr double Longest = 100.0 * 365 * 24 * 3600;
  return std::chrono::seconds(static_cast<long long>(std::min(std::ceil(Left), Longest)));
}
