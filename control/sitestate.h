#pragma once

// The seven states a site-list entry can be in, and everything each one means in one table:
// its name in the headless output, its text for the user (tooltip, screen reader), its icon
// and whether a page may have been found for it. The window, its context menu and the headless
// run all read it here. A state's value is its icon index in the site list.

#include <array>
#include <cstdint>

enum TSiteState : int32_t {
  ssNew = 2,
  ssHomeFound = 3,
  ssFailed = 5,
  ssOtherFound = 6,
  ssNotFound = 7,
  ssDoneEarlier = 9,
  ssRunning = 10,
};

struct TSiteStateRow {
  TSiteState State;
  const char* Name;   // as the code spells it: "ssHomeFound"
  const char* Text;   // as the user reads it: "主页找到Email"
  const char* Icon;   // the picture's name among the window's resources
  bool MayHavePage;   // a page with an address may have been found and saved for the entry
};

inline constexpr std::array<TSiteStateRow, 7> SiteStates = {{
  {ssNew, "ssNew", "未查找", "computer", false},
  {ssHomeFound, "ssHomeFound", "主页找到Email", "tick_red", true},
  {ssFailed, "ssFailed", "连上服务器失败", "no_entry", false},
  {ssOtherFound, "ssOtherFound", "其他页找到Email", "tick_grey", true},
  {ssNotFound, "ssNotFound", "找不到Email", "moon", false},
  // Searched by an earlier run on this list, whatever its verdict was then.
  {ssDoneEarlier, "ssDoneEarlier", "上次已查找", "bulb", true},
  {ssRunning, "ssRunning", "正在查找", "frame", false},
}};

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
// with an empty text, no icon and no page.
const TSiteStateRow& SiteStateRow(int32_t AIcon);
