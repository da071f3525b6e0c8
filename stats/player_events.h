// The player records' side of the console events: connects, disconnects,
// kills, suicides, team listings and chat with banned words, with the
// automatic moderation (team-kill and banned-word warnings and bans).
//
// Every update goes through the main player table (QBXTable1), which is
// kept filtered to the online players: a handler turns the filter off for
// its look-ups and on again before it returns, on every path. A player is
// found by the exact, case-sensitive name and changed by edit, field
// assignments and post, one record at a time. Warnings are said at once;
// bans and welcomes go to the queues.
//
// Names are taken as the server printed them and cut by the one name rule
// (player_name.h) on the way in; the records, the online list, the queues
// and what is said all use the cut name.
//
// A failing record step raises to the caller after the table is filtered
// again; what does not depend on the record still happens first: the
// online list follows connects and disconnects, and a banned word is
// warned about even when the speaker's record cannot be written.
//
// Thread safety: none; the supervision's tick calls one handler at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "stats/event_services.h"

namespace host {
class TDataSet;
}

namespace stats {

class AnnouncementQueues;
class OnlineList;

class PlayerEvents {
 public:
  // Appends and posts a new player's record on the main table (its filter
  // is off while this runs).
  using InsertPlayer = std::function<void(const std::string& player_name, const ConnectFacts& facts)>;

  // Everything is borrowed and must outlive the handlers.
  PlayerEvents(host::TDataSet& table, OnlineList& online, AnnouncementQueues& queues,
               const EventSettings& settings, ServerCommands& commands, InsertPlayer insert_player);
  PlayerEvents(const PlayerEvents&) = delete;
  PlayerEvents& operator=(const PlayerEvents&) = delete;

  // A new name gets a record and a welcome; a known one its connect counted
  // and a welcome, unless it is banned: then the ban is announced and the
  // player kicked, nothing counted. Either way the player is listed online.
  void OnPlayerConnected(const std::string& player_name, const ConnectFacts& facts);
  // Clears the session and match counters, the team and the administrator
  // login; takes the player off the online list.
  void OnPlayerDisconnected(const std::string& player_name);
  // Counts the victim's death; then the killer's kill, or, between team
  // mates, a team-kill warning that past the threshold becomes a ban. A
  // victim without a record has no known team: the killer gets a kill.
  void OnPlayerKilled(const std::string& killer_name, const std::string& victim_name);
  void OnPlayerSuicide(const std::string& player_name);
  // The faction tag from a team listing; in Death Match the player's own
  // record number, so that nobody shares a team.
  void SetPlayerTeam(const std::string& player_name, const std::string& faction_tag);
  // chat_words: the line's words from the first chat word on. A banned word
  // warns the speaker; the fifth warning of a match bans.
  void CheckFoulLanguage(const std::string& speaker_name, const std::vector<std::string>& chat_words);

 private:
  void Say(const std::string& text);
  // Writes a ban into the record being edited; the hours it lasts.
  std::int32_t WriteBan(const char* reason);
  // Sets the main table's filter to the online list's.
  void ShowOnlinePlayers();

  host::TDataSet& table_;
  OnlineList& online_;
  AnnouncementQueues& queues_;
  const EventSettings& settings_;
  ServerCommands& commands_;
  InsertPlayer insert_player_;
};

}  // namespace stats
