// The record of verdicts with arbitrary contents: reading it never fails or hangs; whole or in
// two pieces cut anywhere it gives the same verdicts; each verdict written again reads back as
// itself; and read back into a list at the resume step, a verdict lands only on an entry done
// earlier whose address it names, the kinds' counts agreeing with the entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "control/verdictreadback.h"
#include "fuzz/fuzzcheck.h"
#include "platform/fileio.h"
#include "settings/verdictrecord.h"

namespace {

const std::string& Dir() { return FuzzDir("record"); }

std::string Describe(const TRecordedVerdict& AVerdict)
{
  return std::to_string(AVerdict.Position) + '\0' + AVerdict.State + '\0' + AVerdict.Address + '\0' +
         AVerdict.Reason + '\0' + AVerdict.Page;
}

std::vector<std::string> Read(const std::string& AList, const std::string& ARecord, size_t ACut)
{
  std::vector<std::string> Verdicts;
  TVerdictRecordReader Reader(AList, [&](const TRecordedVerdict& AVerdict) { Verdicts.push_back(Describe(AVerdict)); });
  Reader.Feed(std::string_view(ARecord).substr(0, ACut));
  Reader.Feed(std::string_view(ARecord).substr(ACut));
  Reader.Finish();
  return Verdicts;
}

constexpr int ListSize = 16;
constexpr int Done = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize)
{
  if (ASize == 0)
    return 0;
  // The first byte: whether the record begins with this list's header, and where it is cut.
  const std::string Text(reinterpret_cast<const char*>(AData) + 1, ASize - 1);
  const std::string Record = (AData[0] & 1) ? VerdictRecordHeader("l.htm") + Text : Text;
  const size_t Cut = Record.size() * (AData[0] >> 1) / 127;

  std::vector<TRecordedVerdict> Verdicts;
  TVerdictRecordReader Reader("l.htm", [&](const TRecordedVerdict& AVerdict) { Verdicts.push_back(AVerdict); });
  Reader.Feed(Record);
  Reader.Finish();
  std::vector<std::string> Whole;
  for (const TRecordedVerdict& Verdict : Verdicts)
    Whole.push_back(Describe(Verdict));
  Check(Read("l.htm", Record, Cut) == Whole, "pieces read as the whole");
  Check(Reader.Verdicts() == Verdicts.size(), "every verdict counted");

  // Bounded to a few lines, in the same pieces, it gives the first of those verdicts and stops.
  const uint64_t Bound = AData[0] % 8;
  std::vector<std::string> First;
  TVerdictRecordReader Bounded("l.htm", [&](const TRecordedVerdict& AVerdict) { First.push_back(Describe(AVerdict)); },
                               Bound);
  Bounded.Feed(std::string_view(Record).substr(0, Cut));
  Bounded.Feed(std::string_view(Record).substr(Cut));
  Bounded.Finish();
  Check(Bounded.Verdicts() + Bounded.BadLines() <= std::max<uint64_t>(Bound, 1), "no further than the bound");
  Check(First.size() <= Whole.size() && std::equal(First.begin(), First.end(), Whole.begin()),
        "bounded, the first verdicts of the whole");

  // Written again, each verdict is one line that reads back as itself.
  std::string Again = VerdictRecordHeader("l.htm");
  for (const TRecordedVerdict& V : Verdicts)
    Again += VerdictLine(V.Position, V.State, V.Address, V.Reason, V.Page);
  Check(Read("l.htm", Again, Again.size() / 2) == Whole, "written again, read back as written");

  // The resume step on a list whose first entries are done earlier.
  ReplaceFile(Dir() + VerdictRecordName, Record);
  TSiteList Sites;
  for (int I = 0; I < ListSize; ++I)
    Sites.Add("http://s" + std::to_string(I) + ".test/");
  Sites.SetStates(0, Done - 1, ssDoneEarlier);
  std::deque<std::function<void()>> Turns;
  int Ended = 0;
  TVerdictReadBack Job(Dir() + VerdictRecordName, "l.htm", Sites, Done, [&](int, bool) { ++Ended; },
                       [&](std::function<void()> AStep) { Turns.push_back(std::move(AStep)); }, 1);
  Job.Start();
  while (!Turns.empty()) {
    const std::function<void()> Turn = std::move(Turns.front());
    Turns.pop_front();
    Turn();
  }
  Check(Ended == 1, "the read-back ends once");
  int Kinds[SiteKindCount] = {};
  for (int I = 0; I < ListSize; ++I) {
    const TSiteState Kept = Sites.Kept(I);
    Check(Kept == ssDoneEarlier || (I < Done && IsVerdict(Kept)), "a verdict only for an entry done earlier");
    Check(Sites.State(I) == (I < Done ? ssDoneEarlier : ssNew), "states stay");
    Check(Sites.Reason(I).empty() || Kept != ssDoneEarlier, "a reason only with a verdict");
    for (int Kind = 0; Kind < SiteKindCount; ++Kind)
      Kinds[Kind] += Sites.OfKind(I, static_cast<TSiteKind>(Kind));
  }
  for (int Kind = 0; Kind < SiteKindCount; ++Kind)
    Check(Sites.KindCount(static_cast<TSiteKind>(Kind)) == Kinds[Kind], "kind counts agree with the entries");
  return 0;
}
