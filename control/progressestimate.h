#pragma once

// The time a run's remaining sites will take, from the rate of its verdicts over the last
// stretch of the run. The clock is given, so that the estimate can be followed on a clock of
// one's own. Main thread only.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class TProgressEstimate {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // Verdicts of a run before there is an estimate: the first few come in a burst or after a
  // long wait, and say little about the rate.
  static constexpr int MinVerdicts = 5;
  // The rate is the verdicts of about this last stretch of the run over its length: long
  // enough that ten sites ending together, or a few slow ones, barely move it; short enough
  // that it follows a run whose sites get slower or faster.
  static constexpr std::chrono::seconds RateWindow{900};
  // The ring keeps a sample of the verdicts so far at most this often.
  static constexpr std::chrono::seconds SampleEvery{10};

  explicit TProgressEstimate(TClock AClock = &std::chrono::steady_clock::now);

  // A run began: the rate starts afresh.
  void Started();
  void Verdict();
  // Stop was chosen or the run ended: no estimate until the next start.
  void Stopped();

  // The time ARemaining sites take at the recent rate, rounded up to a second; nothing before
  // MinVerdicts verdicts of this run, outside a run, with nothing left, or when no verdict
  // came for longer than RateWindow. The time since the latest verdict counts, so that the
  // estimate grows while no verdict comes.
  std::optional<std::chrono::seconds> TimeLeft(int ARemaining) const;

private:
  struct TSample {
    std::chrono::steady_clock::time_point At;
    int64_t Verdicts;  // of this run, up to At
  };
  // Samples at least SampleEvery apart, over RateWindow and the one before it.
  static constexpr size_t RingSize = RateWindow / SampleEvery + 2;

  const TSample& Sample(size_t AAge) const { return FRing[(FOldest + AAge) % RingSize]; }
  void Push(TSample ASample);

  TClock FClock;
  bool FRunning = false;
  int64_t FVerdicts = 0;  // of this run
  std::chrono::steady_clock::time_point FLastVerdict;
  std::array<TSample, RingSize> FRing{};
  size_t FOldest = 0;
  size_t FSamples = 0;
};
