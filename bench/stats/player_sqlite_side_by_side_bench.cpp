// The player statistics side by side with SQLite: the full player table (134
// columns, every index: SQLite's rowid stands for the primary one, so it has
// 268 of its own) holding the same players on both sides, 1,000, 10,000 and
// 100,000 of them (TVN_BENCH_PLAYERS, a comma list, picks other sizes), and
// the work the manager does on it:
//
//   insert   1,000 new players, each its own insert committed at once
//            (InsertNewPlayer against an INSERT of the same 133 values);
//   kill     1,000 kill events (TVN_BENCH_EVENTS picks another count): the
//            victim and the killer each located by name, read (their teams)
//            and updated, each update committed at once (against SELECT by
//            name, then UPDATE by rowid);
//   handler  1,000 kill events among 16 players online through the manager's
//            own handler (PlayerEvents::OnPlayerKilled, Death Match, the
//            online filter on the table and turned back on after each event)
//            against SELECT by name and UPDATE by rowid for both players;
//   weekly   the weekly recompute of every player's ten totals and ratio
//            (RecomputeWeeklyTotals against one UPDATE of every row, whose
//            ratio comes from the same C++ function);
//   ranking  the top 200 by weekly kills (BuildRankLists against SELECT ...
//            ORDER BY WeeklyTotalKills DESC LIMIT 200 on its index);
//   hourly   the scheduler's hourly job without reports: the ban countdown
//            over every player, the top 200, the weekly recompute over every
//            player, each record posted on its own and the posts committed
//            in batches of 512 and at the end of each of the scheduler's
//            ticks of 50 ms (CountDownBansSlice, BuildRankLists,
//            RecomputeWeeklyTotalsSlice) against, per row, the next rowid
//            and an UPDATE by rowid, committed in batches of 512;
//   rollover the weekly rollover, posted and committed the same way, in the
//            same ticks (RollWeeklyStatsSlice) against an UPDATE by rowid
//            per row shifting the weeks, committed in batches of 512.
//
// Besides the times, each benchmark reports both database files' sizes after
// the work, the pages each side read from its file during the work (ours:
// TQBXDiskPageManager::GetReadCounts, whole pages, parts of pages and the
// journal's old images; SQLite: SQLITE_DBSTATUS_CACHE_MISS), and how far
// each side raised the process's resident memory at its peak (the kernel's
// high-water mark reset before the work, bench/support/peak_memory.h) and
// the page faults it took (first touches of memory, bench/support/page_faults.h). The
// sliced jobs also report the longest tick and the number of ticks. Neither side forces its writes to the disk and both keep their journal
// file between commits (SQLite: synchronous=OFF, journal_mode=PERSIST).
// Prepared statements on the SQLite side and our own handlers are set up
// inside the timed work alike. Each repetition works on fresh copies of two
// files built once, both written to the disk before the work (as a file in
// use for a while would be, so that neither side's first flush writes back
// the whole copy); opening them comes before the clock starts. Both sides
// must end with the same (row counts, sums of the changed columns, the same
// sums weighted by each row's ID, so that a count given to the wrong player
// shows, the ranked names); the program stops with a message when they differ. Each
// benchmark reports the ratio ours/SQLite (below 1: we are faster) with its
// median, spread, minimum and maximum over the repetitions.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/page_faults.h"
#include "bench/support/peak_memory.h"
#include "bench/support/side_by_side.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/cursor/session.h"
#include "platform/file_handle.h"
#include "stats/announcement_queues.h"
#include "stats/match_jobs.h"
#include "stats/new_player.h"
#include "stats/online_list.h"
#include "stats/player_events.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/player_schema.h"
#include "stats/rank_lists.h"
#include "stats/sliced_walk.h"
#include "stats/walk_batch.h"
#include "stats/weekly_totals.h"
#include "tests/engine/support/scratch_folder.h"
#include "tests/stats/event_test_support.h"

namespace stats {
namespace {

namespace f = player_fields;

constexpr int kNewPlayers = 1'000;
// Kill events of each kill benchmark: TVN_BENCH_EVENTS, else 1,000.
int KillEvents() {
  const char* text = std::getenv("TVN_BENCH_EVENTS");
  const int events = text != nullptr ? std::atoi(text) : 0;
  return events > 0 ? events : 1'000;
}
const int kKillEvents = KillEvents();

constexpr std::int64_t kJoinTime = 1'700'000'000;

// The players of the size being run; the sizes run one after the other.
int run_players = 10'000;

// Unique names: a bijection on the numbers below the prime.
std::string NameOf(int n) {
  return "player-" + std::to_string(static_cast<std::uint64_t>(n) * 2654435761ull % 1000003ull);
}
// Distinct for every player of every size run (a bijection below the prime),
// so that the ranking has no ties, whose order each side may choose.
int Week1KillsOf(int n) { return static_cast<int>(static_cast<std::int64_t>(n) * 7919 % 1000003); }
int Week2DeathsOf(int n) { return n * 31 % 97; }
// One player in seven serves a ban of up to 39 hours.
int BanHoursOf(int n) { return n % 7 == 0 ? n % 40 : 0; }
const char* TeamOf(int n) { return n % 2 == 0 ? "APR" : "UFLL"; }
int KillerOf(int event) { return 1 + event * 37 % run_players; }
int VictimOf(int event) { return 1 + (event * 91 + 5) % run_players; }
// The 16 players online spread over the table; a killer kills another of them.
int OnlinePlayer(int slot) { return 1 + slot * (run_players / OnlineList::kSlotCount); }
int OnlineKillerOf(int event) { return OnlinePlayer(event * 5 % OnlineList::kSlotCount); }
int OnlineVictimOf(int event) {
  return OnlinePlayer((event * 5 + 1 + event % (OnlineList::kSlotCount - 1)) % OnlineList::kSlotCount);
}

// A floating-point sum two sides compare as equal when they agree to nine
// significant digits.
struct CloseSum {
  double value = 0;
  CloseSum& operator+=(double term) {
    value += term;
    return *this;
  }
  bool operator==(const CloseSum& other) const {
    return std::abs(value - other.value) <= 1e-9 * std::max(1.0, std::abs(value));
  }
};

// What a side did and left; compared field by field.
struct Outcome {
  std::int64_t rows = 0;
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t team_kills = 0;
  std::int64_t weekly_kills = 0;
  std::int64_t weekly_deaths = 0;
  // Summed in ID order on both sides; each side divides on its own, so the
  // last bits of a sum over 100,000 ratios may differ.
  CloseSum ratio_sum;
  std::int64_t ban_hours = 0;
  // Sums weighted by the row's ID (and by the week's slot).
  std::int64_t kills_by_id = 0;
  std::int64_t deaths_by_id = 0;
  std::int64_t team_kills_by_id = 0;
  std::int64_t weeks_by_id = 0;
  std::vector<std::string> ranked;
  bool operator==(const Outcome&) const = default;
};

// What one side's run measured besides its time.
struct Measures {
  std::int64_t page_reads = 0;
  double peak_mb = -1;
  long page_faults = 0;         // first touches of memory during the work
  int ticks = 0;               // the sliced jobs' ticks; 0 for the rest
  double longest_tick_ms = 0;  // the longest of them
};

// ----------------------------------------------------------------- ours ---

// The scheduler's share of each 1-second tick while a job runs (see
// app/console/scheduler.cpp): steps run until it is used, at least one
// record a tick.
constexpr std::chrono::milliseconds kJobTimePerTick{50};

// A step of a sliced job: true once it is done.
using JobStep = std::function<bool(const OutOfTime&)>;

// Runs the steps tick by tick as StatisticsJobs::RunSlice does, without the
// second between ticks; counts the ticks and keeps the longest.
void RunInTicks(const std::vector<JobStep>& steps, Measures& measures) {
  std::size_t next = 0;
  while (next < steps.size()) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kJobTimePerTick;
    const OutOfTime out_of_time = [deadline](std::chrono::steady_clock::duration work) {
      return std::chrono::steady_clock::now() + work >= deadline;
    };
    while (next < steps.size()) {
      const bool done = steps[next](out_of_time);
      if (done) ++next;
      if (!done || out_of_time(std::chrono::steady_clock::duration::zero())) break;
    }
    const auto end = std::chrono::steady_clock::now();
    ++measures.ticks;
    measures.longest_tick_ms =
        std::max(measures.longest_tick_ms, std::chrono::duration<double, std::milli>(end - start).count());
  }
}

// The player database of a folder, opened as the main window opens it.
class OurSide {
 public:
  explicit OurSide(const std::string& folder) : db_(folder) { qbx::StartEngine(); }

  static void Build(const std::string& folder) {
    OurSide side(folder);
    if (side.db_.CreatePlayerDatabase(kPlayerDatabaseStem) != CreateOutcome::kCreated) {
      throw std::runtime_error("our database already exists");
    }
    qbx::TQBXTable& table = side.db_.QBXTable1;
    table.SetFiltered(false);
    side.db_.QBXDatabase1.StartTransaction();
    for (int n = 1; n <= run_players; ++n) {
      table.Append();
      for (const PlayerFieldValue& value : NewPlayerValues({NameOf(n), "10.0.0.1", "acc", kJoinTime})) {
        table.FieldByName(value.FieldName)->SetAsVariant(value.Value);
      }
      table.FieldByName(f::Team)->SetAsString(TeamOf(n));
      table.FieldByName("Week1Kills")->SetAsInteger(Week1KillsOf(n));
      table.FieldByName(f::WeeklyTotalKills)->SetAsInteger(Week1KillsOf(n));
      table.FieldByName("Week2Deaths")->SetAsInteger(Week2DeathsOf(n));
      table.FieldByName(f::BanStatus)->SetAsInteger(BanHoursOf(n));
      table.Post();
    }
    side.db_.QBXDatabase1.Commit(true);
  }

  void Open() {
    db_.OpenPlayerDatabase(kPlayerDatabaseStem);
    db_.QBXTable1.SetFiltered(false);
  }

  void Insert() {
    for (int n = run_players + 1; n <= run_players + kNewPlayers; ++n) {
      db_.InsertNewPlayer({NameOf(n), "10.0.0.2", "acc-new", kJoinTime});
    }
  }

  void Kill() {
    qbx::TQBXTable& table = db_.QBXTable1;
    for (int event = 0; event < kKillEvents; ++event) {
      std::string victim_team;
      if (table.Locate(f::PlayerName, {host::Variant(NameOf(VictimOf(event)))}, 0)) {
        table.Edit();
        victim_team = table.FieldByName(f::Team)->AsString();
        Raise(f::CurrentSessionDeaths);
        Raise(f::TotalDeaths);
        Raise("Week1Deaths");
        table.Post();
      }
      if (table.Locate(f::PlayerName, {host::Variant(NameOf(KillerOf(event)))}, 0)) {
        table.Edit();
        if (table.FieldByName(f::Team)->AsString() == victim_team) {
          Raise(f::CurrentMatchTeamKills);
          Raise(f::TotalTeamKills);
        } else {
          Raise(f::CurrentSessionKills);
          Raise(f::TotalKills);
          Raise("Week1Kills");
        }
        table.Post();
      }
    }
  }

  void HandlerKill() {
    qbx::TQBXTable& table = db_.QBXTable1;
    OnlineList online;
    for (int slot = 0; slot < OnlineList::kSlotCount; ++slot) online.Add(NameOf(OnlinePlayer(slot)));
    table.SetFilterText(online.FilterText());
    table.SetFiltered(true);
    testing::RecordingCommands commands;
    testing::FixedEventSettings settings;
    settings.death_match = true;
    AnnouncementQueues queues{commands, settings, [](const std::string&) { return 0; }};
    PlayerEvents events{table, online, queues, settings, commands,
                        [](const std::string&, const ConnectFacts&) {
                          throw std::runtime_error("every killer and victim has a record");
                        }};
    for (int event = 0; event < kKillEvents; ++event) {
      events.OnPlayerKilled(NameOf(OnlineKillerOf(event)), NameOf(OnlineVictimOf(event)));
    }
    table.SetFiltered(false);
  }

  void Weekly() {
    RecomputeWeeklyTotals(db_);
  }

  void Ranking() {
    RankLists ranks;
    ranks.BuildRankLists(db_);
    ranked_ = Ranked(ranks);
  }

  void Hourly() {
    RankLists ranks;
    SlicedWalk countdown;
    SlicedWalk recompute;
    RunInTicks({[&](const OutOfTime& out) { return CountDownBansSlice(db_, countdown, out); },
                [&](const OutOfTime&) {
                  ranks.BuildRankLists(db_);
                  return true;
                },
                [&](const OutOfTime& out) { return RecomputeWeeklyTotalsSlice(db_, recompute, out); }},
               measures_);
    ranked_ = Ranked(ranks);
  }

  void Rollover() {
    SlicedWalk rollover;
    RunInTicks({[&](const OutOfTime& out) { return RollWeeklyStatsSlice(db_, rollover, out); }}, measures_);
  }

  // Pages read from the file through every connection so far.
  std::int64_t PageReads() {
    qbx::TQBXDatabaseData* data = db_.QBXDatabase1.Handle()->GetDatabaseData();
    auto* pages = data != nullptr ? dynamic_cast<qbx::TQBXDiskPageManager*>(data->PageManager()) : nullptr;
    if (pages == nullptr) throw std::runtime_error("the player database is not a disk file");
    return pages->GetReadCounts().Total();
  }
  Measures& Measured() { return measures_; }

 private:
  void Raise(const char* field) {
    host::TField* value = db_.QBXTable1.FieldByName(field);
    value->SetAsInteger(value->AsInteger() + 1);
  }

  static std::vector<std::string> Ranked(const RankLists& ranks) {
    std::vector<std::string> names;
    for (int rank = 1; rank <= RankLists::kRankedPlayers; ++rank) names.push_back(ranks.NameAt(rank));
    return names;
  }

 public:
  // Sums over every record in ID order, read on the browser connection,
  // and the last ranking's names.
  Outcome Totals() {
    qbx::TQBXTable& table = db_.QBXTable2;
    table.SetFiltered(false);
    table.Refresh();
    Outcome outcome;
    for (table.First(); !table.Eof(); table.Next()) {
      ++outcome.rows;
      outcome.kills += table.FieldByName(f::TotalKills)->AsInteger();
      outcome.deaths += table.FieldByName(f::TotalDeaths)->AsInteger();
      outcome.team_kills += table.FieldByName(f::TotalTeamKills)->AsInteger();
      outcome.weekly_kills += table.FieldByName(f::WeeklyTotalKills)->AsInteger();
      outcome.weekly_deaths += table.FieldByName(f::WeeklyTotalDeaths)->AsInteger();
      outcome.ratio_sum += table.FieldByName(f::WeeklyKDRatio)->AsFloat();
      outcome.ban_hours += table.FieldByName(f::BanStatus)->AsInteger();
      const std::int64_t id = table.FieldByName(f::ID)->AsInteger();
      outcome.kills_by_id += id * table.FieldByName(f::TotalKills)->AsInteger();
      outcome.deaths_by_id += id * table.FieldByName(f::TotalDeaths)->AsInteger();
      outcome.team_kills_by_id += id * table.FieldByName(f::TotalTeamKills)->AsInteger();
      for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
        for (const WeeklyFamily family : {WeeklyFamily::Kills, WeeklyFamily::Deaths}) {
          outcome.weeks_by_id += id * slot * table.FieldByName(WeekFieldName(slot, family))->AsInteger();
        }
      }
    }
    outcome.ranked = ranked_;
    return outcome;
  }

 private:

  PlayerDatabase db_;
  Measures measures_;
  std::vector<std::string> ranked_;  // the last ranking's names
};

// --------------------------------------------------------------- SQLite ---

std::string SqliteType(host::TFieldType type) {
  switch (type) {
    case host::ftString: return "TEXT";
    case host::ftFloat: return "REAL";
    default: return "INTEGER";
  }
}

// ratio(kills, deaths): the same ratio the weekly jobs store.
void RatioFunction(sqlite3_context* context, int, sqlite3_value** args) {
  sqlite3_result_double(context, WeeklyKDRatioOf(static_cast<std::int32_t>(sqlite3_value_int64(args[0])),
                                                 static_cast<std::int32_t>(sqlite3_value_int64(args[1]))));
}

class SqliteSide {
 public:
  explicit SqliteSide(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA journal_mode=PERSIST");
    sqlite3_create_function(db_, "ratio", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            RatioFunction, nullptr, nullptr);
  }
  ~SqliteSide() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  static void Build(const std::string& path) {
    SqliteSide side(path);
    side.CreateSchema();
    side.Exec("BEGIN");
    sqlite3_stmt* insert = side.InsertStatement();
    for (int n = 1; n <= run_players; ++n) {
      side.BindNewPlayer(insert, NameOf(n), "10.0.0.1", "acc");
      side.BindNamed(insert, ":Team", TeamOf(n));
      sqlite3_bind_int(insert, sqlite3_bind_parameter_index(insert, ":Week1Kills"), Week1KillsOf(n));
      sqlite3_bind_int(insert, sqlite3_bind_parameter_index(insert, ":WeeklyTotalKills"),
                       Week1KillsOf(n));
      sqlite3_bind_int(insert, sqlite3_bind_parameter_index(insert, ":Week2Deaths"), Week2DeathsOf(n));
      sqlite3_bind_int(insert, sqlite3_bind_parameter_index(insert, ":BanStatus"), BanHoursOf(n));
      side.StepDone(insert);
    }
    side.Exec("COMMIT");
  }

  void Open() {}

  void Insert() {
    sqlite3_stmt* insert = InsertStatement();
    for (int n = run_players + 1; n <= run_players + kNewPlayers; ++n) {
      BindNewPlayer(insert, NameOf(n), "10.0.0.2", "acc-new");
      StepDone(insert);
    }
  }

  void Kill() { KillEvents(KillerOf, VictimOf, Teams::kCompared); }

  // Death Match: no kill is a team kill.
  void HandlerKill() { KillEvents(OnlineKillerOf, OnlineVictimOf, Teams::kDeathMatch); }

  void Weekly() { Exec(("UPDATE TVNPlayers SET " + TotalsFromWeeks(1)).c_str()); }

  void Ranking() {
    sqlite3_stmt* top = Prepare(
        "SELECT PlayerName FROM TVNPlayers WHERE PlayerName <> '' "
        "ORDER BY WeeklyTotalKills DESC LIMIT 200");
    ranked_.clear();
    while (sqlite3_step(top) == SQLITE_ROW) ranked_.push_back(Text(top, 0));
    while (ranked_.size() < RankLists::kRankedPlayers) ranked_.emplace_back();
  }

  void Hourly() {
    EachRowInBatches(Prepare(
        "UPDATE TVNPlayers SET BanStatus = CASE WHEN BanStatus > 0 THEN BanStatus - 1 ELSE 0 END "
        "WHERE rowid = ?"));
    Ranking();
    EachRowInBatches(Prepare(("UPDATE TVNPlayers SET " + TotalsFromWeeks(1) + " WHERE rowid = ?").c_str()));
  }

  // The right-hand sides read the row as it was, so the totals come from
  // the old weeks 1 to 5, which become weeks 2 to 6.
  void Rollover() {
    std::string sql = "UPDATE TVNPlayers SET ";
    for (const WeeklyFamily family : kWeeklyFamilies) {
      for (int slot = kWeekSlotCount; slot > 1; --slot) {
        sql += WeekFieldName(slot, family) + " = ifnull(" + WeekFieldName(slot - 1, family) + ", 0), ";
      }
      sql += WeekFieldName(1, family) + " = 0, ";
    }
    sql += TotalsFromWeeks(0) + " WHERE rowid = ?";
    EachRowInBatches(Prepare(sql.c_str()));
  }

  // Pages read from the file since the connection opened.
  std::int64_t PageReads() {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
  }
  Measures& Measured() { return measures_; }

 private:
  enum class Teams { kCompared, kDeathMatch };

  void KillEvents(int (*killer_of)(int), int (*victim_of)(int), Teams teams) {
    sqlite3_stmt* find = Prepare("SELECT rowid, Team FROM TVNPlayers WHERE PlayerName = ?");
    sqlite3_stmt* death = Prepare(
        "UPDATE TVNPlayers SET CurrentSessionDeaths = CurrentSessionDeaths + 1, "
        "TotalDeaths = TotalDeaths + 1, Week1Deaths = Week1Deaths + 1 WHERE rowid = ?");
    sqlite3_stmt* kill = Prepare(
        "UPDATE TVNPlayers SET CurrentSessionKills = CurrentSessionKills + 1, "
        "TotalKills = TotalKills + 1, Week1Kills = Week1Kills + 1 WHERE rowid = ?");
    sqlite3_stmt* team_kill = Prepare(
        "UPDATE TVNPlayers SET CurrentMatchTeamKills = CurrentMatchTeamKills + 1, "
        "TotalTeamKills = TotalTeamKills + 1 WHERE rowid = ?");
    for (int event = 0; event < kKillEvents; ++event) {
      std::string victim_team;
      std::int64_t row = 0;
      if (Find(find, NameOf(victim_of(event)), row, victim_team)) {
        sqlite3_bind_int64(death, 1, row);
        StepDone(death);
      }
      std::string killer_team;
      if (Find(find, NameOf(killer_of(event)), row, killer_team)) {
        const bool team_kill_rule = teams == Teams::kCompared && killer_team == victim_team;
        sqlite3_stmt* update = team_kill_rule ? team_kill : kill;
        sqlite3_bind_int64(update, 1, row);
        StepDone(update);
      }
    }
  }

  void CreateSchema() {
    std::string create = "CREATE TABLE TVNPlayers (ID INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const PlayerFieldRow& row : PlayerFieldRows()) {
      if (row.Name != f::ID) create += ", " + row.Name + " " + SqliteType(row.Type);
    }
    Exec((create + ")").c_str());
    // The rowid is the ascending primary index.
    for (const PlayerIndexRow& index : PlayerIndexRows()) {
      if (index.Name == kByPrimaryKeyAsc) continue;
      const bool text = index.Field == f::PlayerName || SqliteType(FieldType(index.Field)) == "TEXT";
      std::string sql = std::string("CREATE ") + ((index.Options & host::ixUnique) ? "UNIQUE " : "") +
                        "INDEX " + index.Name + " ON TVNPlayers (" + index.Field;
      if ((index.Options & host::ixCaseInsensitive) && text) sql += " COLLATE NOCASE";
      if (index.Options & host::ixDescending) sql += " DESC";
      Exec((sql + ")").c_str());
    }
  }
  static host::TFieldType FieldType(const std::string& field) {
    for (const PlayerFieldRow& row : PlayerFieldRows()) {
      if (row.Name == field) return row.Type;
    }
    return host::ftUnknown;
  }
  // The sum of six weeks starting at first_slot (0: the week before the
  // first, which is none).
  static std::string WeeklySum(WeeklyFamily family, int first_slot) {
    std::string sum = "0";
    for (int slot = std::max(first_slot, 1); slot < first_slot + kWeekSlotCount; ++slot) {
      sum += " + ifnull(" + WeekFieldName(slot, family) + ", 0)";
    }
    return sum;
  }
  // Every total and the ratio set from the six weeks starting at first_slot.
  static std::string TotalsFromWeeks(int first_slot) {
    std::string sql;
    for (const WeeklyFamily family : kWeeklyFamilies) {
      sql += WeeklyTotalFieldName(family) + " = " + WeeklySum(family, first_slot) + ", ";
    }
    return sql + "WeeklyKDRatio = ratio(" + WeeklySum(WeeklyFamily::Kills, first_slot) + ", " +
           WeeklySum(WeeklyFamily::Deaths, first_slot) + ")";
  }
  // Runs update on every row in rowid order, each committed at once, as the
  // walks commit each record: the next rowid is asked for afresh, since an
  // open read would hold every update in one transaction.
  // Row by row in rowid order, the updates committed in the manager's
  // batches (WalkBatch::kRecordsPerCommit rows a transaction).
  void EachRowInBatches(sqlite3_stmt* update) {
    sqlite3_stmt* next = Prepare("SELECT rowid FROM TVNPlayers WHERE rowid > ? ORDER BY rowid LIMIT 1");
    std::int64_t row = 0;
    int in_batch = 0;
    Exec("BEGIN");
    for (;;) {
      sqlite3_bind_int64(next, 1, row);
      const bool found = sqlite3_step(next) == SQLITE_ROW;
      if (found) row = sqlite3_column_int64(next, 0);
      sqlite3_reset(next);
      if (!found) break;
      sqlite3_bind_int64(update, 1, row);
      StepDone(update);
      if (++in_batch == WalkBatch::kRecordsPerCommit) {
        Exec("COMMIT");
        Exec("BEGIN");
        in_batch = 0;
      }
    }
    Exec("COMMIT");
  }

  // One named parameter per column but ID.
  sqlite3_stmt* InsertStatement() {
    std::string columns;
    std::string values;
    for (const PlayerFieldRow& row : PlayerFieldRows()) {
      if (row.Name == f::ID) continue;
      columns += (columns.empty() ? "" : ", ") + row.Name;
      values += (values.empty() ? ":" : ", :") + row.Name;
    }
    return Prepare(("INSERT INTO TVNPlayers (" + columns + ") VALUES (" + values + ")").c_str());
  }
  void BindNewPlayer(sqlite3_stmt* insert, const std::string& name, const char* ip,
                     const char* account) {
    for (const PlayerFieldValue& value : NewPlayerValues({name, ip, account, kJoinTime})) {
      const int at = sqlite3_bind_parameter_index(insert, (":" + value.FieldName).c_str());
      const host::Variant& v = value.Value;
      switch (v.kind()) {
        case host::Variant::Kind::String:
          // An empty text is stored as NULL, as the engine stores it.
          if (v.AsString().empty()) {
            sqlite3_bind_null(insert, at);
          } else {
            sqlite3_bind_text(insert, at, v.AsString().c_str(), -1, SQLITE_TRANSIENT);
          }
          break;
        case host::Variant::Kind::Float: sqlite3_bind_double(insert, at, v.AsDouble()); break;
        case host::Variant::Kind::Boolean: sqlite3_bind_int(insert, at, v.AsBoolean() ? 1 : 0); break;
        default: sqlite3_bind_int64(insert, at, v.AsInt64()); break;
      }
    }
  }
  void BindNamed(sqlite3_stmt* statement, const char* parameter, const char* text) {
    sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, parameter), text, -1,
                      SQLITE_TRANSIENT);
  }
  bool Find(sqlite3_stmt* find, const std::string& name, std::int64_t& row, std::string& team) {
    sqlite3_bind_text(find, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(find) == SQLITE_ROW;
    if (found) {
      row = sqlite3_column_int64(find, 0);
      team = Text(find, 1);
    }
    sqlite3_reset(find);
    return found;
  }
  void StepDone(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  }

 public:
  // Sums over every row in ID order and the last ranking's names.
  Outcome Totals() {
    sqlite3_stmt* rows = Prepare(
        (std::string("SELECT ifnull(TotalKills, 0), ifnull(TotalDeaths, 0), ifnull(TotalTeamKills, 0), ") +
         "ifnull(WeeklyTotalKills, 0), ifnull(WeeklyTotalDeaths, 0), ifnull(WeeklyKDRatio, 0), "
         "ifnull(BanStatus, 0), ID, " + WeekColumns() + " FROM TVNPlayers ORDER BY ID").c_str());
    Outcome outcome;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      ++outcome.rows;
      outcome.kills += sqlite3_column_int64(rows, 0);
      outcome.deaths += sqlite3_column_int64(rows, 1);
      outcome.team_kills += sqlite3_column_int64(rows, 2);
      outcome.weekly_kills += sqlite3_column_int64(rows, 3);
      outcome.weekly_deaths += sqlite3_column_int64(rows, 4);
      outcome.ratio_sum += sqlite3_column_double(rows, 5);
      outcome.ban_hours += sqlite3_column_int64(rows, 6);
      const std::int64_t id = sqlite3_column_int64(rows, 7);
      outcome.kills_by_id += id * sqlite3_column_int64(rows, 0);
      outcome.deaths_by_id += id * sqlite3_column_int64(rows, 1);
      outcome.team_kills_by_id += id * sqlite3_column_int64(rows, 2);
      int column = 8;
      for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
        for (int family = 0; family < 2; ++family) {
          outcome.weeks_by_id += id * slot * sqlite3_column_int64(rows, column++);
        }
      }
    }
    outcome.ranked = ranked_;
    return outcome;
  }

 private:
  // Kills and deaths of each week, slot by slot, as the sums read them.
  static std::string WeekColumns() {
    std::string columns;
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
      for (const WeeklyFamily family : {WeeklyFamily::Kills, WeeklyFamily::Deaths}) {
        columns += std::string(columns.empty() ? "" : ", ") + "ifnull(" + WeekFieldName(slot, family) + ", 0)";
      }
    }
    return columns;
  }

  static std::string Text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? text : "";
  }
  void Exec(const char* sql) { tvn::bench::SqliteExec(db_, sql); }
  sqlite3_stmt* Prepare(const char* sql) {
    statements_.push_back(tvn::bench::SqlitePrepare(db_, sql));
    return statements_.back();
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::vector<std::string> ranked_;  // the last ranking's names
  Measures measures_;                // nothing is sliced: only the defaults
};

// ------------------------------------------------------------ the runs ---

// The two files of one size, built on first use and kept for the whole run.
struct Files {
  qbx::test::ScratchFolder folder;
  std::string ours_folder = folder.path() + "/ours";
  std::string sqlite = folder.path() + "/players.db";
  Files() {
    std::filesystem::create_directory(ours_folder);
    OurSide::Build(ours_folder);
    SqliteSide::Build(sqlite);
  }
};
const Files& BuiltFiles() {
  static std::map<int, std::unique_ptr<Files>> built;
  std::unique_ptr<Files>& files = built[run_players];
  if (files == nullptr) files = std::make_unique<Files>();
  return *files;
}

// The sizes of the run: TVN_BENCH_PLAYERS, else 1,000, 10,000 and 100,000.
std::vector<int> PlayerCounts() {
  const char* text = std::getenv("TVN_BENCH_PLAYERS");
  std::vector<int> counts;
  std::string list = text != nullptr ? text : "1000,10000,100000";
  for (std::size_t at = 0; at < list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const int count = std::atoi(list.substr(at, comma - at).c_str());
    if (count >= OnlineList::kSlotCount) counts.push_back(count);
    at = comma + 1;
  }
  return counts;
}

// Writes a copy's pages to the disk, so that the first flush of the timed
// work does not also write back the whole copy, as it never has to on a
// file the manager has used for a while.
void SyncCopy(const std::string& path) {
  platform::FileHandle file;
  if (!file.Open(path, platform::FileOpenMode::kReadWrite) || !file.Sync()) {
    throw std::runtime_error("cannot write the copy " + path + " to the disk");
  }
}

// A fresh copy of one side's file for one repetition, on the disk.
struct WorkCopy {
  qbx::test::ScratchFolder folder;
  std::string ours_folder = folder.path();
  std::string ours = ours_folder + "/" + kPlayerDatabaseStem + kPlayerDatabaseExtension;
  std::string sqlite = folder.path() + "/players.db";
  explicit WorkCopy(const Files& files) {
    const std::string our_file = std::string("/") + kPlayerDatabaseStem + kPlayerDatabaseExtension;
    std::filesystem::copy_file(files.ours_folder + our_file, ours);
    std::filesystem::copy_file(files.sqlite, sqlite);
    SyncCopy(ours);
    SyncCopy(sqlite);
  }
};

double Megabytes(const std::string& path) {
  return static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

// Opens the side, times work, then (with the clock stopped) measures what
// it left.
template <typename Side>
double TimeOn(const std::string& where, void (Side::*work)(), Outcome& outcome, Measures& measures) {
  Side side(where);
  side.Open();
  const std::int64_t reads_before = side.PageReads();
  const tvn::bench::PeakMemory peak;
  const tvn::bench::PageFaults faults;
  const auto start = std::chrono::steady_clock::now();
  (side.*work)();
  const auto end = std::chrono::steady_clock::now();
  measures = side.Measured();
  measures.page_faults = faults.Taken();
  measures.peak_mb = peak.GrowthMegabytes();
  measures.page_reads = side.PageReads() - reads_before;
  outcome = side.Totals();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void Print(const char* side, const Outcome& o) {
  std::fprintf(stderr,
               "  %s: rows %lld kills %lld deaths %lld team kills %lld weekly %lld/%lld ratios %.6f "
               "ban hours %lld by ID: kills %lld deaths %lld team kills %lld weeks %lld; ranked %zu "
               "(first %s)\n",
               side, static_cast<long long>(o.rows), static_cast<long long>(o.kills),
               static_cast<long long>(o.deaths), static_cast<long long>(o.team_kills),
               static_cast<long long>(o.weekly_kills), static_cast<long long>(o.weekly_deaths), o.ratio_sum.value,
               static_cast<long long>(o.ban_hours), static_cast<long long>(o.kills_by_id),
               static_cast<long long>(o.deaths_by_id), static_cast<long long>(o.team_kills_by_id),
               static_cast<long long>(o.weeks_by_id), o.ranked.size(),
               o.ranked.empty() ? "-" : o.ranked[0].c_str());
}

void Report(const char* what, const Outcome& ours, const Outcome& theirs) {
  std::fprintf(stderr, "%s: results differ\n", what);
  Print("ours", ours);
  Print("SQLite", theirs);
  std::exit(2);
}

void SideBySide(benchmark::State& state, const char* what, int players, void (OurSide::*our_work)(),
                void (SqliteSide::*sqlite_work)()) {
  run_players = players;
  const Files& files = BuiltFiles();
  for (auto _ : state) {
    const WorkCopy copy(files);
    Outcome ours;
    Outcome theirs;
    Measures our_measures;
    Measures their_measures;
    tvn::bench::TimeBothSides(
        state, [&] { return TimeOn(copy.ours_folder, our_work, ours, our_measures); },
        [&] { return TimeOn(copy.sqlite, sqlite_work, theirs, their_measures); });
    if (!(ours == theirs)) Report(what, ours, theirs);
    // The database files as the work left them.
    state.counters["ours_file_mb"] = Megabytes(copy.ours);
    state.counters["sqlite_file_mb"] = Megabytes(copy.sqlite);
    state.counters["ours_page_reads"] = static_cast<double>(our_measures.page_reads);
    state.counters["sqlite_page_reads"] = static_cast<double>(their_measures.page_reads);
    state.counters["page_reads_ratio"] =
        static_cast<double>(our_measures.page_reads) / std::max<std::int64_t>(their_measures.page_reads, 1);
    state.counters["ours_peak_mb"] = our_measures.peak_mb;
    state.counters["sqlite_peak_mb"] = their_measures.peak_mb;
    state.counters["ours_page_faults"] = static_cast<double>(our_measures.page_faults);
    state.counters["sqlite_page_faults"] = static_cast<double>(their_measures.page_faults);
    if (our_measures.ticks > 0) {
      state.counters["ours_ticks"] = our_measures.ticks;
      state.counters["ours_longest_tick_ms"] = our_measures.longest_tick_ms;
    }
  }
}

void Register() {
  using tvn::bench::ConfigureSideBySide;
  struct Work {
    const char* name;
    void (OurSide::*ours)();
    void (SqliteSide::*sqlite)();
  };
  static const Work works[] = {
      {"insert_new_players", &OurSide::Insert, &SqliteSide::Insert},
      {"kill_events", &OurSide::Kill, &SqliteSide::Kill},
      {"handler_kill_events", &OurSide::HandlerKill, &SqliteSide::HandlerKill},
      {"weekly_recompute", &OurSide::Weekly, &SqliteSide::Weekly},
      {"top_200_ranking", &OurSide::Ranking, &SqliteSide::Ranking},
      {"hourly_job", &OurSide::Hourly, &SqliteSide::Hourly},
      {"weekly_rollover", &OurSide::Rollover, &SqliteSide::Rollover},
  };
  for (const int players : PlayerCounts()) {
    for (const Work& work : works) {
      ConfigureSideBySide(benchmark::RegisterBenchmark(
          (std::string("PlayersBesideSQLite/") + work.name + "/" + std::to_string(players)).c_str(),
          [&work, players](benchmark::State& s) { SideBySide(s, work.name, players, work.ours, work.sqlite); }));
    }
  }
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace stats
