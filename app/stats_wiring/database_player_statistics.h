// The player statistics the manager runs on: the player database on its
// three connections, the online list that filters the main table, the ban
// and welcome queues, the console-event handlers, the chat commands, the
// match's score list and leader awards, the weekly ranking and the
// periodic jobs, behind the seam the server supervision calls.
//
// Made before the supervision (which opens the database at start-up) and
// attached to it once it exists: the handlers then read the parsed line's
// tokens and the last connection values from its state and send their
// commands through its host. Until then commands go nowhere.
//
// Thread safety: none; everything runs on the GUI thread.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/console/services/player_statistics.h"
#include "app/stats_wiring/chat_map_rotation.h"
#include "app/stats_wiring/console_event_settings.h"
#include "stats/admin_commands.h"
#include "stats/announcement_queues.h"
#include "stats/leader_awards.h"
#include "stats/online_list.h"
#include "stats/player_commands.h"
#include "stats/player_database.h"
#include "stats/player_events.h"
#include "stats/rank_lists.h"
#include "stats/sliced_walk.h"

namespace config {
struct ConfigRecord;
class MapRotation;
}  // namespace config

namespace platform {
class Clock;
}

namespace app {

class ServerHost;
class Supervisor;
struct ConsoleState;

class DatabasePlayerStatistics : public PlayerStatistics {
 public:
  // Shows a task-modal message box: text, caption.
  using ShowMessage = std::function<void(const std::string& text, const std::string& caption)>;

  // The database file lives in base_directory. record, clock and the
  // message box are borrowed and must outlive the statistics.
  // REQUIRES: qbx::StartEngine() ran.
  DatabasePlayerStatistics(const std::string& base_directory, const config::ConfigRecord& record,
                           platform::Clock& clock, ShowMessage show_message);
  ~DatabasePlayerStatistics() override;
  DatabasePlayerStatistics(const DatabasePlayerStatistics&) = delete;
  DatabasePlayerStatistics& operator=(const DatabasePlayerStatistics&) = delete;

  // Reads the tokens and the connection values from the supervisor's state,
  // sends through its host and the game mode from ui. Both borrowed.
  void AttachSupervision(Supervisor& supervisor, const SupervisorUi& ui);
  // Where the administrators' map commands go: rotation keeps the forced
  // map (borrowed), next_map draws the next random map and sends it.
  void BindMapRotation(config::MapRotation& rotation, std::function<void()> next_map) {
    map_rotation_.Bind(rotation, std::move(next_map));
  }
  // Where the banned words are read (the ban configuration window's memo).
  void BindBannedWords(std::function<std::vector<std::string>()> banned_words) {
    settings_.BindBannedWords(std::move(banned_words));
  }

  stats::PlayerDatabase& Database() { return database_; }
  const stats::OnlineList& Online() const { return online_; }

  // PlayerStatistics.
  void OpenPlayerDatabase(const std::string& stem) override;
  void CreatePlayerDatabase(const std::string& stem) override;
  void ClearOnlineList() override { online_.Clear(); }
  std::string OnlineFilterText() const override { return online_.FilterText(); }
  void ClearQueues() override { queues_.ClearQueues(); }
  void QueueBan(const std::string& player_name, const std::string& reason, std::int32_t hours) override {
    queues_.QueueBan(player_name, reason, hours);
  }
  void ProcessWelcomeQueue() override { queues_.ProcessWelcomeQueue(); }
  void ProcessBanQueue() override { queues_.ProcessBanQueue(); }
  void OnPlayerConnected(const std::string& player_name) override;
  void OnPlayerDisconnected(const std::string& player_name) override;
  void OnPlayerKilled(const std::string& killer_name, const std::string& victim_name) override;
  void OnPlayerSuicide(const std::string& player_name) override;
  void CheckFoulLanguage(const std::string& player_name, int first_token) override;
  void HandleAdminCommand(const std::string& player_name, int first_token) override;
  void HandlePlayerCommand(const std::string& player_name, int first_token) override;
  void ClearScoreList() override { score_list_.Clear(); }
  void AddScoreEntry(const std::string& player_name, const std::string& faction_tag,
                     const std::string& score_token) override {
    score_list_.Add(player_name, faction_tag, score_token);
  }
  void AwardLeaders() override;
  void ResetMatchCounters() override;
  void SetPlayerTeam(const std::string& player_name, const std::string& faction_tag) override;
  void CountDownBans() override;
  void BuildRankLists() override;
  void RecomputeWeeklyTotals() override;
  void RollWeeklyStats() override;
  void StartWalk(PlayerWalk walk) override;
  bool ContinueWalk(PlayerWalk walk, const OutOfTime& out_of_time) override;

 private:
  // The supervision's command writer once attached; nowhere before.
  class AttachedCommands : public stats::ServerCommands {
   public:
    void SendServerCommand(const std::string& text) override;
    ServerHost* host = nullptr;  // not owned
  };

  // The parsed chat line's words from first_token to the last token.
  std::vector<std::string> ChatWords(int first_token) const;

  platform::Clock& clock_;
  ShowMessage show_message_;
  ConsoleState* state_ = nullptr;  // the supervisor's; null until attached
  ConsoleEventSettings settings_;
  AttachedCommands commands_;
  stats::PlayerDatabase database_;
  stats::OnlineList online_;
  stats::RankLists rank_lists_;  // the welcome's weekly rank
  std::array<stats::SlicedWalk, kPlayerWalkCount> walks_;  // by PlayerWalk
  stats::AnnouncementQueues queues_;
  stats::PlayerEvents events_;
  ChatMapRotation map_rotation_;
  stats::AdminCommands admin_commands_;
  stats::PlayerCommands player_commands_;
  stats::ScoreList score_list_;  // the last score listing, for the leader awards
};

}  // namespace app
