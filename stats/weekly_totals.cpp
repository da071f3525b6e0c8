/*
 * Brings each player record's weekly totals and ratio into line with its weekly counts, after
 * moving the counts back a slot when a new week starts. The public walks choose a WeekStep and
 * pass StepOf's maker to SlicedWalk, which wraps each step in Edit and Post. The maker looks the
 * fields up, and UpdateRecord then works through those pointers on whichever record is current.
 * The sums, the roll and the ratio are plain functions that touch no table.
 */
#include "stats/weekly_totals.h"

#include <memory>

#include "dataset_base/field.h"
#include "stats/capped_count.h"
#include "stats/player_database.h"

namespace stats {

namespace {

// The weekly fields of the open table, looked up once per walk rather than
// by name for every record.
struct WeeklyFields {
  explicit WeeklyFields(qbx::TQBXTable& table) {
    for (int f = 0; f < kWeeklyFamilyCount; ++f) {
      // Field names count slots from 1, the arrays from 0, so slot 1, the running week, lands at
      // index 0.
      for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
        weeks[f][slot - 1] = table.FieldByName(WeekFieldName(slot, kWeeklyFamilies[f]));
      }
      totals[f] = table.FieldByName(WeeklyTotalFieldName(kWeeklyFamilies[f]));
    }
    ratio = table.FieldByName(player_fields::WeeklyKDRatio);
  }

  WeekSlots Read(int family) const {
    WeekSlots values{};
    for (int slot = 0; slot < kWeekSlotCount; ++slot) values[slot] = weeks[family][slot]->AsInteger();
    return values;
  }
  void Write(int family, const WeekSlots& values) const {
    for (int slot = 0; slot < kWeekSlotCount; ++slot) weeks[family][slot]->SetAsInteger(values[slot]);
  }

  std::array<std::array<host::TField*, kWeekSlotCount>, kWeeklyFamilyCount> weeks{};
  std::array<host::TField*, kWeeklyFamilyCount> totals{};
  host::TField* ratio = nullptr;
};

enum class WeekStep { kKeepWeeks, kRollWeeks };

// One record: optionally the weeks rolled, then every total and the ratio.
void UpdateRecord(const WeeklyFields& fields, WeekStep step) {
  std::array<std::int32_t, kWeeklyFamilyCount> totals{};
  for (int f = 0; f < kWeeklyFamilyCount; ++f) {
    WeekSlots weeks = fields.Read(f);
    // The roll comes before the sum, so that the total and the ratio already leave out the dropped
    // week.
    if (step == WeekStep::kRollWeeks) {
      weeks = RolledWeeks(weeks);
      fields.Write(f, weeks);
    }
    totals[f] = WeeklyTotalOf(weeks);
    fields.totals[f]->SetAsInteger(totals[f]);
  }
  constexpr int kKills = static_cast<int>(WeeklyFamily::Kills);
  constexpr int kDeaths = static_cast<int>(WeeklyFamily::Deaths);
  fields.ratio->SetAsFloat(WeeklyKDRatioOf(totals[kKills], totals[kDeaths]));
}

RecordStepMaker StepOf(WeekStep step) {
  return [step](qbx::TQBXTable& table) -> RecordStep {
    // Shared, so that copies of the step use one lookup and keep it alive.
    auto fields = std::make_shared<const WeeklyFields>(table);
    return [fields, step] { UpdateRecord(*fields, step); };
  };
}

}  // namespace

std::int32_t WeeklyTotalOf(const WeekSlots& weeks) {
  // Summed in 64 bits because two weeks of 2147483647 already overflow 32; the cap then applies
  // once, to the full sum.
  std::int64_t sum = 0;
  for (const std::int32_t week : weeks) sum += week;
  return CapToInt32(sum);
}

WeekSlots RolledWeeks(const WeekSlots& weeks) {
  WeekSlots rolled{};
  // {5, 4, 3, 2, 1, 9} becomes {0, 5, 4, 3, 2, 1}.
  for (int slot = kWeekSlotCount - 1; slot > 0; --slot) rolled[slot] = weeks[slot - 1];
  rolled[0] = 0;
  return rolled;
}

double WeeklyKDRatioOf(std::int32_t total_kills, std::int32_t total_deaths) {
  if (total_deaths == 0) return total_kills;
  if (total_deaths < 0) return 0.0;
  // Divided as double, then narrowed: 1 kill in 3 deaths gives about 0.33333334.
  return static_cast<float>(static_cast<double>(total_kills) / total_deaths);
}

void RecomputeWeeklyTotals(PlayerDatabase& database) {
  SlicedWalk::RunWhole(database.QBXTable3, StepOf(WeekStep::kKeepWeeks));
}

void RollWeeklyStats(PlayerDatabase& database) {
  SlicedWalk::RunWhole(database.QBXTable3, StepOf(WeekStep::kRollWeeks));
}

bool RecomputeWeeklyTotalsSlice(PlayerDatabase& database, SlicedWalk& walk, const OutOfTime& out_of_time) {
  return walk.Continue(database.QBXTable3, StepOf(WeekStep::kKeepWeeks), out_of_time);
}

bool RollWeeklyStatsSlice(PlayerDatabase& database, SlicedWalk& walk, const OutOfTime& out_of_time) {
  return walk.Continue(database.QBXTable3, StepOf(WeekStep::kRollWeeks), out_of_time);
}

}  // namespace stats
