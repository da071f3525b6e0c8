// The console phrase table and the team and score listings.
#include "app/console/console_parser.h"

#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "app/console/console_state.h"
#include "app/console/log_document.h"
#include "app/console/server_host.h"
#include "app/console/services/configuration_services.h"
#include "app/console/services/player_statistics.h"
#include "app/console/supervisor_ui.h"
#include "app/console/token_table.h"
#include "platform/console_text.h"

namespace app {

namespace {

constexpr char kBlank = ' ';
constexpr int kFirstChatToken = 6;
// Starts the log window's note on a failed statistics call. Its third and
// fourth words match no console phrase, so the note is never taken for an
// event when the parser reaches it.
constexpr char kStatisticsFailure[] = "Player statistics failed in ";

}  // namespace

ConsoleParser::ConsoleParser(ConsoleState& state, LogDocument& log, ServerHost& host,
                             PlayerStatistics& stats, ConfigurationServices& config,
                             SupervisorUi& ui)
    : state_(state), log_(log), host_(host), stats_(stats), config_(config), ui_(ui) {}

void ConsoleParser::ParseStep() {
  ParseLines();
  // Noted only now: inside a listing a note would stand where the
  // listing's next line is awaited.
  for (const std::string& note : failure_notes_) log_.AppendLine(note);
  failure_notes_.clear();
}

void ConsoleParser::ParseLines() {
  TokenTable& tokens = state_.TokenTable;
  while (state_.ParseIndex >= 0 &&
         static_cast<std::size_t>(state_.ParseIndex) < log_.LineCount()) {
    TokenizeConsoleLine();
    if (!RunPhrases()) {
      ClearTokens(tokens);
      return;
    }
    ++state_.ParseIndex;
    ClearTokens(tokens);
  }
}

bool ConsoleParser::RunPhrases() {
  TokenTable& t = state_.TokenTable;
  auto name = [&t](int index) { return std::string(t.Token(index)); };
  const bool game_message = t.Is(2, "Game") && t.Is(3, "message:");

  // 1: an address is about to connect.
  if (t.Is(2, "SessionManager") && t.Is(3, "accepting") && t.Is(4, "new") &&
      t.Is(5, "connection")) {
    t.CutAt(7, ':');
    state_.LastPlayerIp = name(7);
  }
  // 2: a client joined; its peer id and account.
  if (t.Is(2, "Client") && t.Is(3, "joined") && t.Is(7, "PeerId:") && t.Is(9, "Seq:")) {
    t.CutAt(10, ',');
    state_.LastPeerId = DecimalValue(t.Token(10));
    t.CutAt(5, ',');
    state_.LastAccountNumber = name(5);
  }
  // 3: a player connected.
  if (game_message && t.Is(5, "connected") && t.Is(8, "server.") && !t.Is(4, "Anonymous")) {
    StatisticsCall("OnPlayerConnected", [&] { stats_.OnPlayerConnected(name(4)); });
  }
  // 4: a player joined the match.
  if (game_message && t.Is(5, "joined") && t.Is(6, "the") && t.Is(7, "match.")) {
    host_.SendServerCommand("net_GetPlayerListByTeam\n");
  }
  // 5: a player disconnected.
  if (game_message && t.Is(5, "disconnected") && !t.Is(4, "Anonymous")) {
    StatisticsCall("OnPlayerDisconnected", [&] { stats_.OnPlayerDisconnected(name(4)); });
  }
  // 6: a kill; the victim's name carries the sentence's period.
  if (game_message && t.Is(5, "killed")) {
    t.RemoveLastCharacter(6);
    StatisticsCall("OnPlayerKilled", [&] { stats_.OnPlayerKilled(name(4), name(6)); });
  }
  // 7: match start.
  if (game_message && t.Is(4, "Match") && t.Is(5, "started!")) {
    host_.SendServerCommand("net_GetCurrentMapName\n");
    host_.SendServerCommand("net_GetPlayerListByTeam\n");
    state_.MatchSeconds = 0;
  }
  // 8: suicide.
  if (game_message && t.Is(5, "committed") && t.Is(6, "suicide.")) {
    StatisticsCall("OnPlayerSuicide", [&] { stats_.OnPlayerSuicide(name(4)); });
  }
  // 9: chat to everybody.
  if (game_message && t.Is(5, "(All):")) {
    std::string speaker = name(4);
    StatisticsCall("CheckFoulLanguage", [&] { stats_.CheckFoulLanguage(speaker, kFirstChatToken); });
    StatisticsCall("HandleAdminCommand", [&] { stats_.HandleAdminCommand(speaker, kFirstChatToken); });
    StatisticsCall("HandlePlayerCommand", [&] { stats_.HandlePlayerCommand(speaker, kFirstChatToken); });
  }
  // 10: match end; scores are asked for except in "Death Match".
  if (game_message && t.Is(4, "Match") && t.Is(5, "ended!")) {
    StatisticsCall("ResetMatchCounters", [&] { stats_.ResetMatchCounters(); });
    host_.SendServerCommand("say " + config_.MatchEndText() + "\n");
    if (ui_.GameModeIndex() != 0) {
      state_.ScoreStatsPending = 1;
      host_.SendServerCommand("net_GetGameScoreStats\n");
    }
  }
  // 11: back in the lobby.
  if (game_message && t.Is(4, "Entering") && t.Is(5, "lobby!")) {
    config_.NextRandomMap();
  }
  // 12: a skip-map vote with more yes than no.
  if (t.Is(5, "wants") && t.Is(6, "to") && t.Is(7, "skip") && t.Is(8, "map.") &&
      t.Is(9, "Yes:") && DecimalValue(t.Token(10)) > DecimalValue(t.Token(12))) {
    config_.NextRandomMap();
  }
  // 13: the map-name reply, which also answers the freeze probe.
  if (t.Is(2, "Current") && t.Is(3, "map") && t.Is(4, "name")) {
    std::string caption = "Current Map: ";
    for (int i = 6; i <= 11; ++i) {
      caption += t.Token(i);
      if (i < 11) caption += ' ';
    }
    ui_.SetCurrentMapCaption(std::string(Utf8Prefix(caption, kCaptionLimit)));
    state_.MapQueryPending = 0;
  }
  // 14, 15: a team or score listing.
  if (t.Is(2, "TEAM") && t.Is(3, "APR:")) {
    bool finished = state_.ScoreStatsPending == 0 ? ReadTeamListing() : ReadScoreListing();
    if (!finished) return false;
  }
  // 16: the server is online.
  if (t.Is(2, "Type") && t.Is(4, "E_SESSION_TYPE_ONLINE")) {
    state_.MapQueriesLeft = 1;
  }
  return true;
}

void ConsoleParser::StatisticsCall(const char* event, const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    failure_notes_.push_back(std::string(kStatisticsFailure) + event + ": " + error.what());
  } catch (...) {
    failure_notes_.push_back(std::string(kStatisticsFailure) + event + ": unknown error");
  }
}

bool ConsoleParser::WaitAndTokenize() {
  auto ready = [this]() {
    return static_cast<std::size_t>(state_.ParseIndex) < log_.LineCount();
  };
  auto last_progress = std::chrono::steady_clock::now();
  while (!ready()) {
    std::uint64_t bytes_before = host_.BytesReceived();
    std::int32_t down = host_.PollServer();
    if (ready()) break;
    if (host_.BytesReceived() != bytes_before) {
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    // A dead server whose output is used up will never finish the listing.
    if (down != 0) return false;
    if (std::chrono::steady_clock::now() - last_progress >= idle_limit_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TokenizeConsoleLine();
  return true;
}

void ConsoleParser::TokenizeConsoleLine() {
  // Names and chat words enter the manager here; a control byte in them
  // becomes a mark, so no command built from them carries one.
  TokenizeLine(state_.TokenTable, kBlank, platform::MarkControlBytes(log_.Line(state_.ParseIndex)));
}

bool ConsoleParser::ReadFactionLists(const std::function<void(const char*)>& each_player) {
  // The APR players run up to the "TEAM" line of the other side, the UFLL
  // players up to the "OTHERS:" line.
  struct Part {
    const char* end;
    const char* faction;
  };
  static constexpr Part kParts[] = {{"TEAM", "APR"}, {"OTHERS:", "UFLL"}};
  TokenTable& t = state_.TokenTable;
  for (const Part& part : kParts) {
    ++state_.ParseIndex;
    ClearTokens(t);
    for (;;) {
      if (!WaitAndTokenize()) return false;
      if (t.Is(2, part.end)) break;
      each_player(part.faction);
      ++state_.ParseIndex;
      ClearTokens(t);
    }
  }
  return true;
}

bool ConsoleParser::ReadTeamListing() {
  const TokenTable& t = state_.TokenTable;
  return ReadFactionLists([&](const char* faction) {
    StatisticsCall("SetPlayerTeam",
                   [&] { stats_.SetPlayerTeam(std::string(t.Token(2)), faction); });
  });
}

bool ConsoleParser::ReadScoreListing() {
  const TokenTable& t = state_.TokenTable;
  int entries = 0;
  StatisticsCall("ClearScoreList", [&] { stats_.ClearScoreList(); });
  // The score list holds kScoreListCapacity entries; players beyond it are
  // read past without an entry.
  bool finished = ReadFactionLists([&](const char* faction) {
    if (entries >= kScoreListCapacity) return;
    StatisticsCall("AddScoreEntry", [&] {
      stats_.AddScoreEntry(std::string(t.Token(2)), faction, std::string(t.Token(4)));
    });
    ++entries;
  });
  if (!finished) return false;
  state_.ScoreStatsPending = 0;
  StatisticsCall("AwardLeaders", [&] { stats_.AwardLeaders(); });
  return true;
}

}  // namespace app
