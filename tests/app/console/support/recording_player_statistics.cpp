// The recording stand-in of the player statistics.
#include "tests/app/console/support/recording_player_statistics.h"

#include <stdexcept>

namespace app {

// Matches the bare name, without brackets or arguments, so "QueueBan" fails for every player. The
// call is recorded before the throw, which lets a test see that it was made.
void RecordingPlayerStatistics::RecordOrFail(std::string_view name,
                                             std::initializer_list<std::string_view> arguments) {
  Record(name, arguments);
  if (!failing_call.empty() && name == failing_call) {
    throw std::runtime_error(std::string(name) + " failed");
  }
}

void RecordingPlayerStatistics::OpenPlayerDatabase(const std::string& stem) {
  RecordOrFail("OpenPlayerDatabase", {stem});
}
void RecordingPlayerStatistics::CreatePlayerDatabase(const std::string& stem) {
  RecordOrFail("CreatePlayerDatabase", {stem});
}
void RecordingPlayerStatistics::ClearOnlineList() { RecordOrFail("ClearOnlineList"); }
void RecordingPlayerStatistics::ClearQueues() { RecordOrFail("ClearQueues"); }
void RecordingPlayerStatistics::QueueBan(const std::string& player_name, const std::string& reason,
                                         std::int32_t hours) {
  // The number's temporary text lives until the end of this statement, and Record copies it into
  // the call before then. The views passed along must not be kept any longer.
  RecordOrFail("QueueBan", {player_name, reason, std::to_string(hours)});
}
void RecordingPlayerStatistics::ProcessWelcomeQueue() { RecordOrFail("ProcessWelcomeQueue"); }
void RecordingPlayerStatistics::ProcessBanQueue() { RecordOrFail("ProcessBanQueue"); }
void RecordingPlayerStatistics::OnPlayerConnected(const std::string& player_name) {
  RecordOrFail("OnPlayerConnected", {player_name});
}
void RecordingPlayerStatistics::OnPlayerDisconnected(const std::string& player_name) {
  RecordOrFail("OnPlayerDisconnected", {player_name});
}
void RecordingPlayerStatistics::OnPlayerKilled(const std::string& killer_name,
                                               const std::string& victim_name) {
  // The killer comes first and the victim second, so tests that compare whole calls also check
  // that the two weren't swapped.
  RecordOrFail("OnPlayerKilled", {killer_name, victim_name});
}
void RecordingPlayerStatistics::OnPlayerSuicide(const std::string& player_name) {
  RecordOrFail("OnPlayerSuicide", {player_name});
}
void RecordingPlayerStatistics::CheckFoulLanguage(const std::string& player_name, int first_token) {
  // The token position is recorded as a plain number, so a test sees where the caller placed the
  // start of the text and not the text itself.
  RecordOrFail("CheckFoulLanguage", {player_name, std::to_string(first_token)});
}
void RecordingPlayerStatistics::HandleAdminCommand(const std::string& player_name, int first_token) {
  RecordOrFail("HandleAdminCommand", {player_name, std::to_string(first_token)});
}
void RecordingPlayerStatistics::HandlePlayerCommand(const std::string& player_name,
                                                    int first_token) {
  RecordOrFail("HandlePlayerCommand", {player_name, std::to_string(first_token)});
}
void RecordingPlayerStatistics::ResetMatchCounters() { RecordOrFail("ResetMatchCounters"); }
void RecordingPlayerStatistics::SetPlayerTeam(const std::string& player_name,
                                              const std::string& faction_tag) {
  RecordOrFail("SetPlayerTeam", {player_name, faction_tag});
}
void RecordingPlayerStatistics::ClearScoreList() { RecordOrFail("ClearScoreList"); }
void RecordingPlayerStatistics::AddScoreEntry(const std::string& player_name,
                                              const std::string& faction_tag,
                                              const std::string& score_token) {
  RecordOrFail("AddScoreEntry", {player_name, faction_tag, score_token});
}
void RecordingPlayerStatistics::AwardLeaders() { RecordOrFail("AwardLeaders"); }
void RecordingPlayerStatistics::CountDownBans() { RecordOrFail("CountDownBans"); }
void RecordingPlayerStatistics::BuildRankLists() { RecordOrFail("BuildRankLists"); }
void RecordingPlayerStatistics::RecomputeWeeklyTotals() { RecordOrFail("RecomputeWeeklyTotals"); }
void RecordingPlayerStatistics::RollWeeklyStats() { RecordOrFail("RollWeeklyStats"); }

// Sets this walk back to its first slice and leaves the others where they are. The start isn't
// recorded, so it never shows up in Calls().
void RecordingPlayerStatistics::StartWalk(PlayerWalk walk) { walk_place_[static_cast<int>(walk)] = 0; }

// Answers false while slices remain. With walk_slices at 3, two calls answer false and the third
// records the job and answers true. The time limit is ignored, so the number of slices depends on
// the test's setting alone.
bool RecordingPlayerStatistics::ContinueWalk(PlayerWalk walk, const OutOfTime&) {
  ++slices_run;
  if (++walk_place_[static_cast<int>(walk)] < walk_slices) return false;
  // Must come before the switch, since RecordOrFail may throw. A walk that fails then begins again
  // from zero instead of ending at its next slice.
  walk_place_[static_cast<int>(walk)] = 0;
  switch (walk) {
    // Leaves the same record as a direct CountDownBans call, so tests compare the same text
    // whether the job ran whole or in slices.
    case PlayerWalk::kCountDownBans: RecordOrFail("CountDownBans"); break;
    case PlayerWalk::kRecomputeWeeklyTotals: RecordOrFail("RecomputeWeeklyTotals"); break;
    case PlayerWalk::kRollWeeklyStats: RecordOrFail("RollWeeklyStats"); break;
  }
  // Not reached when the job is the failing call; the caller then gets the exception instead of an
  // answer.
  return true;
}

}  // namespace app
