// The console phrase table and the team and score listings.
#include "app/console/console_parser.h"

#include <array>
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

// Each phrase is recognised by words at fixed token positions, all of which
// must be there; the phrases are tested in this order and every one that
// matches runs, since a handler may change tokens a later phrase reads.
struct ConsoleParser::Phrase {
  struct WordAt {
    int token;
    const char* word;  // nullptr ends the list
  };
  std::array<WordAt, 5> words;
  bool (ConsoleParser::*handle)();
};

namespace {
// The two words every game message starts with.
constexpr ConsoleParser::Phrase::WordAt kGame{2, "Game"};
constexpr ConsoleParser::Phrase::WordAt kMessage{3, "message:"};
}  // namespace

const ConsoleParser::Phrase ConsoleParser::kPhrases[] = {
    {{{{2, "SessionManager"}, {3, "accepting"}, {4, "new"}, {5, "connection"}}},
     &ConsoleParser::OnAddressConnecting},
    {{{{2, "Client"}, {3, "joined"}, {7, "PeerId:"}, {9, "Seq:"}}}, &ConsoleParser::OnClientJoined},
    {{{kGame, kMessage, {5, "connected"}, {8, "server."}}}, &ConsoleParser::OnPlayerConnected},
    {{{kGame, kMessage, {5, "joined"}, {6, "the"}, {7, "match."}}},
     &ConsoleParser::OnPlayerJoinedMatch},
    {{{kGame, kMessage, {5, "disconnected"}}}, &ConsoleParser::OnPlayerDisconnected},
    {{{kGame, kMessage, {5, "killed"}}}, &ConsoleParser::OnPlayerKilled},
    {{{kGame, kMessage, {4, "Match"}, {5, "started!"}}}, &ConsoleParser::OnMatchStarted},
    {{{kGame, kMessage, {5, "committed"}, {6, "suicide."}}}, &ConsoleParser::OnPlayerSuicide},
    {{{kGame, kMessage, {5, "(All):"}}}, &ConsoleParser::OnChatToAll},
    {{{kGame, kMessage, {4, "Match"}, {5, "ended!"}}}, &ConsoleParser::OnMatchEnded},
    {{{kGame, kMessage, {4, "Entering"}, {5, "lobby!"}}}, &ConsoleParser::OnBackInLobby},
    {{{{5, "wants"}, {6, "to"}, {7, "skip"}, {8, "map."}, {9, "Yes:"}}},
     &ConsoleParser::OnSkipMapVote},
    {{{{2, "Current"}, {3, "map"}, {4, "name"}}}, &ConsoleParser::OnMapName},
    {{{{2, "TEAM"}, {3, "APR:"}}}, &ConsoleParser::OnListing},
    {{{{2, "Type"}, {4, "E_SESSION_TYPE_ONLINE"}}}, &ConsoleParser::OnServerOnline},
};

bool ConsoleParser::RunPhrases() {
  const TokenTable& t = state_.TokenTable;
  for (const Phrase& phrase : kPhrases) {
    bool matches = true;
    for (const Phrase::WordAt& word : phrase.words) {
      if (word.word == nullptr) break;
      if (!t.Is(word.token, word.word)) {
        matches = false;
        break;
      }
    }
    if (matches && !(this->*phrase.handle)()) return false;
  }
  return true;
}

std::string ConsoleParser::TokenText(int index) const {
  return std::string(state_.TokenTable.Token(index));
}

bool ConsoleParser::OnAddressConnecting() {
  state_.TokenTable.CutAt(7, ':');
  state_.LastPlayerIp = TokenText(7);
  return true;
}

bool ConsoleParser::OnClientJoined() {
  TokenTable& t = state_.TokenTable;
  t.CutAt(10, ',');
  state_.LastPeerId = DecimalValue(t.Token(10));
  t.CutAt(5, ',');
  state_.LastAccountNumber = TokenText(5);
  return true;
}

bool ConsoleParser::OnPlayerConnected() {
  if (state_.TokenTable.Is(4, "Anonymous")) return true;
  StatisticsCall("OnPlayerConnected", [&] { stats_.OnPlayerConnected(TokenText(4)); });
  return true;
}

bool ConsoleParser::OnPlayerJoinedMatch() {
  host_.SendServerCommand("net_GetPlayerListByTeam\n");
  return true;
}

bool ConsoleParser::OnPlayerDisconnected() {
  if (state_.TokenTable.Is(4, "Anonymous")) return true;
  StatisticsCall("OnPlayerDisconnected", [&] { stats_.OnPlayerDisconnected(TokenText(4)); });
  return true;
}

bool ConsoleParser::OnPlayerKilled() {
  // The victim's name carries the sentence's period.
  state_.TokenTable.RemoveLastCharacter(6);
  StatisticsCall("OnPlayerKilled", [&] { stats_.OnPlayerKilled(TokenText(4), TokenText(6)); });
  return true;
}

bool ConsoleParser::OnMatchStarted() {
  host_.SendServerCommand("net_GetCurrentMapName\n");
  host_.SendServerCommand("net_GetPlayerListByTeam\n");
  state_.MatchSeconds = 0;
  return true;
}

bool ConsoleParser::OnPlayerSuicide() {
  StatisticsCall("OnPlayerSuicide", [&] { stats_.OnPlayerSuicide(TokenText(4)); });
  return true;
}

bool ConsoleParser::OnChatToAll() {
  const std::string speaker = TokenText(4);
  StatisticsCall("CheckFoulLanguage", [&] { stats_.CheckFoulLanguage(speaker, kFirstChatToken); });
  StatisticsCall("HandleAdminCommand", [&] { stats_.HandleAdminCommand(speaker, kFirstChatToken); });
  StatisticsCall("HandlePlayerCommand", [&] { stats_.HandlePlayerCommand(speaker, kFirstChatToken); });
  return true;
}

bool ConsoleParser::OnMatchEnded() {
  StatisticsCall("ResetMatchCounters", [&] { stats_.ResetMatchCounters(); });
  host_.SendServerCommand("say " + config_.MatchEndText() + "\n");
  // Scores are asked for except in "Death Match".
  if (ui_.GameModeIndex() != 0) {
    state_.ScoreStatsPending = 1;
    host_.SendServerCommand("net_GetGameScoreStats\n");
  }
  return true;
}

bool ConsoleParser::OnBackInLobby() {
  config_.NextRandomMap();
  return true;
}

bool ConsoleParser::OnSkipMapVote() {
  // Only a vote with more yes than no skips the map.
  const TokenTable& t = state_.TokenTable;
  if (DecimalValue(t.Token(10)) > DecimalValue(t.Token(12))) config_.NextRandomMap();
  return true;
}

bool ConsoleParser::OnMapName() {
  // The reply also answers the freeze probe.
  const TokenTable& t = state_.TokenTable;
  std::string caption = "Current Map: ";
  for (int i = 6; i <= 11; ++i) {
    caption += t.Token(i);
    if (i < 11) caption += ' ';
  }
  ui_.SetCurrentMapCaption(std::string(Utf8Prefix(caption, kCaptionLimit)));
  state_.MapQueryPending = 0;
  return true;
}

bool ConsoleParser::OnListing() {
  // A team listing, or the score listing a match end asked for.
  return state_.ScoreStatsPending == 0 ? ReadTeamListing() : ReadScoreListing();
}

bool ConsoleParser::OnServerOnline() {
  state_.MapQueriesLeft = 1;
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
