// The online list: slots, count and the filter text built from them.
#include "stats/online_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace stats {
namespace {

// Plays scripted connects and disconnects into OnlineList and compares the filter text and the
// count with fixed results. This clause opens each expected filter, and each occupied slot then
// adds its own "or PlayerName=" condition in slot order. The count moves separately from the
// slots, so the two can disagree.
const std::string kNone = OnlineList::kNoPlayerClause;

struct OnlineCase {
  const char* name;
  std::vector<std::string> steps;  // "+Name" adds, "-Name" removes
  std::string filter;
  std::int32_t count;
};

TEST(OnlineListTest, FollowsConnectsAndDisconnects) {
  const std::vector<OnlineCase> cases = {
      {"nobody", {}, kNone, 0},
      {"two players", {"+Al", "+Bo"}, kNone + "or PlayerName='Al'or PlayerName='Bo'", 2},
      {"a removal leaves a hole the next one fills",
       {"+Al", "+Bo", "-Al", "+Cy"}, kNone + "or PlayerName='Cy'or PlayerName='Bo'", 2},
      {"a name twice: one disconnect frees the first slot only",
       {"+Al", "+Al", "-Al"}, kNone + "or PlayerName='Al'", 1},
      {"an unlisted disconnect only counts", {"-Zed"}, kNone, -1},
      {"names differing in case are different", {"+al", "-AL"}, kNone + "or PlayerName='al'", 0},
      {"a quote is doubled inside the literal", {"+O'Neil"}, kNone + "or PlayerName='O''Neil'", 1},
      {"filter syntax stays inside the literal",
       {"+x' or PlayerName<>'"}, kNone + "or PlayerName='x'' or PlayerName<>'''", 1},
      {"an empty name takes no slot", {"+"}, kNone, 1},
  };
  for (const OnlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    OnlineList list;
    for (const std::string& step : c.steps) {
      // The sign picks the call and the rest is the name, so a bare "+" adds an empty name.
      if (step[0] == '+') list.Add(step.substr(1));
      else list.Remove(step.substr(1));
    }
    EXPECT_EQ(list.FilterText(), c.filter);
    EXPECT_EQ(list.Count(), c.count);
  }
}

TEST(OnlineListTest, SeventeenthPlayerIsCountedButNeverListed) {
  OnlineList list;
  // P1 to P16 take slots 0 to 15, which leaves P17 counted but without a slot.
  for (int i = 1; i <= 17; ++i) list.Add("P" + std::to_string(i));
  EXPECT_EQ(list.Count(), 17);
  EXPECT_EQ(list.Slot(15), "P16");
  EXPECT_EQ(list.FilterText().find("'P17'"), std::string::npos);

  // Frees slot 2 and lowers the count from 17 to 16.
  list.Remove("P3");
  EXPECT_EQ(list.Slot(2), "");
  EXPECT_EQ(list.FilterText().find("'P17'"), std::string::npos);  // not added later
  EXPECT_EQ(list.Count(), 16);
}

TEST(OnlineListTest, ClearEmptiesSlotsCountAndFilter) {
  OnlineList list;
  list.Add("Al");
  // Two unlisted removals bring the count from 1 to -1 while Al keeps his slot, so Clear has to
  // reset the count itself.
  list.Remove("Nobody");
  list.Remove("Nobody");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Slot(0), "");
  EXPECT_EQ(list.FilterText(), "PlayerName='XYMN22GHQIYUSTGERD'");
}

}  // namespace
}  // namespace stats
