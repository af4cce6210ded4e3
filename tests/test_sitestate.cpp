#include "control/sitestate.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

// Every state by its icon index, with what the headless output, the user and the context menu
// see of it; the other indices belong to no state.
TEST(SiteState, EachIconIndexHasOneRow)
{
  const struct {
    int32_t Icon;
    const char* Name;
    const char* Text;
    const char* Picture;
    bool MayHavePage;
    const char* Kind;  // the filter's kind besides 全部, "" for none
  } Expected[] = {
    {0, "?", "", nullptr, false, ""},
    {1, "?", "", nullptr, false, ""},  // the selected entry's icon, no state's
    {2, "ssNew", "未查找", "computer", false, "未查找"},
    {3, "ssHomeFound", "主页找到Email", "tick_red", true, "找到Email"},
    {4, "?", "", nullptr, false, ""},
    {5, "ssFailed", "连上服务器失败", "no_entry", false, "连上服务器失败"},
    {6, "ssOtherFound", "其他页找到Email", "tick_grey", true, "找到Email"},
    {7, "ssNotFound", "找不到Email", "moon", false, "找不到Email"},
    {8, "?", "", nullptr, false, ""},
    {9, "ssDoneEarlier", "上次已查找", "bulb", true, ""},
    {10, "ssRunning", "正在查找", "frame", false, "未查找"},
    {11, "?", "", nullptr, false, ""},
    {-1, "?", "", nullptr, false, ""},
    {INT32_MAX, "?", "", nullptr, false, ""},
  };
  for (const auto& Row : Expected) {
    const TSiteStateRow& Got = SiteStateRow(Row.Icon);
    EXPECT_STREQ(Got.Name, Row.Name) << Row.Icon;
    EXPECT_STREQ(Got.Text, Row.Text) << Row.Icon;
    EXPECT_EQ(Got.MayHavePage, Row.MayHavePage) << Row.Icon;
    EXPECT_STREQ(Got.Kind == TSiteKind::All ? "" : SiteKindTexts[static_cast<size_t>(Got.Kind)], Row.Kind) << Row.Icon;
    if (Row.Picture) {
      EXPECT_EQ(Got.State, Row.Icon);
      EXPECT_STREQ(Got.Icon, Row.Picture) << Row.Icon;
    } else {
      EXPECT_EQ(Got.Icon, nullptr) << Row.Icon;
    }
  }
  EXPECT_EQ(SiteIconCount, 11);
  EXPECT_STREQ(SelectedIconName, "folder_open");

  // No two states share a name, a text or a picture, nor a state the selected entry's picture.
  std::set<std::string> Names, Texts, Pictures{SelectedIconName};
  for (const TSiteStateRow& Row : SiteStates) {
    EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name;
    EXPECT_TRUE(Texts.insert(Row.Text).second) << Row.Name;
    EXPECT_TRUE(Pictures.insert(Row.Icon).second) << Row.Name;
  }
}

} // namespace
