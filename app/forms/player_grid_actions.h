// What the main grid's popup menu does to the selected player, the current
// record of QBXTable1: kick, ban, mark as watched, and the two clears.
//
// Every action needs a selected player: on a grid that shows no record
// (no table, a closed one, or no row) it does nothing, so no empty record is
// inserted and no command goes out with an empty name.
//
// An edit or post that fails raises to the caller (the window's exception
// display); the edit is cancelled first, so the half-changed record is not
// posted later by someone else's Post. A ban whose post failed is not
// queued.
//
// Thread safety: none; every call comes from the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace host {
class TDataSet;
}

namespace platform {
class Clock;
}

namespace app {
class PlayerStatistics;
class PlayerTables;
}  // namespace app

namespace app::forms {

// The operator's ban, as stored in BanReason and as announced in chat.
inline constexpr char kOperatorBanStoredReason[] = "Local MisConduct";
inline constexpr char kOperatorBanAnnouncedReason[] = "Local Misconduct";

class PlayerGridActions {
 public:
  // Writes one command to the game server; the text carries its "\n".
  using SendCommand = std::function<void(const std::string& text)>;

  // Everything borrowed must outlive the actions.
  PlayerGridActions(app::PlayerTables& tables, app::PlayerStatistics& statistics, SendCommand send_command,
                    const platform::Clock& clock);

  // "net_KickClient <name>\n"; the record is not changed. Nothing is sent for
  // a name holding a control byte or its mark (platform/console_text.h).
  void KickPlayer();
  // BanStatus := TotalBans × 6 + 2 hours, TotalBans + 1, BanReason
  // "Local MisConduct"; then the ban is queued for its announcement and kick.
  void BanPlayer();
  // WatchCounter + 1.
  void WatchPlayer();
  // Zeroes the kill, death, suicide, revive and leader counters, the weekly
  // totals and history, the KD ratio and the custom fields.
  void ClearPlayerStats();
  // One log-on as of now; zeroes team kills, watch, warnings and bans;
  // removes the ban reason, the password and every administrator right.
  void ClearPlayerData();

 private:
  // QBXTable1 when it shows a selected record; null otherwise.
  host::TDataSet* SelectedPlayer();
  // Edits the selected record with change and posts it; false when there is
  // none. A failure cancels the edit and raises.
  bool ChangeSelected(const std::function<void(host::TDataSet& table)>& change);

  app::PlayerTables& tables_;
  app::PlayerStatistics& statistics_;
  SendCommand send_command_;
  const platform::Clock& clock_;
};

}  // namespace app::forms
