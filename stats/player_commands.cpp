/*
 * Answers a chat word with one private line about the speaker. HandlePlayerCommand first matches
 * the word, then checks and locates the speaker, and only then reads a value. Statistics come from
 * the record just located on the first table, while AnswerRankingGap locates the speaker again on
 * the third table, in ranking order, and compares two neighbouring records. Both ways end in Tell,
 * which is the one place that sends.
 */
#include "stats/player_commands.h"

#include "dataset_base/field.h"
#include "platform/console_text.h"
#include "platform/format_settings.h"
#include "stats/capped_count.h"
#include "stats/chat_values.h"
#include "stats/event_services.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/player_name.h"
#include "stats/player_table_steps.h"
#include "stats/table_walk.h"

namespace stats {

namespace pf = player_fields;

namespace {

constexpr char kMoveUp[] = "pc-up";
constexpr char kMoveDown[] = "pc-down";
// The labels carry their own spaces at both ends because Tell joins the parts without separators.
constexpr char kMoveUpLabel[] = " Kills to move up= ";
constexpr char kMoveDownLabel[] = " Next player needs= ";

// A statistics command: one integer field, or kills per death of two.
struct StatisticCommand {
  const char* word;
  const char* label;
  const char* field;   // the integer, or the kills of a ratio
  const char* deaths;  // the deaths of a ratio; null for an integer
};

constexpr StatisticCommand kStatisticCommands[] = {
    {"pc-ckill", " Current Kills= ", pf::CurrentSessionKills, nullptr},
    {"pc-cdeath", " Current Deaths= ", pf::CurrentSessionDeaths, nullptr},
    {"pc-csuicide", " Current Suicides= ", pf::CurrentSessionSuicides, nullptr},
    {"pc-ckdr", " Current K/D= ", pf::CurrentSessionKills, pf::CurrentSessionDeaths},
    {"pc-wkill", " (6)Week Kills= ", pf::WeeklyTotalKills, nullptr},
    {"pc-wdeath", " (6)Week Deaths= ", pf::WeeklyTotalDeaths, nullptr},
    {"pc-wsuicide", " (6)Week Suicides= ", pf::WeeklyTotalSuicides, nullptr},
    {"pc-wkdr", " (6)Week K/D= ", pf::WeeklyTotalKills, pf::WeeklyTotalDeaths},
    {"pc-tkill", " Total Kills= ", pf::TotalKills, nullptr},
    {"pc-tdeath", " Total Deaths= ", pf::TotalDeaths, nullptr},
    {"pc-tsuicide", " Total Suicides= ", pf::TotalSuicides, nullptr},
    {"pc-tkdr", " Total K/D= ", pf::TotalKills, pf::TotalDeaths},
};

const StatisticCommand* FindStatisticCommand(const std::string& word) {
  for (const StatisticCommand& command : kStatisticCommands) {
    if (word == command.word) return &command;
  }
  return nullptr;
}

// Reads the table's current record, so the caller must have located the speaker first. A command
// with a deaths field gives a ratio written with the current decimal separator, any other the
// plain integer.
std::string ValueOf(host::TDataSet& table, const StatisticCommand& command) {
  const std::int32_t value = IntegerOf(table, command.field);
  if (command.deaths == nullptr) return std::to_string(value);
  return FormatKillRatio(value, IntegerOf(table, command.deaths),
                         platform::CurrentFormatSettings().decimal_separator);
}

}  // namespace

PlayerCommands::PlayerCommands(PlayerDatabase& database, ServerCommands& commands)
    : database_(database), commands_(commands) {}

void PlayerCommands::HandlePlayerCommand(const std::string& printed_speaker,
                                         const std::vector<std::string>& chat_words) {
  if (chat_words.empty()) return;
  const std::string& word = chat_words.front();
  const StatisticCommand* statistic = FindStatisticCommand(word);
  // Ordinary chat lines leave here, before any name check or table lookup.
  if (statistic == nullptr && word != kMoveUp && word != kMoveDown) return;
  const std::string speaker = PlayerNameOf(printed_speaker);
  // The name becomes part of a server command in Tell, so it is checked before anything is looked
  // up or sent.
  if (!platform::IsIntactText(speaker)) return;
  host::TDataSet& table = database_.QBXTable1;
  if (!LocatePlayer(table, speaker)) return;
  if (statistic != nullptr) {
    Tell(speaker, statistic->label, ValueOf(table, *statistic));
  } else if (word == kMoveUp) {
    AnswerRankingGap(speaker, kMoveUpLabel, true);
  } else {
    AnswerRankingGap(speaker, kMoveDownLabel, false);
  }
}

void PlayerCommands::AnswerRankingGap(const std::string& speaker, const char* label, bool upwards) {
  qbx::TQBXTable& ranking = database_.QBXTable3;
  bool answered = false;
  std::int64_t gap = 0;
  // The steps only note the gap; a return inside them ends the steps, not this method, and leaves
  // answered false.
  InIndexOrder(ranking, DescendingIndexName(pf::WeeklyTotalKills), [&] {
    if (!LocatePlayer(ranking, speaker)) return;
    const std::int64_t own = IntegerOf(ranking, pf::WeeklyTotalKills);
    // In descending order the prior record is the player ranked above and the next one the player
    // ranked below. Moving there leaves the speaker's record, which is why own is read before.
    if (!(upwards ? ranking.FindPrior() : ranking.FindNext())) return;
    const std::int64_t neighbour = IntegerOf(ranking, pf::WeeklyTotalKills);
    // The subtraction is turned round so that a better rank gives a positive gap. With 40 own
    // kills, a neighbour above with 55 gives 15 and one below with 32 gives 8; equal kills give 0.
    gap = upwards ? neighbour - own : own - neighbour;
    answered = true;
  });
  // The gap is taken in 64 bits, so the difference of two 32-bit values cannot overflow before it
  // is capped.
  if (answered) Tell(speaker, label, std::to_string(CapToInt32(gap)));
}

void PlayerCommands::Tell(const std::string& speaker, const char* label, const std::string& value) {
  commands_.SendServerCommand("tell " + speaker + label + value + "\n");
}

}  // namespace stats
