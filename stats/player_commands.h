// The players' chat commands: a word beginning "pc-" as the first word of a
// public chat line asks for the speaker's own statistics, answered privately
// with one "tell" line: "tell " + speaker + label + value + "\n".
//
//   pc-ckill pc-cdeath pc-csuicide pc-ckdr   since the last connect
//   pc-wkill pc-wdeath pc-wsuicide pc-wkdr   over the six stored weeks
//   pc-tkill pc-tdeath pc-tsuicide pc-tkdr   in total
//   pc-up pc-down                            weekly kills to the neighbour
//                                            above / below in the ranking
//
// The speaker is found on the main table (QBXTable1) as its filter stands,
// normally the online players; the ranking commands walk the third
// connection (QBXTable3) in "ByWeeklyTotalKillsDesc" order and leave it
// unfiltered, with no filter text and no index name, whatever the outcome.
// A refusal is never answered: an unknown word, a speaker without a record,
// the top player's "pc-up" or the last one's "pc-down" end silently, and so
// does a speaker whose name could not stand in a command line.
//
// Thread safety: none; the supervision's tick calls it.
#pragma once

#include <string>
#include <vector>

namespace stats {

class PlayerDatabase;
class ServerCommands;

class PlayerCommands {
 public:
  // Both borrowed; they must outlive the commands.
  PlayerCommands(PlayerDatabase& database, ServerCommands& commands);
  PlayerCommands(const PlayerCommands&) = delete;
  PlayerCommands& operator=(const PlayerCommands&) = delete;

  // chat_words: the line's words from the first chat word on; the command
  // is the first of them, matched whole and case-sensitive; further words
  // are ignored. Engine failures are raised.
  void HandlePlayerCommand(const std::string& printed_speaker, const std::vector<std::string>& chat_words);

 private:
  // The weekly-kill gap to the neighbour above (upwards) or below; answers
  // nothing when the speaker is not ranked or has no such neighbour.
  void AnswerRankingGap(const std::string& speaker, const char* label, bool upwards);
  void Tell(const std::string& speaker, const char* label, const std::string& value);

  PlayerDatabase& database_;
  ServerCommands& commands_;
};

}  // namespace stats
