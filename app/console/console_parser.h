// The parse step: every log-window line not parsed yet is split into the token
// table, matched against the sixteen console phrases and dispatched; a team or
// score listing header reads the listing's following lines at once, waiting
// for the server to write them.
//
// A listing wait ends without the listing when the server is down and its
// output is used up, or when no output at all arrived for the idle limit; the
// line it waited for is then parsed as an ordinary line once it arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace app {

class ConfigurationServices;
class LogDocument;
class PlayerStatistics;
class ServerHost;
class SupervisorUi;
struct ConsoleState;

class ConsoleParser {
 public:
  // One console phrase: the words that recognise it and its handler.
  struct Phrase;

  // Most score entries one listing hands on (the size of the score list).
  static constexpr int kScoreListCapacity = 16;
  // Longest text of the "Current Map: " caption.
  static constexpr std::size_t kCaptionLimit = 127;

  // Everything is borrowed and must outlive the parser.
  ConsoleParser(ConsoleState& state, LogDocument& log, ServerHost& host, PlayerStatistics& stats,
                ConfigurationServices& config, SupervisorUi& ui);
  ConsoleParser(const ConsoleParser&) = delete;
  ConsoleParser& operator=(const ConsoleParser&) = delete;

  // Parses every line from ParseIndex on.
  void ParseStep();

  void SetListingIdleLimit(std::chrono::milliseconds limit) { idle_limit_ = limit; }

 private:
  // Parses every line from ParseIndex on; stops early at an abandoned listing.
  void ParseLines();
  // Runs the phrase table on the tokenized line. False when a listing was
  // abandoned; ParseIndex then names the line that did not come.
  bool RunPhrases();
  // The phrases' handlers, in the table's order; each answers false only
  // when it abandoned a listing.
  bool OnAddressConnecting();
  bool OnClientJoined();
  bool OnPlayerConnected();
  bool OnPlayerJoinedMatch();
  bool OnPlayerDisconnected();
  bool OnPlayerKilled();
  bool OnMatchStarted();
  bool OnPlayerSuicide();
  bool OnChatToAll();
  bool OnMatchEnded();
  bool OnBackInLobby();
  bool OnSkipMapVote();
  bool OnMapName();
  bool OnListing();
  bool OnServerOnline();
  std::string TokenText(int index) const;
  // The listing after a "TEAM APR:" header at ParseIndex. False when abandoned.
  bool ReadTeamListing();
  bool ReadScoreListing();
  // Reads the listing's APR part, then its UFLL part, calling `each_player`
  // with the faction tag on every player line. False when abandoned.
  bool ReadFactionLists(const std::function<void(const char*)>& each_player);
  // Runs one call of the player statistics. A failure is noted in the log
  // window and parsing goes on with the next event: one bad record must
  // neither stop the tick nor have its line parsed again.
  void StatisticsCall(const char* event, const std::function<void()>& call);
  // Waits until the log holds the line at ParseIndex, then tokenizes it.
  // False when the wait was given up.
  bool WaitAndTokenize();
  // Splits the log line at ParseIndex into the token table, each control
  // byte replaced by its mark. REQUIRES: the table is empty.
  void TokenizeConsoleLine();

  static const Phrase kPhrases[];

  ConsoleState& state_;
  LogDocument& log_;
  ServerHost& host_;
  PlayerStatistics& stats_;
  ConfigurationServices& config_;
  SupervisorUi& ui_;
  std::chrono::milliseconds idle_limit_{30000};
  std::vector<std::string> failure_notes_;  // failed statistics calls of this step, for the log window
};

}  // namespace app
