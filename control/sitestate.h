#pragma once

// The seven states a site-list entry can be in, and everything each one means in one table:
// its name in the headless output, its text for the user (tooltip, screen reader), its icon,
// whether a page may have been found for it and the kind the list's filter puts it under. The
// window, its context menu and the headless run all read it here. A state's value is its icon
// index in the site list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum TSiteState : int32_t {
  ssNew = 2,
  ssHomeFound = 3,
  ssFailed = 5,
  ssOtherFound = 6,
  ssNotFound = 7,
  ssDoneEarlier = 9,
  ssRunning = 10,
};

// The kinds of entry the site list can be narrowed to, in the order the filter offers them.
// An entry is of All and of at most one other kind.
enum class TSiteKind : int32_t { All, Found, NotFound, Failed, NotSearched };
inline constexpr int32_t SiteKindCount = 5;
// Each kind's name for the user, by kind.
inline constexpr std::array<const char*, SiteKindCount> SiteKindTexts = {
  "全部", "找到Email", "找不到Email", "连上服务器失败", "未查找"};

struct TSiteStateRow {
  TSiteState State;
  const char* Name;   // as the code spells it: "ssHomeFound"
  const char* Text;   // as the user reads it: "主页找到Email"
  const char* Icon;   // the picture's name among the window's resources
  bool MayHavePage;   // a page with an address may have been found and saved for the entry
  TSiteKind Kind;     // the kind it is shown under besides All; All for none
};

inline constexpr std::array<TSiteStateRow, 7> SiteStates = {{
  {ssNew, "ssNew", "未查找", "computer", false, TSiteKind::NotSearched},
  {ssHomeFound, "ssHomeFound", "主页找到Email", "tick_red", true, TSiteKind::Found},
  {ssFailed, "ssFailed", "连上服务器失败", "no_entry", false, TSiteKind::Failed},
  {ssOtherFound, "ssOtherFound", "其他页找到Email", "tick_grey", true, TSiteKind::Found},
  {ssNotFound, "ssNotFound", "找不到Email", "moon", false, TSiteKind::NotFound},
  // Searched by an earlier run on this list, whatever its verdict was then: which kind it
  // was is not known, so it is shown under All only.
  {ssDoneEarlier, "ssDoneEarlier", "上次已查找", "bulb", true, TSiteKind::All},
  // No verdict yet: still not searched, so a row does not leave that kind when its search
  // begins, only when it ends.
  {ssRunning, "ssRunning", "正在查找", "frame", false, TSiteKind::NotSearched},
}};

// The file in the save directory that holds the page found for the entry at APosition, in a
// state whose row says MayHavePage: "ORQ<APosition>.htm".
inline std::string FoundPageName(int APosition)
{
  return "ORQ" + std::to_string(APosition) + ".htm";
}

// The icon of the selected entry, whatever its state.
inline constexpr int32_t SelectedIcon = 1;
inline constexpr const char* SelectedIconName = "folder_open";

// Icon indices run from 0 to below this; those no state uses (0, 4, 8) show nothing.
inline constexpr int32_t SiteIconCount = [] {
  int32_t Count = SelectedIcon + 1;
  for (const TSiteStateRow& Row : SiteStates)
    Count = Row.State + 1 > Count ? Row.State + 1 : Count;
  return Count;
}();

// The row of the state whose icon index is AIcon; for an index no state uses, a row named "?"
// with an empty text, no icon, no page and no kind but All.
const TSiteStateRow& SiteStateRow(int32_t AIcon);

// The kind of each state by its icon index, for walks over a whole list.
inline constexpr std::array<TSiteKind, SiteIconCount> SiteKindsByIcon = [] {
  std::array<TSiteKind, SiteIconCount> Kinds{};
  for (const TSiteStateRow& Row : SiteStates)
    Kinds[static_cast<std::size_t>(Row.State)] = Row.Kind;
  return Kinds;
}();

// The four states a search ends in.
inline constexpr bool IsVerdict(TSiteState AState)
{
  return AState == ssHomeFound || AState == ssOtherFound || AState == ssNotFound || AState == ssFailed;
}

// Whether an entry in AState is shown under AKind.
inline bool OfKind(TSiteState AState, TSiteKind AKind)
{
  return AKind == TSiteKind::All ||
         (AState >= 0 && AState < SiteIconCount && SiteKindsByIcon[static_cast<std::size_t>(AState)] == AKind);
}
