/*
 * Rearranges the state table at compile time into an array indexed by icon, so a row is found
 * without searching.
 */
#include "control/sitestate.h"

#include <cstddef>

namespace {

// Indexed by icon index.
constexpr std::array<const TSiteStateRow*, SiteIconCount> RowsByIcon = [] {
  std::array<const TSiteStateRow*, SiteIconCount> Rows{};
  for (const TSiteStateRow& Row : SiteStates)
    Rows[static_cast<std::size_t>(Row.State)] = &Row;
  return Rows;
}();

constexpr TSiteStateRow Unknown = {TSiteState{}, "?", "", nullptr, false, TSiteKind::All};

} // namespace

const TSiteStateRow& SiteStateRow(int32_t AIcon)
{
  // Icons 0, 1, 4 and 8 are in range but hold null.
  if (AIcon < 0 || AIcon >= SiteIconCount || !RowsByIcon[static_cast<std::size_t>(AIcon)])
    return Unknown;
  return *RowsByIcon[static_cast<std::size_t>(AIcon)];
}
