// The console-event handlers on a player table in a database file: the
// records they change, what they say and queue, and the online filter they
// leave on the table on every path.
#include "stats/player_events.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset_base/field.h"
#include "stats/announcement_queues.h"
#include "stats/online_list.h"
#include "stats/player_fields.h"
#include "tests/stats/event_test_support.h"
#include "tests/stats/player_database_test_support.h"

namespace stats::testing {
namespace {

namespace pf = player_fields;

// The player database of a scratch folder with the handlers on its main
// table; records are read back on the browser connection.
class PlayerEventsTest : public PlayerDatabaseTest {
 protected:
  // Drives PlayerEvents against a real player table and checks three outcomes: the record, the
  // commands sent, and the filter left on the table. The handlers work on QBXTable1 while results
  // are read through QBXTable2, so only posted changes are seen. Some messages are said at once
  // and others wait in AnnouncementQueues until a test drains them. OnlineList supplies the filter
  // text, which is put on the table here, once the file exists, and has to match the list after
  // each event.
  PlayerEventsTest() {
    CreateDatabase();
    table.SetFilterText(online.FilterText());
    table.SetFiltered(true);
  }

  // A field of the name's record, read afresh on the browser connection.
  template <typename Reader>
  auto ReadBack(const std::string& name, const std::string& field, Reader read) {
    qbx::TQBXTable& browser = Db().QBXTable2;
    // The other connection made the changes, so this one refreshes before it looks for the record.
    browser.Refresh();
    const bool found = browser.Locate(pf::PlayerName, {host::Variant(name)}, 0);
    EXPECT_TRUE(found) << "no record of " << name;
    // The reader's return type decides the type of the value. If the record is missing the test is
    // marked as failed and a default value comes back, so no field of some other record is read.
    decltype(read(*browser.FieldByName(field))) value{};
    if (found) value = read(*browser.FieldByName(field));
    return value;
  }
  // Hides the fixture's helper of the same name and reads through ReadBack instead.
  std::string Text(const std::string& name, const std::string& field) {
    return ReadBack(name, field, [](host::TField& f) { return f.AsString(); });
  }
  bool Boolean(const std::string& name, const std::string& field) {
    return ReadBack(name, field, [](host::TField& f) { return f.AsBoolean(); });
  }
  // Unlike ReadBack, a missing record is an ordinary answer here and does not fail the test.
  bool Exists(const std::string& name) {
    Db().QBXTable2.Refresh();
    return Db().QBXTable2.Locate(pf::PlayerName, {host::Variant(name)}, 0);
  }
  // The names the main table shows, in storage order.
  std::vector<std::string> Shown() {
    std::vector<std::string> names;
    // Walks the main table itself, so the filter decides which names appear, and the cursor ends
    // up past the last one.
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName(pf::PlayerName)->AsString());
    return names;
  }
  // Uses whatever facts holds at the time of the call; a test changes it first to connect with
  // other values.
  void Connect(const std::string& name) { events.OnPlayerConnected(name, facts); }
  // Runs the queues until they are empty; what they said.
  std::vector<std::string> DrainQueues() {
    // A fixed number of passes, so the loop ends even if a queue never empties. Each pass gives
    // both queues one turn.
    for (int tick = 0; tick < 20; ++tick) {
      queues.ProcessWelcomeQueue();
      queues.ProcessBanQueue();
    }
    // Take hands over the commands recorded since the last Take, so anything said earlier and not
    // yet taken is included.
    return commands.Take();
  }

  // Members are built in the order they are declared, and events holds references to the ones
  // above it, so it has to stay last.
  qbx::TQBXTable& table = Db().QBXTable1;
  OnlineList online;
  RecordingCommands commands;
  FixedEventSettings settings;
  AnnouncementQueues queues{commands, settings, [](const std::string&) { return 0; }};
  ConnectFacts facts{"10.0.0.9", 44, "acc-9", 1'700'000'000};
  std::string failing_insert;  // a name whose insert raises
  PlayerEvents events{table, online, queues, settings, commands,
                      [this](const std::string& name, const ConnectFacts& f) {
                        // Looked up at each call, so a test can choose the failing name after the
                        // fixture is built. The throw comes before the database is touched.
                        if (name == failing_insert) throw std::runtime_error("disk full");
                        Db().InsertNewPlayer({name, f.LastPlayerIp, f.LastAccountNumber, f.CurrentTime});
                      }};

};

TEST_F(PlayerEventsTest, NewPlayerGetsARecordAWelcomeAndTheOnlineFilter) {
  Connect("Rex");
  EXPECT_EQ(Integer("Rex", pf::TimesLoggedOn), 1);
  EXPECT_EQ(Text("Rex", pf::PlayerIP), "10.0.0.9");
  EXPECT_EQ(Shown(), std::vector<std::string>{"Rex"});
  EXPECT_TRUE(table.Filtered());
  // The table's filter must be the list's current text, not the one set before Rex connected.
  EXPECT_EQ(table.Filter(), online.FilterText());
  EXPECT_EQ(DrainQueues(), std::vector<std::string>{"say Rex welcome\n"});
}

TEST_F(PlayerEventsTest, KnownPlayerConnectIsCountedWithTheConsoleValues) {
  Connect("Rex");
  events.OnPlayerDisconnected("Rex");
  // Set after the disconnect, which clears the login too, so the check at the end proves that
  // connecting clears it.
  SetFields("Rex", {{pf::AdminLoggedIn, true}});
  facts = {"10.9.9.9", 71, "acc-71", 1'700'000'500};
  Connect("Rex");
  EXPECT_EQ(Integer("Rex", pf::TimesLoggedOn), 2);
  EXPECT_EQ(Text("Rex", pf::PlayerIP), "10.9.9.9");
  EXPECT_EQ(Integer("Rex", pf::PlayerID), 71);
  EXPECT_EQ(Text("Rex", pf::PlayerAccountNumber), "acc-71");
  EXPECT_EQ(Text("Rex", pf::LastTimeLoggedOn), "1700000500");
  EXPECT_FALSE(Boolean("Rex", pf::AdminLoggedIn));
}

TEST_F(PlayerEventsTest, BannedPlayerIsKickedNotCountedNotWelcomedButListed) {
  Connect("Rex");
  // Removes the welcome of the first connect, so the commands checked below come from the second
  // one alone.
  DrainQueues();
  SetFields("Rex", {{pf::BanStatus, 3}, {pf::BanReason, "Team Killing"}});
  Connect("Rex");
  EXPECT_EQ(Integer("Rex", pf::TimesLoggedOn), 1);
  // Rex never disconnected, so his first connect still holds slot 0 and the second takes slot 1. A
  // ban does not keep a player off the list.
  EXPECT_EQ(online.Slot(1), "Rex");
  // The remaining ban status of 3 is announced as hours.
  EXPECT_EQ(DrainQueues(), (std::vector<std::string>{"say Rex banned for Team Killing\n",
                                                     "say ban lasts 3 hours\n", "net_KickClient Rex\n"}));
}

TEST_F(PlayerEventsTest, NegativeBanStatusIsNoBan) {
  Connect("Rex");
  SetFields("Rex", {{pf::BanStatus, -4}});
  Connect("Rex");
  // The count goes from 1 to 2, which a banned player's connect would not do.
  EXPECT_EQ(Integer("Rex", pf::TimesLoggedOn), 2);
}

TEST_F(PlayerEventsTest, DisconnectClearsSessionMatchTeamAndLogin) {
  Connect("Rex");
  SetFields("Rex", {{pf::Team, "APR"}, {pf::CurrentSessionKills, 5}, {pf::CurrentSessionDeaths, 2},
                {pf::CurrentSessionSuicides, 1}, {pf::CurrentSessionRevives, 1},
                {pf::CurrentMatchTeamKills, 2}, {pf::CurrentMatchWarnings, 3}, {pf::TotalKills, 9},
                {pf::AdminLoggedIn, true}});
  events.OnPlayerDisconnected("Rex");
  for (const char* field : {pf::CurrentSessionKills, pf::CurrentSessionDeaths, pf::CurrentSessionSuicides,
                            pf::CurrentSessionRevives, pf::CurrentMatchTeamKills, pf::CurrentMatchWarnings}) {
    EXPECT_EQ(Integer("Rex", field), 0) << field;
  }
  // Only the session and match counters are cleared; the running total stays.
  EXPECT_EQ(Integer("Rex", pf::TotalKills), 9);
  EXPECT_EQ(Text("Rex", pf::Team), "");
  EXPECT_FALSE(Boolean("Rex", pf::AdminLoggedIn));
  EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// One kill by Ace on Vic with the state before it and the results expected after it. The expected
// kills serve for the session, total and week counters alike, since all three start at zero.
struct KillCase {
  const char* name;
  int online;                  // players counted online
  std::string killer_team, victim_team;
  bool death_match;
  std::int32_t team_kills_before;
  std::int32_t total_bans_before;
  // Expected afterwards.
  std::int32_t killer_kills, killer_team_kills, ban_status, total_bans;
  std::vector<std::string> said;  // at once
  std::vector<std::string> queued;  // by the ban queue
};

TEST_F(PlayerEventsTest, KillsTeamKillsAndTheirBans) {
  const std::string warn = "say Ace stop team killing\n";
  const std::vector<std::string> ban8 = {"say Ace banned for Team Killing\n", "say ban lasts 8 hours\n",
                                         "net_KickClient Ace\n"};
  const std::vector<std::string> ban2 = {"say Ace banned for Team Killing\n", "say ban lasts 2 hours\n",
                                         "net_KickClient Ace\n"};
  // A ban follows when the new count of team kills exceeds the threshold for the players online.
  // With 4 online the threshold is 2, so the third kill bans; with 5 online it is 3, so the third
  // only warns. The ban length grows with earlier bans: none gives 2 hours, one gives 8.
  const std::vector<KillCase> cases = {
      {"opponents", 2, "APR", "UFLL", false, 0, 0, 1, 0, 0, 0, {}, {}},
      {"team mates warned", 2, "APR", "APR", false, 0, 0, 0, 1, 0, 0, {warn}, {}},
      {"two empty teams are team mates", 2, "", "", false, 0, 0, 0, 1, 0, 0, {warn}, {}},
      {"third team kill with 4 online bans", 4, "APR", "APR", false, 2, 0, 0, 3, 2, 1, {}, ban2},
      {"third team kill with 5 online warns", 5, "APR", "APR", false, 2, 0, 0, 3, 0, 0, {warn}, {}},
      {"fourth with 8 online bans, longer second ban", 8, "UFLL", "UFLL", false, 3, 1, 0, 4, 8, 2, {}, ban8},
      {"fifth with 9 online bans", 9, "APR", "APR", false, 4, 0, 0, 5, 2, 1, {}, ban2},
      {"Death Match has no team mates", 2, "3", "3", true, 5, 0, 1, 5, 0, 0, {}, {}},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the list is emptied and the players connect again with the
    // records they already have.
    online.Clear();
    Connect("Ace");
    Connect("Vic");
    // Ace and Vic are already counted, so the loop starts at 2. The extra names exist only in the
    // list and have no records.
    for (int i = 2; i < c.online; ++i) online.Add("Extra" + std::to_string(i));
    // Ace may still be banned from the case before, and connecting then queues a kick. This drops
    // it before his ban status is reset below.
    DrainQueues();
    settings.death_match = c.death_match;
    // Sets again what the checks read, so no case depends on the one before. Total team kills
    // start level with the match count, which lets one expected number serve for both.
    SetFields("Ace", {{pf::Team, c.killer_team}, {pf::CurrentMatchTeamKills, c.team_kills_before},
                  {pf::TotalBans, c.total_bans_before}, {pf::CurrentSessionKills, 0}, {pf::TotalKills, 0},
                  {WeekFieldName(1, WeeklyFamily::Kills), 0}, {pf::BanStatus, 0}, {pf::CurrentMatchWarnings, 0},
                  {pf::TotalTeamKills, c.team_kills_before}});
    SetFields("Vic", {{pf::Team, c.victim_team}, {pf::CurrentSessionDeaths, 0}, {pf::TotalDeaths, 0},
                  {WeekFieldName(1, WeeklyFamily::Deaths), 0}});

    events.OnPlayerKilled("Ace", "Vic");

    // Taken before the queues run, to keep what was said at once apart from what was queued.
    EXPECT_EQ(commands.Take(), c.said);
    EXPECT_EQ(DrainQueues(), c.queued);
    EXPECT_EQ(Integer("Vic", pf::CurrentSessionDeaths), 1);
    EXPECT_EQ(Integer("Vic", pf::TotalDeaths), 1);
    EXPECT_EQ(Integer("Vic", WeekFieldName(1, WeeklyFamily::Deaths)), 1);
    EXPECT_EQ(Integer("Ace", pf::CurrentSessionKills), c.killer_kills);
    EXPECT_EQ(Integer("Ace", pf::TotalKills), c.killer_kills);
    EXPECT_EQ(Integer("Ace", WeekFieldName(1, WeeklyFamily::Kills)), c.killer_kills);
    EXPECT_EQ(Integer("Ace", pf::CurrentMatchTeamKills), c.killer_team_kills);
    EXPECT_EQ(Integer("Ace", pf::TotalTeamKills), c.killer_team_kills);
    // A team kill adds one warning, whether it leads to a ban or not, as in 3 - 2 = 1. A kill of
    // an opponent adds none.
    const std::int32_t warnings = c.killer_team_kills - c.team_kills_before;
    EXPECT_EQ(Integer("Ace", pf::CurrentMatchWarnings), warnings);
    EXPECT_EQ(Integer("Ace", pf::BanStatus), c.ban_status);
    EXPECT_EQ(Integer("Ace", pf::TotalBans), c.total_bans);
    // The reason is not reset between cases, so it can only be checked when this case set a ban.
    if (c.ban_status != 0) {
      EXPECT_EQ(Text("Ace", pf::BanReason), "Team Killing");
    }
    EXPECT_TRUE(table.Filtered());
  }
}

TEST_F(PlayerEventsTest, KillWithAMissingRecordCountsWhatIsKnown) {
  Connect("Ace");
  // An empty team would equal another empty team and make the two team mates. A victim without a
  // record must not be treated that way, so the kill counts as an ordinary one.
  SetFields("Ace", {{pf::Team, ""}});
  events.OnPlayerKilled("Ace", "Ghost");  // no victim record: no team to share
  EXPECT_EQ(Integer("Ace", pf::TotalKills), 1);
  EXPECT_EQ(Integer("Ace", pf::TotalTeamKills), 0);
  events.OnPlayerKilled("Ghost", "Ace");  // no killer record: the death still counts
  EXPECT_EQ(Integer("Ace", pf::TotalDeaths), 1);
  // Taking part in a kill does not create a record.
  EXPECT_FALSE(Exists("Ghost"));
  EXPECT_EQ(commands.Take(), std::vector<std::string>{});
}

TEST_F(PlayerEventsTest, SuicideAndTeamsAreWritten) {
  Connect("Ace");
  events.OnPlayerSuicide("Ace");
  EXPECT_EQ(Integer("Ace", pf::CurrentSessionSuicides), 1);
  EXPECT_EQ(Integer("Ace", pf::TotalSuicides), 1);
  EXPECT_EQ(Integer("Ace", WeekFieldName(1, WeeklyFamily::Suicides)), 1);
  events.SetPlayerTeam("Ace", "UFLL");
  EXPECT_EQ(Text("Ace", pf::Team), "UFLL");
  settings.death_match = true;
  events.SetPlayerTeam("Ace", "UFLL");
  // In Death Match the team given is ignored and the player's own ID is stored, so no two players
  // share a team.
  EXPECT_EQ(Text("Ace", pf::Team), Text("Ace", pf::ID));
}

TEST_F(PlayerEventsTest, FifthBannedWordWarningOfAMatchBans) {
  settings.banned_words = {"darn"};
  Connect("Ace");
  DrainQueues();
  // Starting at 3, the first foul line makes 4 and only warns; the second makes 5 and bans. Two
  // earlier bans make this the third, which lasts 14 hours.
  SetFields("Ace", {{pf::CurrentMatchWarnings, 3}, {pf::TotalBans, 2}});
  events.CheckFoulLanguage("Ace", {"oh", "DARN"});
  EXPECT_EQ(commands.Take(), std::vector<std::string>{"say Ace mind your language\n"});
  EXPECT_EQ(Integer("Ace", pf::BanStatus), 0);
  // The reason is written with the warning already, before there is a ban.
  EXPECT_EQ(Text("Ace", pf::BanReason), "Foul Langauge");

  events.CheckFoulLanguage("Ace", {"darn", "darn"});  // several hits count once
  EXPECT_EQ(Integer("Ace", pf::CurrentMatchWarnings), 5);
  // Each foul line adds one, starting from zero.
  EXPECT_EQ(Integer("Ace", pf::TotalWarnings), 2);
  EXPECT_EQ(Integer("Ace", pf::BanStatus), 14);
  EXPECT_EQ(Integer("Ace", pf::TotalBans), 3);
  // The second warning is said at once and so comes ahead of the ban messages, which wait for the
  // queue.
  EXPECT_EQ(DrainQueues(), (std::vector<std::string>{"say Ace mind your language\n",
                                                     "say Ace banned for Foul Langauge\n",
                                                     "say ban lasts 14 hours\n", "net_KickClient Ace\n"}));
  events.CheckFoulLanguage("Nobody", {"darn"});  // warned without a record
  EXPECT_EQ(commands.Take(), std::vector<std::string>{"say Nobody mind your language\n"});
  events.CheckFoulLanguage("Ace", {"darned,"});
  EXPECT_EQ(commands.Take(), std::vector<std::string>{});
}

// Among offline players the table shows exactly the listed ones after every
// event, in storage order whatever the order of the slots, and a Locate
// finds only them while the filter is on.
TEST_F(PlayerEventsTest, OnlineFilterShowsTheListedPlayersInStorageOrder) {
  for (const char* name : {"Ace", "Bob", "Cat", "Dan", "Eve", "Fox"}) AddPlayer(name);
  // AddPlayer switches the filter off on this table, so it is switched on again before the events
  // begin.
  table.SetFiltered(true);
  // Connected in an order unlike that of the records: Fox, Bob and Eve get slots 0, 1 and 2, while
  // the table stores Bob, Eve and Fox.
  for (const char* name : {"Fox", "Bob", "Eve"}) Connect(name);
  events.OnPlayerKilled("Fox", "Bob");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob", "Eve", "Fox"}));
  events.OnPlayerDisconnected("Bob");
  Connect("Ace");  // into the slot Bob left, before Eve's and Fox's
  events.OnPlayerSuicide("Eve");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Ace", "Eve", "Fox"}));
  EXPECT_TRUE(table.Locate(pf::PlayerName, {host::Variant("Eve")}, 0));
  EXPECT_FALSE(table.Locate(pf::PlayerName, {host::Variant("Cat")}, 0));
  table.SetFiltered(false);
  // Cat's record was there all along; only the filter kept the previous Locate from finding it.
  EXPECT_TRUE(table.Locate(pf::PlayerName, {host::Variant("Cat")}, 0));
}

TEST_F(PlayerEventsTest, NamesWithQuotesOrFilterSyntaxMatchOnlyThemselves) {
  // Without doubled quotes the second name would close its literal and add a condition that any
  // non-empty name meets, so Bob would still show after he leaves.
  const std::vector<std::string> names = {"O'Neil", "x' or PlayerName<>'", "Bob", "a''b"};
  for (const std::string& name : names) Connect(name);
  events.OnPlayerDisconnected("Bob");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"O'Neil", "x' or PlayerName<>'", "a''b"}));
  events.OnPlayerDisconnected("x' or PlayerName<>'");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"O'Neil", "a''b"}));
}

TEST_F(PlayerEventsTest, FailureInAHandlerLeavesTheTableFilteredAndTheListFollowing) {
  Connect("Ace");
  failing_insert = "Bad";
  EXPECT_THROW(Connect("Bad"), std::runtime_error);
  EXPECT_TRUE(table.Filtered());
  // Browse state means no insert or edit is left pending, so the next event can use the table.
  EXPECT_EQ(table.State(), host::dsBrowse);
  EXPECT_EQ(online.Slot(1), "Bad");  // the player is online whatever the record did
  EXPECT_EQ(table.Filter(), online.FilterText());
  EXPECT_EQ(Shown(), std::vector<std::string>{"Ace"});

  // A field write refused halfway: the edit is cancelled, nothing half-set is kept.
  SetFields("Ace", {{pf::TotalKills, 7}});
  // Makes the write of this one field throw while the record is being edited.
  table.FieldByName(pf::TotalDeaths)->OnValidate = [](host::TField&) { throw std::runtime_error("refused"); };
  // Vic has no record, so the only record this kill touches is that of Ace, the victim.
  EXPECT_THROW(events.OnPlayerKilled("Vic", "Ace"), std::runtime_error);
  // The hook stays on the field until it is removed, and would refuse later writes too.
  table.FieldByName(pf::TotalDeaths)->OnValidate = nullptr;
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(table.State(), host::dsBrowse);
  // The session count is back at zero because the whole edit was cancelled, not just the refused
  // field.
  EXPECT_EQ(Integer("Ace", pf::CurrentSessionDeaths), 0);
  EXPECT_EQ(Integer("Ace", pf::TotalKills), 7);
}

}  // namespace
}  // namespace stats::testing
