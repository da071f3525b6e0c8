// A job's walk over every player record cut into slices, so that the GUI
// thread can return to its event loop between them: each slice edits,
// changes and posts records in primary-key order from the record after the
// last one it posted, until the walk is done or its time is up.
//
// The place is kept as the last record's ID, not as a cursor, so that the
// connection may be used by others between slices (a filter set, an index
// chosen, the cursor moved): each slice sets its own order. A record
// inserted behind the place before the walk gets there is visited; one
// deleted is not. The posts are committed in batches (walk_batch.h), at the
// latest when the slice ends, so a walk that is never continued leaves every
// record whole, in its new or its old state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/time_slice.h"
#include "stats/commit_cost.h"

namespace qbx {
class TQBXTable;
}

namespace stats {

// Asked after each record with the longest record of the slice so far plus
// what committing the posts pending after one more would take.
using OutOfTime = platform::OutOfTime;
// A record step made for one slice, so that it can look its fields up once.
using RecordStep = std::function<void()>;
using RecordStepMaker = std::function<RecordStep(qbx::TQBXTable&)>;

class SlicedWalk {
 public:
  SlicedWalk() = default;
  // A walk that starts out knowing what its commits take.
  explicit SlicedWalk(const CommitCost& learnt) : commit_cost_(learnt) {}

  // Forgets the place: the next slice starts at the first record.
  void Restart() { last_id_.reset(); }
  bool Started() const { return last_id_.has_value(); }

  // One slice on table: Filtered off, no filter text, primary-key order;
  // then, from the record after the place, for each record Edit, the step,
  // Post, until none is left or out_of_time() answers that a record as long
  // as the slice's longest so far, with the commit of the posts then
  // pending, would not fit (at least one record a slice, so a walk always
  // moves on). The table ends unfiltered with no filter text. Returns true
  // when every record has been visited; the walk then starts again at the
  // first record. An error of Edit, the step or Post cancels the pending
  // edit, commits the records posted before it, keeps the place before that
  // record and is raised. When a commit fails, the records of its batch keep
  // their old values and the place goes back to before the first of them;
  // the commit's error is raised.
  bool Continue(qbx::TQBXTable& table, const RecordStepMaker& make_step, const OutOfTime& out_of_time);

  // The whole walk in one call.
  static void RunWhole(qbx::TQBXTable& table, const RecordStepMaker& make_step);

 private:
  std::optional<std::int64_t> last_id_;  // ID of the last record posted; none before the first
  CommitCost commit_cost_;               // learnt from this walk's commits, kept from run to run
};

}  // namespace stats
