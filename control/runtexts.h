#pragma once

// What the run shows, in one place: the verdict table that turns a worker's state word into
// the entry's state and a tally, and the texts of the status lines. Both front ends and the
// tests read them from here.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "control/sitelist.h"

// The four tallies of a run, in the order the window shows them.
enum class TTally : int { HomeFound, OtherFound, NotFound, Failed };
constexpr int TallyCount = 4;

struct TVerdict {
  const char* Word;     // the state word a worker leaves in its slot
  TSiteState State;     // the entry's state, its icon
  TTally Tally;         // the tally it raises
  const char* Caption;  // the tally's text before its count
};

// Tested in this order by exact comparison; the last one stands for every other word ("bad",
// or empty).
inline constexpr std::array<TVerdict, TallyCount> Verdicts = {{
  {"email", ssHomeFound, TTally::HomeFound, "主页找到Email共:"},
  {"semail", ssOtherFound, TTally::OtherFound, "其他页找到Email共:"},
  {"get", ssNotFound, TTally::NotFound, "找不到Email共:"},
  {"", ssFailed, TTally::Failed, "连上服务器失败共:"},
}};

const TVerdict& VerdictOf(const std::string& AStateWord);
const TVerdict& VerdictOf(TTally ATally);

std::string TallyText(TTally ATally, int32_t ACount);   // "主页找到Email共:3"
std::string SiteCountText(int ACount);                  // "站点数量:100"
std::string EarlierCountText(int32_t ACount);           // "上次已查找:40"
std::string SearchedCountText(int32_t ACount);          // "已经查找网站:41"
std::string SaveDirText(const std::string& ASaveDir);   // "下载保存目录:..."
std::string FinishText(const std::string& ASaveDir);    // every site of the list searched
std::string CountNotStoredText(const std::string& AError);
// What waits for the import's end: "导入结束后开始查找", "导入结束后全部标为未找",
// "导入结束后全部标为未找并开始查找"; "" when nothing does.
std::string AfterImportText(bool AMarkAll, bool AStart);
// The results were written to AFile.
std::string ExportedText(const std::string& AFile);     // "结果已导出到:..."
// The AFailed sites that failed were written as a list to AFile.
std::string FailedListText(const std::string& AFile, int AFailed);
inline const char* const NoFailedSitesText = "没有连上服务器失败的站点";
// The progress file in ASaveDir counts the list AStoredList, not the one imported.
std::string OtherListText(const std::string& ASaveDir, const std::string& AStoredList);
// How far the whole list is, and the time left when there is an estimate:
// "进度 1200/20000 (6%) 剩余约3小时12分钟". The share is rounded down, so 100% means done.
std::string ProgressText(int ADone, int ATotal, std::optional<std::chrono::seconds> ALeft);
// The time left in words: "剩余不到1分钟", "剩余约12分钟", "剩余约3小时12分钟", beyond a day
// "剩余约3天4小时".
std::string TimeLeftText(std::chrono::seconds ALeft);

// Where the run stands, as the window's overall line says it after the progress.
enum class TRunState {
  None,         // no run since start-up, an import, the list's clearing or mark all
  Running,
  Stopping,     // Stop was chosen and workers still finish their sites
  Stopped,
  Finished,     // no site waits any more
  NothingToDo,  // the run found no site to search, or lost its list: closing waits for Stop
  NotSearching, // as NothingToDo, but a list imported since has sites to search
};
// "正在查找", "已停止(后台线程结束中)", ...; "" for None.
const char* RunStateText(TRunState AState);

// What a run's end says, on the desktop's notice and in the headless summary: the outcome
// ("查找Email完毕", or "查找Email已停止" after Stop), and the four tallies and the searched count
// as the window shows them, one a line.
std::string RunEndSummary(bool AStopped);
std::string RunEndBody(const std::array<int32_t, TallyCount>& ATallies, int32_t ASearched);

// Every line of AText joined by a blank: "Socket 错误: # 111\r\nConnection refused" gives
// "Socket 错误: # 111 Connection refused".
std::string OneLine(const std::string& AText);
// What an entry's tooltip says: its state, for one done earlier with the verdict AKept kept from
// then ("上次已查找: 主页找到Email"), and on a second line the reason kept for it.
std::string EntryTipText(TSiteState AState, const std::string& AReason, TSiteState AKept = ssDoneEarlier);

inline const char* const StartOverText = "从头开始";
inline const char* const ImportFirstText = "请先导入站点列表";
// No default save directory (no home folder to put one in): the import names one.
inline const char* const NoSaveDirText = "下载保存目录:无默认目录,导入站点列表后保存在列表旁";
