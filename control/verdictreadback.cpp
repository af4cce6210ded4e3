#include "control/verdictreadback.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fileio.h"
#include "settings/verdictrecord.h"

namespace {

// The verdict state named AName, as the record writes it.
std::optional<TSiteState> VerdictNamed(const std::string& AName)
{
  for (const TSiteStateRow& Row : SiteStates)
    if (IsVerdict(Row.State) && AName == Row.Name)
      return Row.State;
  return std::nullopt;
}

} // namespace

struct TVerdictReadBack::TImpl : std::enable_shared_from_this<TImpl> {
  TImpl(std::string AFile, std::string AList, TSiteList& ASites, int ADone, TEnded AEnded, TPost APost,
        uint64_t ASliceBytes)
    : File(std::move(AFile)), Sites(ASites), Done(std::min(ADone, ASites.Count())), Ended(std::move(AEnded)),
      Post(std::move(APost)),
      SliceBytes(ASliceBytes),
      Reader(std::move(AList), [this](const TRecordedVerdict& AVerdict) { Apply(AVerdict); }, MaxRecordLines(Done))
  {
  }

  void Apply(const TRecordedVerdict& AVerdict)
  {
    ++Lines;
    const int At = AVerdict.Position;
    if (At >= Done || At >= Sites.Count())
      return;
    if (!Seen[static_cast<size_t>(At)]) {
      Seen[static_cast<size_t>(At)] = true;
      ++Positions;
    }
    const bool WasKept = Sites.Kept(At) != ssDoneEarlier;
    if (Sites.State(At) != ssDoneEarlier)
      return;
    const std::optional<TSiteState> Verdict = VerdictNamed(AVerdict.State);
    const bool Matches = Verdict && Sites.Text(At) == AVerdict.Address &&
                         (AVerdict.Page.empty() || AVerdict.Page == FoundPageName(At));
    if (Matches) {
      Sites.SetKept(At, *Verdict);
      Sites.SetReason(At, AVerdict.Reason);
      Kept += WasKept ? 0 : 1;
    } else if (WasKept) {
      // A later line holds: the entry is done earlier without a verdict of that run it can show.
      Sites.SetState(At, ssDoneEarlier);
      Sites.SetReason(At, "");
      --Kept;
    }
  }

  // One slice; true when more is left.
  bool Slice()
  {
    if (!Blocks) {
      Blocks = std::make_unique<TFileBlocks>(File, std::numeric_limits<uint64_t>::max());
      if (!Blocks->Found())
        return false;
    }
    uint64_t Read = 0;
    while (!Stopped && Read < SliceBytes) {
      const std::string_view Block = Blocks->Next();
      if (Block.empty()) {
        Reader.Finish();
        return false;
      }
      Read += Block.size();
      Reader.Feed(Block);
      if (Reader.Foreign() || Reader.Full())
        return false;
    }
    return !Stopped;
  }

  void Turn()
  {
    if (Stopped || Over)
      return;
    bool More = false;
    try {
      More = Slice();
    } catch (const std::exception&) {
      // A record that cannot be read on gives what it gave: the rest stay done earlier alone.
    }
    if (Stopped)
      return;
    if (More) {
      Post([Job = weak_from_this()] {
        if (const std::shared_ptr<TImpl> Held = Job.lock())
          Held->Turn();
      });
      return;
    }
    Over = true;
    Blocks.reset();
    Ended(Kept, Reader.Matches() && Lines + Reader.BadLines() > Positions);
  }

  const std::string File;
  TSiteList& Sites;
  const int Done;
  const TEnded Ended;
  const TPost Post;
  const uint64_t SliceBytes;
  TVerdictRecordReader Reader;
  std::unique_ptr<TFileBlocks> Blocks;
  std::vector<bool> Seen = std::vector<bool>(static_cast<size_t>(std::max(Done, 0)));  // positions below Done
  uint64_t Positions = 0;  // of them, those a line was read for
  uint64_t Lines = 0;
  int Kept = 0;
  bool Started = false;
  bool Over = false;
  bool Stopped = false;
};

TVerdictReadBack::TVerdictReadBack(std::string AFile, std::string AList, TSiteList& ASites, int ADone, TEnded AEnded,
                                   TPost APost, uint64_t ASliceBytes)
  : FImpl(std::make_shared<TImpl>(std::move(AFile), std::move(AList), ASites, ADone, std::move(AEnded),
                                  std::move(APost), ASliceBytes))
{
}

TVerdictReadBack::~TVerdictReadBack()
{
  Stop();
}

void TVerdictReadBack::Start()
{
  if (FImpl->Started)
    return;
  FImpl->Started = true;
  // Held here: AEnded may destroy this object.
  const std::shared_ptr<TImpl> Held = FImpl;
  Held->Turn();
}

void TVerdictReadBack::Stop()
{
  FImpl->Stopped = true;
}

bool TVerdictReadBack::UnderWay() const
{
  return FImpl->Started && !FImpl->Over && !FImpl->Stopped;
}
