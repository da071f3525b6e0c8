// The administrators' chat commands: a word beginning "sa-" as the first
// word of a public chat line, with up to two arguments after it.
//
//   sa-pass <password>   log in                     (AdminWarn)
//   sa-warn <player>     warn; the fifth bans 4 h   (AdminWarn)
//   sa-kick <player>     kick                       (AdminKick)
//   sa-ban <player> <h>  ban for h hours (6 below 1) (AdminBan)
//   sa-end sa-rst sa-ext sa-shuf                    (AdminEnd, AdminReStart,
//                        end, restart, extend the    AdminExtend,
//                        match, shuffle the teams    AdminShuffle)
//   sa-cap <player>      change a captain           (AdminCaptain)
//   sa-skip              skip the map               (AdminSkip)
//   sa-wat               count a watch              (AdminWatch)
//   sa-sp 0 <index>      force the next random map  (AdminSpecial)
//
// Gates, in order: the speaker has a record on the main table (QBXTable1)
// as its filter stands (normally the online players) and its AdminWarn
// flag, without which nothing is heard, not even the login; every command
// but the login needs AdminLoggedIn, which a matching non-empty password
// sets and every connect and disconnect clears; then the command's own
// right. A target is looked up on the third connection (QBXTable3) as its
// filter stands, a warned one on the main table too. A command that ran is
// confirmed with "say admin_ok"; a refusal (a gate, a wrong password, an
// unknown target, an unknown word) is never answered.
//
// A ban from "sa-ban" or the fifth "sa-warn" is written into the target's
// record like every other ban (BanStatus, TotalBans, BanReason "MisConduct"),
// so the kicked player stays out for its hours, and then queued to be said
// and kicked. Names and arguments holding a control character, which could
// end a command line to the server and start another, end the command
// silently. Names are cut by the name rule (player_name.h); a password is
// compared whole.
//
// Thread safety: none; the supervision's tick calls it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stats {

class AnnouncementQueues;
class MapRotationControl;
class PlayerDatabase;
class ServerCommands;

class AdminCommands {
 public:
  // Everything is borrowed and must outlive the commands.
  AdminCommands(PlayerDatabase& database, AnnouncementQueues& queues, MapRotationControl& maps,
                ServerCommands& commands);
  AdminCommands(const AdminCommands&) = delete;
  AdminCommands& operator=(const AdminCommands&) = delete;

  // chat_words: the line's words from the first chat word on (the command,
  // then its arguments; a missing one is empty). Engine failures are raised.
  void HandleAdminCommand(const std::string& printed_speaker, const std::vector<std::string>& chat_words);

 private:
  enum class Command { kWarn, kKick, kBan, kEnd, kRestart, kExtend, kShuffle, kCaptain, kSkip, kWatch, kSpecial };
  struct CommandWord {
    const char* word;
    const char* right;  // the speaker's flag the command needs
    Command command;
  };
  static const CommandWord kCommandWords[];
  // What a command is handed once its gates are passed.
  struct Request {
    std::string speaker;  // cut by the name rule
    std::string first;    // the arguments as typed
    std::string second;
  };

  static const CommandWord* FindCommand(const std::string& word);
  void Run(Command command, const Request& request);
  void LogIn(const std::string& password);
  void Warn(const Request& request);
  void Kick(const Request& request);
  void Ban(const Request& request);
  void ChangeCaptain(const Request& request);
  void SkipMap();
  void ForceMap(const Request& request);

  // Raises one of the speaker's counters on the main table.
  void CountForSpeaker(const std::string& speaker, const char* counter);
  void Send(const std::string& text);
  void Confirm();

  PlayerDatabase& database_;
  AnnouncementQueues& queues_;
  MapRotationControl& maps_;
  ServerCommands& commands_;
};

}  // namespace stats
