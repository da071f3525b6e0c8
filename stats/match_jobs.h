// The hourly ban countdown and the match-end reset, both walks of the third
// connection (QBXTable3); neither touches QBXTable1, so the main grid's
// record and filter stay as they are.
#pragma once

#include <string>

#include "stats/sliced_walk.h"

namespace stats {

class PlayerDatabase;

// Every record, each edited and posted: a running ban loses an hour (0
// unbans); a negative BanStatus, which bans nobody, becomes 0. Leaves
// QBXTable3 unfiltered with an empty filter text. An error ends the walk;
// records posted before it keep their new values.
void CountDownBans(PlayerDatabase& database);
// One slice of that walk (see SlicedWalk::Continue); true when it is done.
bool CountDownBansSlice(PlayerDatabase& database, SlicedWalk& walk, const OutOfTime& out_of_time);

// The records online_filter_text selects (the online players when the
// match ended) get CurrentMatchTeamKills and CurrentMatchWarnings 0.
// QBXTable3 stays filtered by that text until the next job sets its own.
void ResetMatchCounters(PlayerDatabase& database, const std::string& online_filter_text);

}  // namespace stats
