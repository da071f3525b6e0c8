/*
 * Runs the real player statistics, their tables and the supervisor together, over either a
 * scripted process or the simulator. Fed lines go into the log, the parse step reads them from
 * there, and the queues turn the results into server commands that a test takes out. Records, grid
 * names and direct edits each use a different table of the same database, and each call moves that
 * table's cursor. Construction order matters because the supervisor refers to the statistics and
 * the tables; the destructor takes them down in reverse.
 */
#include "tests/app/stats_wiring/statistics_console.h"

#include <stdexcept>

#include "dataset_base/field.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "tests/support/binary_folder.h"

namespace app::testing {

namespace {

std::string Stamp(const std::string& text) { return "[09/09/01 01:46:40] " + text; }

// Fields a new record holds when nothing was set in them.
bool IsBlank(const std::string& value) { return value.empty() || value == "0" || value == "False"; }

// Most texts start with a space because a player's name goes in front: "Rook" and kBan1 give "Rook
// is banned for ". The ban hours stand between kBan2 and kBan3, as in "Ban: 8 hours".
void WriteTexts(config::ConfigRecord& record) {
  config::WriteFixedText(record.WelcomeText, GameTexts::kWelcome);
  config::WriteFixedText(record.RankText, GameTexts::kRank);
  config::WriteFixedText(record.TeamKillText, GameTexts::kTeamKill);
  config::WriteFixedText(record.FoulLanguageText, GameTexts::kFoulLanguage);
  config::WriteFixedText(record.BanText1, GameTexts::kBan1);
  config::WriteFixedText(record.BanText2, GameTexts::kBan2);
  config::WriteFixedText(record.BanText3, GameTexts::kBan3);
}

}  // namespace

StatisticsConsole::StatisticsConsole(const std::string& base_directory, GameServer server)
    : server_(server) {
  // Only a folder made here belongs to the console and goes away with it. A named one stays, so a
  // second console can open the same records.
  if (base_directory.empty()) {
    folder_ = std::make_unique<tvn::test_support::TemporaryFolder>("tvn-statistics");
    base_directory_ = folder_->Text();
  } else {
    base_directory_ = base_directory;
  }
  qbx::StartEngine();
  WriteTexts(record_);
  statistics_ = std::make_unique<DatabasePlayerStatistics>(
      base_directory_, record_, clock_,
      [this](const std::string& text, const std::string& caption) { messages_.push_back(caption + ": " + text); });
  // The list is read through a callback, so a test may change BannedWords() after construction.
  statistics_->BindBannedWords([this] { return banned_words_; });
  // map_commands_ sends through supervisor_, which is created further down, so no map may be
  // requested before then.
  statistics_->BindMapRotation(rotation_, [this] { rotation_.NextRandomMap(record_, random_, map_commands_); });
  // A record lock that stays taken fails at once instead of after five seconds.
  stats::PlayerDatabase& database = statistics_->Database();
  for (qbx::TQBXDatabase* db : {&database.QBXDatabase1, &database.QBXDatabase2, &database.QBXDatabase3}) {
    db->LockParams().SetRetryCount(1);
    db->LockParams().SetDelay(1);
  }
  tables_ = std::make_unique<DatabasePlayerTables>(statistics_->Database());
  std::unique_ptr<ScriptedProcess> process;
  if (server_ == GameServer::kScripted) {
    process = std::make_unique<ScriptedProcess>();
    // The plain pointer is taken before the process is moved into the supervisor, and is valid
    // only while the supervisor lives. With the simulator it stays null.
    process_ = process.get();
  } else {
    config::WriteFixedText(record_.ServerPath, tvn::test_support::BinaryPath("tvn_server_sim"));
    ui_.selected_config = base_directory_ + "/match.scg";
  }
  supervisor_ = std::make_unique<Supervisor>(ui_, log_, *statistics_, config_, *tables_, clock_,
                                             std::move(process));
  supervisor_->SetListingIdleLimit(std::chrono::milliseconds(200));
  supervisor_->Initialize(base_directory_);
  // Supervisor and statistics need each other: the supervisor gets the statistics when
  // constructed, and the statistics get the supervisor here, before the launch can use either.
  statistics_->AttachSupervision(*supervisor_, ui_);
  supervisor_->LaunchButtonClick();
  // Commands sent by the launch itself are dropped, so a test sees only what it caused.
  if (process_ != nullptr) TakeCommands();
}

StatisticsConsole::~StatisticsConsole() {
  // Closing still needs the statistics and tables, so it comes before any reset.
  supervisor_->FormClose();
  supervisor_.reset();
  tables_.reset();
  statistics_.reset();
}

void StatisticsConsole::Feed(const std::vector<std::string>& lines, int ticks) {
  // The whole batch is in the log before the first tick; with ticks at 0 nothing is parsed yet.
  for (const std::string& line : lines) log_.AppendLine(Stamp(line));
  for (int tick = 0; tick < ticks; ++tick) Tick();
}

void StatisticsConsole::Tick() {
  // Parsing comes first, so whatever a line queues can be handled by the queues in the same tick.
  // The clock is not advanced here, unlike in SchedulerTick.
  supervisor_->ParseStep();
  statistics_->ProcessWelcomeQueue();
  statistics_->ProcessBanQueue();
}

void StatisticsConsole::SchedulerTick() {
  // Polling first brings waiting server output into the log before the scheduler's tick runs.
  for (int poll = 0; poll < 3; ++poll) supervisor_->Timer1Timer();
  ++clock_.now;
  supervisor_->Timer2Timer();
}

bool StatisticsConsole::LogHas(const std::string& part) const {
  for (std::size_t i = 0; i < log_.LineCount(); ++i) {
    if (log_.Line(i).find(part) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> StatisticsConsole::TakeCommands() {
  // Needs the scripted process, since process_ is null with the simulator.
  return std::exchange(process_->commands, {});
}

PlayerRecords StatisticsConsole::Records() {
  qbx::TQBXTable& table = statistics_->Database().QBXTable2;
  // Changes are posted through other connections, so this one is refreshed before reading.
  table.Refresh();
  PlayerRecords records;
  for (table.First(); !table.Eof(); table.Next()) {
    RecordText record;
    for (int i = 0; i < table.FieldCount(); ++i) {
      host::TField* field = table.Fields()[i];
      record[field->FieldName()] = field->AsString();
    }
    // Records are keyed by name; of two with the same name the later one would remain.
    records[record[stats::player_fields::PlayerName]] = record;
  }
  return records;
}

std::vector<std::string> StatisticsConsole::GridNames() {
  qbx::TQBXTable& table = statistics_->Database().QBXTable1;
  std::vector<std::string> names;
  // Follows the table's current filter and order, so players known but not online can be absent,
  // unlike in Records.
  for (table.First(); !table.Eof(); table.Next()) {
    names.push_back(table.FieldByName(stats::player_fields::PlayerName)->AsString());
  }
  return names;
}

void StatisticsConsole::Store(const std::string& player_name, const RecordText& values) {
  qbx::TQBXTable& table = statistics_->Database().QBXTable3;
  // The ranking commands and the match end use this connection too, and a leftover filter would
  // hide offline players from Locate.
  table.SetFiltered(false);
  table.SetFilterText("");
  if (!table.Locate(stats::player_fields::PlayerName, {host::Variant(player_name)}, 0)) {
    // Stops the test at once when a name is misspelt or its connect has not been parsed.
    throw std::runtime_error("no record of " + player_name);
  }
  table.Edit();
  for (const auto& [field, value] : values) table.FieldByName(field)->SetAsString(value);
  table.Post();
}

std::string ConnectedLine(const std::string& player_name) {
  return "Game message: " + player_name + " connected to the server.";
}

std::string ChatLine(const std::string& speaker, const std::string& words) {
  return "Game message: " + speaker + " (All): " + words;
}

PlayerRecords ChangedFields(const PlayerRecords& before, const PlayerRecords& after) {
  PlayerRecords changed;
  for (const auto& [name, record] : after) {
    auto old = before.find(name);
    RecordText fields;
    for (const auto& [field, value] : record) {
      // For a known player TotalKills going from "2" to "3" is reported as "3"; for a new one "0"
      // is left out and "1" kept. A player present only in before is not reported.
      const bool differs = old == before.end() ? !IsBlank(value) : old->second.at(field) != value;
      if (differs) fields[field] = value;
    }
    if (!fields.empty()) changed[name] = fields;
  }
  return changed;
}

}  // namespace app::testing
