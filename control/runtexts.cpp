#include "control/runtexts.h"

const TVerdict& VerdictOf(const std::string& AStateWord)
{
  // The last row is left out of the comparison: an unknown word falls through to it and counts as
  // failed.
  for (size_t I = 0; I + 1 < Verdicts.size(); ++I)
    if (AStateWord == Verdicts[I].Word)
      return Verdicts[I];
  return Verdicts.back();
}

const TVerdict& VerdictOf(TTally ATally)
{
  return Verdicts[static_cast<size_t>(ATally)];
}

std::string TallyText(TTally ATally, int32_t ACount)
{
  return VerdictOf(ATally).Caption + std::to_string(ACount);
}

std::string SiteCountText(int ACount)
{
  return "站点数量:" + std::to_string(ACount);
}

std::string EarlierCountText(int32_t ACount)
{
  return "上次已查找:" + std::to_string(ACount);
}

std::string SearchedCountText(int32_t ACount)
{
  return "已经查找网站:" + std::to_string(ACount);
}

std::string SaveDirText(const std::string& ASaveDir)
{
  return "下载保存目录:" + ASaveDir;
}

std::string FinishText(const std::string& ASaveDir)
{
  return "查找Email完毕,请到" + ASaveDir + "目录下查看,然后你可以用\"Larkspan\"软件将Email分析起来。";
}

std::string RunEndSummary(bool AStopped)
{
  return AStopped ? "查找Email已停止" : "查找Email完毕";
}

std::string RunEndBody(const std::array<int32_t, TallyCount>& ATallies, int32_t ASearched)
{
  std::string Body;
  for (int I = 0; I < TallyCount; ++I)
    Body += TallyText(static_cast<TTally>(I), ATallies[static_cast<size_t>(I)]) + "\n";
  return Body + SearchedCountText(ASearched);
}

std::string CountNotStoredText(const std::string& AError)
{
  return "无法保存已查找网站数: " + AError;
}

std::string AfterImportText(bool AMarkAll, bool AStart)
{
  if (!AMarkAll && !AStart)
    return {};
  return std::string("导入结束后") + (AMarkAll ? "全部标为未找" : "") + (AMarkAll && AStart ? "并" : "") +
         (AStart ? "开始查找" : "");
}

std::string ExportedText(const std::string& AFile)
{
  return "结果已导出到:" + AFile;
}

std::string FailedListText(const std::string& AFile, int AFailed)
{
  return "连上服务器失败的" + std::to_string(AFailed) + "个站点已写入列表:" + AFile + ", 导入它即可再查找";
}

std::string OtherListText(const std::string& ASaveDir, const std::string& AStoredList)
{
  return "下载保存目录" + ASaveDir + "中的进度属于另一个列表(" + AStoredList + "), 本列表从头开始查找";
}

std::string ProgressText(int ADone, int ATotal, std::optional<std::chrono::seconds> ALeft)
{
  const long long Share = ATotal > 0 ? static_cast<long long>(ADone) * 100 / ATotal : 0;
  std::string Text = "进度 " + std::to_string(ADone) + "/" + std::to_string(ATotal) + " (" +
                     std::to_string(Share) + "%)";
  if (!ALeft)
    return Text;
  Text += " " + TimeLeftText(*ALeft);
  return Text;
}

std::string TimeLeftText(std::chrono::seconds ALeft)
{
  if (ALeft.count() < 60)
    return "剩余不到1分钟";
  // Whole minutes up to a day, whole hours beyond; rounded up, so the last minute is "不到1分钟".
  const long long Minutes = (ALeft.count() + 59) / 60;
  if (Minutes < 60)
    return "剩余约" + std::to_string(Minutes) + "分钟";
  if (Minutes < 24 * 60) {
    std::string Text = "剩余约" + std::to_string(Minutes / 60) + "小时";
    if (Minutes % 60 != 0)
      Text += std::to_string(Minutes % 60) + "分钟";
    return Text;
  }
  const long long Hours = (Minutes + 59) / 60;
  std::string Text = "剩余约" + std::to_string(Hours / 24) + "天";
  if (Hours % 24 != 0)
    Text += std::to_string(Hours % 24) + "小时";
  return Text;
}

const char* RunStateText(TRunState AState)
{
  switch (AState) {
  case TRunState::None: return "";
  case TRunState::Running: return "正在查找";
  case TRunState::Stopping: return "已停止(后台线程结束中)";
  case TRunState::Stopped: return "已停止";
  case TRunState::Finished: return "查找完毕";
  case TRunState::NothingToDo: return "没有未查找的站点,按停止可退出";
  case TRunState::NotSearching: return "未在查找,按停止可退出";
  }
  return "";
}

std::string OneLine(const std::string& AText)
{
  std::string Line;
  Line.reserve(AText.size());
  // A break is only remembered until the next ordinary character, so CR LF gives one blank and
  // breaks at either end of the text give none.
  bool Break = false;
  for (char C : AText) {
    if (C == '\r' || C == '\n') {
      Break = true;
      continue;
    }
    if (Break && !Line.empty())
      Line += ' ';
    Break = false;
    Line += C;
  }
  return Line;
}

std::string EntryTipText(TSiteState AState, const std::string& AReason, TSiteState AKept)
{
  std::string Tip = SiteStateRow(AState).Text;
  if (AState == ssDoneEarlier && IsVerdict(AKept))
    Tip = Tip + ": " + SiteStateRow(AKept).Text;
  if (!AReason.empty())
    Tip += "\n最后失败的请求: " + OneLine(AReason);
  return Tip;
}

// The table is indexed by tally.
static_assert(Verdicts[0].Tally == TTally::HomeFound && Verdicts[1].Tally == TTally::OtherFound &&
              Verdicts[2].Tally == TTally::NotFound && Verdicts[3].Tally == TTally::Failed);
