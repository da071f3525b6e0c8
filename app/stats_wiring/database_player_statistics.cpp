/*
 * Joins the server supervision to the player database: game events, chat commands, announcements
 * and periodic jobs are handed to stats objects and functions that share one database, one online
 * list and one command sender. The constructor wires these together, and AttachSupervision later
 * supplies the console state and the host for commands. Before that, commands are dropped, chat
 * words are empty and a connect carries only the time. Periodic jobs run either whole or in slices
 * through StartWalk and ContinueWalk.
 */
#include "app/stats_wiring/database_player_statistics.h"

#include <exception>
#include <utility>

#include "app/console/console_state.h"
#include "app/console/server_host.h"
#include "app/console/supervisor.h"
#include "app/console/token_table.h"
#include "engine/core/values/datetime_encoding.h"
#include "engine/core/values/datetime_text.h"
#include "dataset_base/field.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "stats/match_jobs.h"
#include "stats/player_fields.h"
#include "stats/weekly_totals.h"

namespace app {

namespace {

// The last token a chat line can fill.
constexpr int kLastChatToken = TokenTable::kSlotCount - 1;

// The same eight characters whatever the password, so its length does not show either.
constexpr char kHiddenPassword[] = "********";

// Every grid on the table shows a set administrator password as asterisks
// and the last connect, stored as seconds since 1970, as a local date and
// time, whichever columns the operator chooses; the fields are made anew at
// each open, so the rules are given them then.
void SetDisplayTextsWhenOpened(host::TDataSet& table, const platform::Clock& clock) {
  // The handler keeps a reference to the clock, which must therefore outlive the table. A table
  // without one of the two columns is passed over for that column.
  table.AfterOpen = [&clock](host::TDataSet& dataset) {
    if (host::TField* password = dataset.FindField(stats::player_fields::PlayerPassword)) {
      password->OnGetText = [](const host::TField&, std::string& text) {
        // An empty password stays empty, so a grid still tells players with a password from those
        // without.
        if (!text.empty()) text = kHiddenPassword;
      };
    }
    if (host::TField* last_connect = dataset.FindField(stats::player_fields::LastTimeLoggedOn)) {
      last_connect->OnGetText = [&clock](const host::TField& field, std::string& text) {
        // A player with no recorded connect keeps the text the field supplied, rather than showing
        // a date in 1970.
        if (field.IsNull()) return;
        // Where local time is one hour ahead of UTC, a stored 86400 becomes 2 January 1970,
        // 01:00:00.
        const platform::TickTime local = clock.ToLocal(field.AsLargeInt());
        try {
          // The date and the time of day are encoded apart and added into one value. text is
          // assigned only once the whole conversion has succeeded, so an exception leaves it
          // untouched.
          text = qbx::DateTimeToText(qbx::EncodeDate(local.year, local.month, local.day) +
                                         qbx::EncodeTime(local.hour, local.minute, local.second, 0),
                                     platform::CurrentFormatSettings());
        } catch (const std::exception&) {
          // A time no calendar date holds keeps showing its number.
        }
      };
    }
  };
}

}  // namespace

// Text sent while no host is attached is lost, not kept for later.
void DatabasePlayerStatistics::AttachedCommands::SendServerCommand(const std::string& text) {
  if (host != nullptr) host->SendServerCommand(text);
}

// Members are built in the order the class declares them, not the order of this list. The queues,
// events and command handlers take references to settings_, commands_, database_ and online_, so
// those must stay declared above them. The two callbacks capture this, which holds because the
// class cannot be copied.
DatabasePlayerStatistics::DatabasePlayerStatistics(const std::string& base_directory,
                                                   const config::ConfigRecord& record,
                                                   platform::Clock& clock, ShowMessage show_message)
    : clock_(clock),
      show_message_(std::move(show_message)),
      settings_(record),
      database_(base_directory),
      queues_(commands_, settings_,
              [this](const std::string& player_name) { return rank_lists_.WeeklyKillRank(player_name); }),
      events_(database_.QBXTable1, online_, queues_, settings_, commands_,
              [this](const std::string& player_name, const stats::ConnectFacts& facts) {
                // Runs when the event handlers ask for a new player; of the connect facts, the
                // peer id is not passed on to the database.
                database_.InsertNewPlayer(
                    {player_name, facts.LastPlayerIp, facts.LastAccountNumber, facts.CurrentTime});
              }),
      map_rotation_(record),
      admin_commands_(database_, queues_, map_rotation_, commands_),
      player_commands_(database_, commands_) {
  // Each of the three tables has its own fields and its own AfterOpen, so the display rules are
  // set on all of them, before any is opened.
  for (qbx::TQBXTable* table : {&database_.QBXTable1, &database_.QBXTable2, &database_.QBXTable3}) {
    SetDisplayTextsWhenOpened(*table, clock_);
  }
}

DatabasePlayerStatistics::~DatabasePlayerStatistics() = default;

// Only pointers into the supervisor and the window are kept, so both must stay alive as long as
// events or commands can arrive.
void DatabasePlayerStatistics::AttachSupervision(Supervisor& supervisor, const SupervisorUi& ui) {
  state_ = &supervisor.State();
  commands_.host = &supervisor.Host();
  settings_.AttachUi(ui);
}

// The list is cleared after the open, so names gathered under the previous database do not stay in
// the online filter. If the open throws, the list is left as it was.
void DatabasePlayerStatistics::OpenPlayerDatabase(const std::string& stem) {
  database_.OpenPlayerDatabase(stem);
  online_.Clear();
}

// The online list is cleared even when the database already existed and only the message was
// shown.
void DatabasePlayerStatistics::CreatePlayerDatabase(const std::string& stem) {
  if (database_.CreatePlayerDatabase(stem) == stats::CreateOutcome::kAlreadyExists && show_message_) {
    show_message_(stats::kDatabaseExistsText, stats::kDatabaseExistsCaption);
  }
  online_.Clear();
}

// The state holds just the latest connection's values, so they are copied now, before a later line
// can replace them. The time comes from the clock even when no state is attached.
void DatabasePlayerStatistics::OnPlayerConnected(const std::string& player_name) {
  stats::ConnectFacts facts;
  if (state_ != nullptr) {
    facts.LastPlayerIp = state_->LastPlayerIp;
    facts.LastPeerId = state_->LastPeerId;
    facts.LastAccountNumber = state_->LastAccountNumber;
  }
  facts.CurrentTime = clock_.Now();
  events_.OnPlayerConnected(player_name, facts);
}

void DatabasePlayerStatistics::OnPlayerDisconnected(const std::string& player_name) {
  events_.OnPlayerDisconnected(player_name);
}

void DatabasePlayerStatistics::OnPlayerKilled(const std::string& killer_name,
                                              const std::string& victim_name) {
  events_.OnPlayerKilled(killer_name, victim_name);
}

void DatabasePlayerStatistics::OnPlayerSuicide(const std::string& player_name) {
  events_.OnPlayerSuicide(player_name);
}

// Copies the tokens, so the words do not depend on the table afterwards. The last slot is
// included: with ten slots and first_token 7, the result is tokens 7, 8 and 9. A first_token past
// the last slot gives an empty list.
std::vector<std::string> DatabasePlayerStatistics::ChatWords(int first_token) const {
  std::vector<std::string> chat_words;
  if (state_ != nullptr) {
    for (int index = first_token; index <= kLastChatToken; ++index) {
      chat_words.emplace_back(state_->TokenTable.Token(index));
    }
  }
  return chat_words;
}

void DatabasePlayerStatistics::CheckFoulLanguage(const std::string& player_name, int first_token) {
  events_.CheckFoulLanguage(player_name, ChatWords(first_token));
}

void DatabasePlayerStatistics::HandleAdminCommand(const std::string& player_name, int first_token) {
  admin_commands_.HandleAdminCommand(player_name, ChatWords(first_token));
}

void DatabasePlayerStatistics::HandlePlayerCommand(const std::string& player_name, int first_token) {
  player_commands_.HandlePlayerCommand(player_name, ChatWords(first_token));
}

// Works on the entries added since the last ClearScoreList and does not clear them itself.
void DatabasePlayerStatistics::AwardLeaders() { stats::AwardLeaders(database_.QBXTable1, score_list_); }

void DatabasePlayerStatistics::SetPlayerTeam(const std::string& player_name,
                                             const std::string& faction_tag) {
  events_.SetPlayerTeam(player_name, faction_tag);
}

// The filter text is taken from the online list at the moment of the call.
void DatabasePlayerStatistics::ResetMatchCounters() {
  stats::ResetMatchCounters(database_, online_.FilterText());
}

void DatabasePlayerStatistics::CountDownBans() { stats::CountDownBans(database_); }

// Fills the same lists from which the welcome queue's callback reads a player's weekly rank.
void DatabasePlayerStatistics::BuildRankLists() { rank_lists_.BuildRankLists(database_); }

void DatabasePlayerStatistics::RecomputeWeeklyTotals() { stats::RecomputeWeeklyTotals(database_); }

void DatabasePlayerStatistics::RollWeeklyStats() { stats::RollWeeklyStats(database_); }

// Resets the place of this walk alone; the others keep theirs. The enum value is the array index,
// so values must run from 0 to kPlayerWalkCount - 1.
void DatabasePlayerStatistics::StartWalk(PlayerWalk walk) { walks_[static_cast<int>(walk)].Restart(); }

// place is a reference into walks_, so the progress of one slice is still there at the next call.
// A new PlayerWalk value needs its own case here as well as room in the array.
bool DatabasePlayerStatistics::ContinueWalk(PlayerWalk walk, const OutOfTime& out_of_time) {
  stats::SlicedWalk& place = walks_[static_cast<int>(walk)];
  switch (walk) {
    case PlayerWalk::kCountDownBans: return stats::CountDownBansSlice(database_, place, out_of_time);
    case PlayerWalk::kRecomputeWeeklyTotals:
      return stats::RecomputeWeeklyTotalsSlice(database_, place, out_of_time);
    case PlayerWalk::kRollWeeklyStats: return stats::RollWeeklyStatsSlice(database_, place, out_of_time);
  }
  // Reached only when walk matches none of the cases above.
  return true;
}

}  // namespace app
