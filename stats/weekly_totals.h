// The weekly statistics of every player: for ten statistics six weekly
// counts (slot 1 the running week, 2 .. 6 the weeks before it) and their
// total, and the kill/death ratio over the six weeks.
//
// RecomputeWeeklyTotals sets every total and ratio from the weeks;
// RollWeeklyStats starts a new week, moving every count one slot back and
// dropping the oldest, then sets totals and ratios the same way. Both walk
// every record of the third connection (QBXTable3) in primary-key order,
// whole or in slices (SlicedWalk), and leave it unfiltered. Each record is
// posted on its own and the posts are committed in batches: a walk that
// fails half-way leaves the records before the failure changed and the rest
// as they were, so a second rollover would shift the first ones twice.
#pragma once

#include <array>
#include <cstdint>

#include "stats/player_fields.h"
#include "stats/sliced_walk.h"

namespace qbx {
class TQBXTable;
}

namespace stats {

class PlayerDatabase;

using WeekSlots = std::array<std::int32_t, kWeekSlotCount>;  // slot 1 first

// The sum of the six weeks; a field without a value counts 0 (the caller
// reads it so), and a sum beyond the 32-bit range is held at its end.
std::int32_t WeeklyTotalOf(const WeekSlots& weeks);
// The weeks one place back: slot 1 empty (0), the old slot 6 dropped.
WeekSlots RolledWeeks(const WeekSlots& weeks);
// Kills per death over the six weeks: the kills themselves without deaths,
// kills / deaths rounded to single precision with deaths, 0 for negative deaths.
double WeeklyKDRatioOf(std::int32_t total_kills, std::int32_t total_deaths);

void RecomputeWeeklyTotals(PlayerDatabase& database);
void RollWeeklyStats(PlayerDatabase& database);
// One slice of either walk (see SlicedWalk::Continue); true when it is done.
bool RecomputeWeeklyTotalsSlice(PlayerDatabase& database, SlicedWalk& walk, const OutOfTime& out_of_time);
bool RollWeeklyStatsSlice(PlayerDatabase& database, SlicedWalk& walk, const OutOfTime& out_of_time);

}  // namespace stats
