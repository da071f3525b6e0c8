// The popup menu's actions on the selected player.
#include "app/forms/player_grid_actions.h"

#include <string>
#include <utility>
#include <vector>

#include "app/console/services/player_statistics.h"
#include "app/console/services/player_tables.h"
#include "dataset_base/dataset.h"
#include "dataset_base/field.h"
#include "platform/clock.h"
#include "platform/console_text.h"
#include "stats/ban_rules.h"
#include "stats/player_fields.h"
#include "stats/player_table_steps.h"

namespace app::forms {
namespace {

namespace field = stats::player_fields;

// The fields one clear action resets, by the value they are reset to.
struct ClearedFields {
  // These lists hold field names, not values; Clear looks each one up in the table it is given.
  std::vector<std::string> zero_integers;
  std::vector<std::string> zero_floats;
  std::vector<std::string> empty_texts;
  std::vector<std::string> false_booleans;
};

// Lists the fixed names first, then adds the weekly ones in a loop. The initializer is positional:
// integers, floats, texts, booleans, in the order the struct declares them.
ClearedFields MakeStatisticsFields() {
  ClearedFields cleared{
      {field::CurrentSessionKills, field::TotalKills, field::CurrentSessionDeaths, field::TotalDeaths,
       field::CurrentSessionSuicides, field::TotalSuicides, field::CurrentSessionRevives, field::TotalRevives,
       field::TotalMatchLeader_1, field::TotalMatchLeader_2, field::TotalMatchLeader_3, field::TotalTeamLeader_1,
       field::TotalTeamLeader_2, field::TotalTeamLeader_3, field::CurrentMatchLeader_1,
       field::CurrentMatchLeader_2, field::CurrentMatchLeader_3, field::CurrentTeamLeader_1,
       field::CurrentTeamLeader_2, field::CurrentTeamLeader_3, field::CustomInteger_1, field::CustomInteger_2,
       field::CustomInteger_3, field::CustomInteger_4},
      {field::WeeklyKDRatio, field::CustomFloat_1, field::CustomFloat_2, field::CustomFloat_3,
       field::CustomFloat_4},
      {field::CustomString_1, field::CustomString_2},
      {},
  };
  // Each family adds its total and then one name per week slot, counted from 1 up to and including
  // kWeekSlotCount. A family therefore contributes kWeekSlotCount + 1 names.
  for (stats::WeeklyFamily family : stats::kWeeklyFamilies) {
    cleared.zero_integers.push_back(stats::WeeklyTotalFieldName(family));
    for (int slot = 1; slot <= stats::kWeekSlotCount; ++slot) {
      cleared.zero_integers.push_back(stats::WeekFieldName(slot, family));
    }
  }
  return cleared;
}

// TimesLoggedOn and LastTimeLoggedOn are set apart: they start a new log-on.
ClearedFields MakeDataFields() {
  // The empty second list stands for zero_floats. All four members have the same type, so leaving
  // it out would still compile, but the texts would be reset as floats and the booleans as texts.
  return {
      {field::CurrentMatchTeamKills, field::TotalTeamKills, field::WatchCounter, field::CurrentMatchWarnings,
       field::TotalWarnings, field::TotalBans, field::BanStatus, field::AdminWarnCnt, field::AdminKickCnt,
       field::AdminBanCnt},
      {},
      {field::BanReason, field::PlayerPassword},
      {field::AdminLoggedIn, field::AdminWarn, field::AdminKick, field::AdminBan, field::AdminEnd,
       field::AdminReStart, field::AdminExtend, field::AdminShuffle, field::AdminCaptain, field::AdminSkip,
       field::AdminWatch, field::AdminSpecial},
  };
}

// Sets values only. The caller must already have the record in an edit and must post it
// afterwards, which is what ChangeSelected does around its callback.
void Clear(host::TDataSet& table, const ClearedFields& cleared) {
  for (const std::string& name : cleared.zero_integers) table.FieldByName(name)->SetAsInteger(0);
  for (const std::string& name : cleared.zero_floats) table.FieldByName(name)->SetAsFloat(0.0);
  for (const std::string& name : cleared.empty_texts) table.FieldByName(name)->SetAsString(std::string());
  for (const std::string& name : cleared.false_booleans) table.FieldByName(name)->SetAsBoolean(false);
}

// Runs while a failure is on its way out, so it never raises itself.
void CancelPendingEdit(host::TDataSet& table) noexcept {
  // Cancel is called only while an edit or insert is open; if Edit itself failed, there may be
  // nothing to cancel. The catch-all is needed because an exception leaving a noexcept function
  // ends the program.
  try {
    if (table.State() == host::dsEdit || table.State() == host::dsInsert) table.Cancel();
  } catch (...) {
    // The original failure is what the operator needs to see.
  }
}

}  // namespace

PlayerGridActions::PlayerGridActions(app::PlayerTables& tables, app::PlayerStatistics& statistics,
                                     SendCommand send_command, const platform::Clock& clock)
    : tables_(tables), statistics_(statistics), send_command_(std::move(send_command)), clock_(clock) {}

// Asks for the table anew on each call, so no action keeps a pointer from an earlier one. The
// tests run in order: null first, then closed, then empty.
host::TDataSet* PlayerGridActions::SelectedPlayer() {
  host::TDataSet* table = tables_.Table1Dataset();
  if (table == nullptr || !table->Active() || table->IsEmpty()) return nullptr;
  return table;
}

// Puts Edit and Post around the callback, so all the changes of one action go out in a single
// post. The callback only sets fields; it must not post or cancel by itself. The bool lets a
// caller hold back follow-up work when no record was selected.
bool PlayerGridActions::ChangeSelected(const std::function<void(host::TDataSet& table)>& change) {
  host::TDataSet* table = SelectedPlayer();
  if (table == nullptr) return false;
  try {
    table->Edit();
    change(*table);
    table->Post();
  } catch (...) {
    CancelPendingEdit(*table);
    // Rethrows the same exception once the edit is cancelled, so the caller's code after
    // ChangeSelected does not run.
    throw;
  }
  return true;
}

void PlayerGridActions::KickPlayer() {
  host::TDataSet* table = SelectedPlayer();
  if (table == nullptr) return;
  // Reads the name without opening an edit, so a kick leaves the state of the table as it was.
  const std::string name = stats::TextOf(*table, field::PlayerName);
  // A marked name would kick whoever carries the mark, not this player.
  if (platform::IsIntactText(name)) send_command_("net_KickClient " + name + "\n");
}

// Changes the record first and queues the ban second. The name and the hours are captured by
// reference, so the values taken from the record inside the edit are still there for QueueBan
// after the post.
void PlayerGridActions::BanPlayer() {
  std::string name;
  std::int32_t hours = 0;
  const bool posted = ChangeSelected([&](host::TDataSet& table) {
    name = stats::TextOf(table, field::PlayerName);
    const std::int32_t total_bans = stats::IntegerOf(table, field::TotalBans);
    // The length comes from the count before this ban. With no earlier ban it is 0 × 6 + 2 = 2
    // hours and TotalBans becomes 1; with three it is 3 × 6 + 2 = 20 hours and TotalBans becomes
    // 4.
    hours = stats::BanHoursFor(total_bans);
    stats::SetInteger(table, field::BanStatus, hours);
    stats::SetInteger(table, field::TotalBans, stats::TotalBansAfterBan(total_bans));
    table.FieldByName(field::BanReason)->SetAsString(kOperatorBanStoredReason);
  });
  // Reached with true only after a successful post: without a selected record posted is false, and
  // a failed post leaves by exception.
  if (posted) statistics_.QueueBan(name, kOperatorBanAnnouncedReason, hours);
}

void PlayerGridActions::WatchPlayer() {
  // The result is ignored because nothing follows the post; without a selected player the click
  // simply has no effect.
  ChangeSelected([](host::TDataSet& table) { stats::RaiseByOne(table, field::WatchCounter); });
}

void PlayerGridActions::ClearPlayerStats() {
  // The list is built on the first call and kept for later ones. Being static, it can be used in
  // the lambda without a capture.
  static const ClearedFields statistics = MakeStatisticsFields();
  ChangeSelected([](host::TDataSet& table) { Clear(table, statistics); });
}

void PlayerGridActions::ClearPlayerData() {
  static const ClearedFields data = MakeDataFields();
  // The time is read once, before the edit opens, and handed to the callback by value.
  const std::int64_t now = clock_.Now();
  ChangeSelected([now](host::TDataSet& table) {
    stats::SetInteger(table, field::TimesLoggedOn, 1);
    table.FieldByName(field::LastTimeLoggedOn)->SetAsLargeInt(now);
    // Runs inside the same edit as the two log-on fields, so the new log-on and the cleared data
    // are posted together or not at all.
    Clear(table, data);
  });
}

}  // namespace app::forms
