// Ban lengths, the hourly ban countdown and the match-end reset of the
// online players' match counters.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/sql_text/sql_quoting.h"
#include "stats/ban_rules.h"
#include "stats/match_jobs.h"
#include "tests/stats/player_database_test_support.h"

namespace stats::testing {
namespace {

namespace f = player_fields;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(BanRules, EachBanLastsSixHoursLongerThanTheOneBefore) {
  struct Case {
    std::int32_t total_bans, hours;
  };
  // The hours are 2 + 6 * total_bans, so 10 earlier bans give 62. kMax / 6 is 357913941; times 6
  // plus 2 that makes 2147483648, one more than a 32-bit integer holds, so the result stays at
  // kMax.
  const Case cases[] = {
      {0, 2}, {1, 8}, {2, 14}, {10, 62},
      {kMax / 6, kMax},  // would need more than BanStatus holds: held at its largest
      {kMax, kMax},
      {-1, 2},  // a negative count is no earlier ban
      {std::numeric_limits<std::int32_t>::min(), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(BanHoursFor(c.total_bans), c.hours) << c.total_bans;
  EXPECT_EQ(TotalBansAfterBan(2), 3);
  // Adding one to the largest count would overflow, so it stays where it is.
  EXPECT_EQ(TotalBansAfterBan(kMax), kMax);
}

TEST(BanRules, OnlyHoursLeftBanAndTheCountdownEndsAtZero) {
  EXPECT_TRUE(IsBanned(1));
  EXPECT_FALSE(IsBanned(0));
  EXPECT_FALSE(IsBanned(-5));
  EXPECT_EQ(BanStatusAfterHour(14), 13);
  EXPECT_EQ(BanStatusAfterHour(1), 0);
  EXPECT_EQ(BanStatusAfterHour(0), 0);
  EXPECT_EQ(BanStatusAfterHour(-5), 0);
}

// Each test gets a database of its own, so players added by one are not seen by the next.
class MatchJobsTest : public PlayerDatabaseTest {
 protected:
  void SetUp() override { CreateDatabase(); }
};

TEST_F(MatchJobsTest, TheHourlyCountdownTakesAnHourOffEveryRunningBan) {
  struct Case {
    const char* name;
    // A Variant, so that a field without a value can be a case too; the countdown turns it into 0,
    // as it does a negative one.
    host::Variant before;
    std::int32_t after;
  };
  const Case cases[] = {
      {"First", host::Variant(2), 1},   {"Second", host::Variant(8), 7},
      {"Last hour", host::Variant(1), 0}, {"Free", host::Variant(0), 0},
      {"Odd", host::Variant(-3), 0},    {"Unset", host::Variant(), 0},
  };
  for (const Case& c : cases) {
    // TotalBans gets a fixed 4 to show that the countdown changes the hours left and not the count
    // of bans.
    AddPlayer(c.name, {{f::BanStatus, c.before}, {f::TotalBans, host::Variant(4)}});
  }
  // The filter shows only one of the six players. The countdown has to lift it to reach the
  // others, and afterwards leaves it off and empty instead of restoring it.
  Db().QBXTable3.SetFilter("PlayerName='First'");
  Db().QBXTable3.SetFiltered(true);

  CountDownBans(Db());

  for (const Case& c : cases) {
    EXPECT_EQ(Integer(c.name, f::BanStatus), c.after) << c.name;
    EXPECT_EQ(Integer(c.name, f::TotalBans), 4) << c.name;
  }
  EXPECT_FALSE(Db().QBXTable3.Filtered());
  EXPECT_EQ(Db().QBXTable3.Filter(), "");
}

TEST_F(MatchJobsTest, AFirstBanRunsOutAfterTwoHourlyJobs) {
  // BanHoursFor(0) is 2, so the first job leaves 1 hour, still a ban, and the second leaves 0.
  AddPlayer("Rex", {{f::BanStatus, host::Variant(BanHoursFor(0))}});
  CountDownBans(Db());
  EXPECT_TRUE(IsBanned(Integer("Rex", f::BanStatus)));
  CountDownBans(Db());
  EXPECT_FALSE(IsBanned(Integer("Rex", f::BanStatus)));
  EXPECT_EQ(Integer("Rex", f::BanStatus), 0);
}

// The online filter as the online list writes it: the name no player has,
// then each listed name quoted.
std::string OnlineFilter(std::initializer_list<const char*> names) {
  // Starting with a complete condition lets each listed name be added with a plain "or", and keeps
  // the filter valid, matching nobody, when the list is empty.
  std::string text = "PlayerName='XYMN22GHQIYUSTGERD'";
  for (const char* name : names) text += "or PlayerName=" + qbx::QuoteSQLString(name);
  return text;
}

TEST_F(MatchJobsTest, TheMatchEndClearsOnlyTheOnlinePlayersMatchCounters) {
  // O'Neil is here for the apostrophe, which must not end the quoted name in the filter. Cy is
  // left out of the online filter and must keep both counters.
  for (const char* name : {"Al", "O'Neil", "Cy"}) {
    AddPlayer(name, {{f::CurrentMatchTeamKills, host::Variant(3)},
                     {f::CurrentMatchWarnings, host::Variant(4)},
                     {f::CurrentSessionKills, host::Variant(7)}});
  }
  const std::string online = OnlineFilter({"Al", "O'Neil"});

  ResetMatchCounters(Db(), online);

  for (const char* name : {"Al", "O'Neil"}) {
    EXPECT_EQ(Integer(name, f::CurrentMatchTeamKills), 0) << name;
    EXPECT_EQ(Integer(name, f::CurrentMatchWarnings), 0) << name;
    EXPECT_EQ(Integer(name, f::CurrentSessionKills), 7) << name;
  }
  EXPECT_EQ(Integer("Cy", f::CurrentMatchTeamKills), 3);
  EXPECT_EQ(Integer("Cy", f::CurrentMatchWarnings), 4);
  // Unlike the hourly countdown, the reset leaves the table filtered, with the text it was given.
  EXPECT_TRUE(Db().QBXTable3.Filtered());
  EXPECT_EQ(Db().QBXTable3.Filter(), online);
}

TEST_F(MatchJobsTest, WithNobodyOnlineTheMatchEndChangesNothing) {
  AddPlayer("Al", {{f::CurrentMatchWarnings, host::Variant(2)}});
  ResetMatchCounters(Db(), OnlineFilter({}));
  EXPECT_EQ(Integer("Al", f::CurrentMatchWarnings), 2);
  // The table still has Al's record; a count of 0 shows that the filter is on and matches nobody.
  EXPECT_EQ(Db().QBXTable3.RecordCount(), 0);
}

}  // namespace
}  // namespace stats::testing
