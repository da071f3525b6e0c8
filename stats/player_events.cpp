/*
 * Turns console events into changes of player records, the online list, chat lines and queued
 * announcements. Each handler shortens the printed name with PlayerNameOf, then looks the player
 * up with the table's filter off, since that filter normally shows only listed players. Changes to
 * a record are made between Edit and Post, and messages go out after the table work. Connects,
 * disconnects and foul language hold back a failure until their remaining steps have run; the
 * other handlers let it pass at once.
 */
#include "stats/player_events.h"

#include <exception>
#include <utility>

#include "dataset_base/dataset.h"
#include "dataset_base/field.h"
#include "stats/announcement_queues.h"
#include "stats/ban_rules.h"
#include "stats/moderation_rules.h"
#include "stats/online_list.h"
#include "stats/player_fields.h"
#include "stats/player_name.h"
#include "stats/player_table_steps.h"

namespace stats {

namespace pf = player_fields;

namespace {

// Death Match teams: different for killer and victim, so no kill is a team kill.
constexpr char kDeathMatchKillerTeam[] = "DM1";
constexpr char kDeathMatchVictimTeam[] = "DM2";

// The counters a disconnect clears.
constexpr const char* kSessionCounters[] = {
    pf::CurrentSessionDeaths,   pf::CurrentSessionKills,   pf::CurrentSessionSuicides,
    pf::CurrentSessionRevives,  pf::CurrentMatchTeamKills, pf::CurrentMatchWarnings,
};

// Runs steps, keeping a failure for later so that the caller's steps that
// do not depend on the record still run.
template <typename Steps>
std::exception_ptr RunKeepingFailure(Steps&& steps) {
  try {
    steps();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Comes last in a handler, after the steps that must run regardless; a null pointer means that
// nothing failed.
void RaiseAgainIfFailed(const std::exception_ptr& failure) {
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

PlayerEvents::PlayerEvents(host::TDataSet& table, OnlineList& online, AnnouncementQueues& queues,
                           const EventSettings& settings, ServerCommands& commands,
                           InsertPlayer insert_player)
    : table_(table),
      online_(online),
      queues_(queues),
      settings_(settings),
      commands_(commands),
      insert_player_(std::move(insert_player)) {}

// An unknown player is inserted and welcomed, a banned one is queued for a ban with the record
// left unchanged, and anyone else gets an updated record and a welcome. The online list follows
// the console in all three cases, even when the table work fails.
void PlayerEvents::OnPlayerConnected(const std::string& printed_name, const ConnectFacts& facts) {
  const std::string player_name = PlayerNameOf(printed_name);
  bool welcome = false;
  std::int32_t ban_status = 0;
  std::string ban_reason;
  std::exception_ptr failure = RunKeepingFailure([&] {
    WithFilterOff(table_, [&] {
      if (!LocatePlayer(table_, player_name)) {
        insert_player_(player_name, facts);
        welcome = true;
        return;
      }
      ban_status = IntegerOf(table_, pf::BanStatus);
      if (IsBanned(ban_status)) {
        ban_reason = TextOf(table_, pf::BanReason);
        return;
      }
      table_.Edit();
      table_.FieldByName(pf::PlayerIP)->SetAsString(facts.LastPlayerIp);
      SetInteger(table_, pf::PlayerID, facts.LastPeerId);
      table_.FieldByName(pf::PlayerAccountNumber)->SetAsString(facts.LastAccountNumber);
      RaiseByOne(table_, pf::TimesLoggedOn);
      table_.FieldByName(pf::LastTimeLoggedOn)->SetAsLargeInt(facts.CurrentTime);
      table_.FieldByName(pf::AdminLoggedIn)->SetAsBoolean(false);
      table_.Post();
      // Set only after Post, so a refused update brings no welcome.
      welcome = true;
    });
  });
  if (IsBanned(ban_status)) queues_.QueueBan(player_name, ban_reason, ban_status);
  if (welcome) queues_.QueueWelcome(player_name);
  // A banned player is listed too, until the kick's disconnect takes it off.
  online_.Add(player_name);
  // The new filter is set after WithFilterOff has ended and after the list has changed, so that it
  // includes this player.
  ShowOnlinePlayers();
  RaiseAgainIfFailed(failure);
}

void PlayerEvents::OnPlayerDisconnected(const std::string& printed_name) {
  const std::string player_name = PlayerNameOf(printed_name);
  std::exception_ptr failure = RunKeepingFailure([&] {
    WithFilterOff(table_, [&] {
      if (!LocatePlayer(table_, player_name)) return;
      table_.Edit();
      // An empty team means none until SetPlayerTeam stores the next one.
      table_.FieldByName(pf::Team)->SetAsString(std::string());
      for (const char* counter : kSessionCounters) SetInteger(table_, counter, 0);
      table_.FieldByName(pf::AdminLoggedIn)->SetAsBoolean(false);
      table_.Post();
    });
  });
  // Runs even for a player without a record or after a failure, because the count must fall for
  // each disconnect.
  online_.Remove(player_name);
  ShowOnlinePlayers();
  RaiseAgainIfFailed(failure);
}

void PlayerEvents::OnPlayerKilled(const std::string& printed_killer, const std::string& printed_victim) {
  const std::string killer_name = PlayerNameOf(printed_killer);
  const std::string victim_name = PlayerNameOf(printed_victim);
  // Taken from the online count, not from the number of listed names. With 4 online the threshold
  // is 2, so the third team kill of the match bans; with 5 online it is the fourth.
  const std::int32_t threshold = TeamKillThreshold(online_.Count());
  const bool death_match = settings_.DeathMatch();
  bool team_kill = false;
  std::int32_t ban_hours = 0;
  WithFilterOff(table_, [&] {
    std::string victim_team;
    const bool victim_known = LocatePlayer(table_, victim_name);
    if (victim_known) {
      // The victim's record is finished and posted first, because locating the killer moves the
      // table to another record. The victim's team is kept in a variable for the comparison below.
      table_.Edit();
      victim_team = TextOf(table_, pf::Team);
      RaiseByOne(table_, pf::CurrentSessionDeaths);
      RaiseByOne(table_, pf::TotalDeaths);
      RaiseByOne(table_, WeekFieldName(1, WeeklyFamily::Deaths));
      table_.Post();
    }
    // Without a record for the killer, the victim's death stays counted but nobody is credited or
    // warned.
    if (!LocatePlayer(table_, killer_name)) return;
    table_.Edit();
    std::string killer_team = TextOf(table_, pf::Team);
    if (death_match) {
      killer_team = kDeathMatchKillerTeam;
      victim_team = kDeathMatchVictimTeam;
    }
    // An unknown victim has no team to compare, so the killer gets an ordinary kill.
    team_kill = victim_known && killer_team == victim_team;
    if (team_kill) {
      RaiseByOne(table_, pf::CurrentMatchWarnings);
      RaiseByOne(table_, pf::TotalWarnings);
      const std::int32_t team_kills = RaiseByOne(table_, pf::CurrentMatchTeamKills);
      RaiseByOne(table_, pf::TotalTeamKills);
      // WriteBan works on the record still being edited, so the ban and the raised counters are
      // stored by the same Post.
      if (team_kills > threshold) ban_hours = WriteBan(kTeamKillingReason);
    } else {
      RaiseByOne(table_, pf::CurrentSessionKills);
      RaiseByOne(table_, pf::TotalKills);
      RaiseByOne(table_, WeekFieldName(1, WeeklyFamily::Kills));
    }
    table_.Post();
  });
  // A ban takes the place of the chat warning. A failed Post raises out of the steps above, so
  // neither is sent for a record that was not stored.
  if (ban_hours > 0) {
    queues_.QueueBan(killer_name, kTeamKillingReason, ban_hours);
  } else if (team_kill) {
    Say("say " + killer_name + settings_.TeamKillText() + "\n");
  }
}

void PlayerEvents::OnPlayerSuicide(const std::string& printed_name) {
  const std::string player_name = PlayerNameOf(printed_name);
  WithFilterOff(table_, [&] {
    if (!LocatePlayer(table_, player_name)) return;
    table_.Edit();
    RaiseByOne(table_, pf::CurrentSessionSuicides);
    RaiseByOne(table_, pf::TotalSuicides);
    RaiseByOne(table_, WeekFieldName(1, WeeklyFamily::Suicides));
    table_.Post();
  });
}

void PlayerEvents::SetPlayerTeam(const std::string& printed_name, const std::string& faction_tag) {
  const std::string player_name = PlayerNameOf(printed_name);
  const bool death_match = settings_.DeathMatch();
  WithFilterOff(table_, [&] {
    if (!LocatePlayer(table_, player_name)) return;
    table_.Edit();
    const std::string team =
        death_match ? std::to_string(table_.FieldByName(pf::ID)->AsLargeInt()) : faction_tag;
    table_.FieldByName(pf::Team)->SetAsString(team);
    table_.Post();
  });
}

void PlayerEvents::CheckFoulLanguage(const std::string& printed_speaker,
                                     const std::vector<std::string>& chat_words) {
  if (!HasBannedWord(settings_.BannedWords(), chat_words)) return;
  const std::string speaker_name = PlayerNameOf(printed_speaker);
  std::int32_t ban_hours = 0;
  std::exception_ptr failure = RunKeepingFailure([&] {
    WithFilterOff(table_, [&] {
      if (!LocatePlayer(table_, speaker_name)) return;
      table_.Edit();
      // Team kills raise this counter too. After two team kills in a match, the third banned word
      // brings it to 5, which exceeds the limit of 4 and bans. One chat line counts once, however
      // many banned words it holds.
      if (RaiseByOne(table_, pf::CurrentMatchWarnings) > kBannedWordWarningLimit) {
        ban_hours = WriteBan(kFoulLanguageReason);
      }
      RaiseByOne(table_, pf::TotalWarnings);
      table_.FieldByName(pf::BanReason)->SetAsString(kFoulLanguageReason);
      table_.Post();
    });
  });
  // The warning is said even when the speaker has no record or the update failed.
  Say("say " + speaker_name + settings_.FoulLanguageText() + "\n");
  // ban_hours is set before Post, so a failure after that point must be ruled out before the ban
  // is announced.
  if (ban_hours > 0 && !failure) queues_.QueueBan(speaker_name, kFoulLanguageReason, ban_hours);
  RaiseAgainIfFailed(failure);
}

// Expects the table to be in edit state on the player's record and leaves posting to the caller.
// The hours follow from the total bans as read before RecordBan runs, and callers take a result
// above 0 as the sign of a ban.
std::int32_t PlayerEvents::WriteBan(const char* reason) {
  const std::int32_t hours = BanHoursFor(IntegerOf(table_, pf::TotalBans));
  RecordBan(table_, hours, reason);
  return hours;
}

void PlayerEvents::Say(const std::string& text) { commands_.SendServerCommand(text); }

// The table does not follow the list by itself, so this must run after each Add or Remove.
void PlayerEvents::ShowOnlinePlayers() { table_.SetFilterText(online_.FilterText()); }

}  // namespace stats
