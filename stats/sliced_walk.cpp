#include "stats/sliced_walk.h"

#include "engine/dataset/table/table.h"
#include "stats/player_fields.h"
#include "stats/player_table_steps.h"
#include "stats/walk_batch.h"

namespace stats {

namespace {

void LeaveUnfiltered(qbx::TQBXTable& table) {
  table.SetFiltered(false);
  table.SetFilter("");
}

// How every job finds the connection: unfiltered, no index name.
void LeaveUnfilteredWithoutIndex(qbx::TQBXTable& table) {
  LeaveUnfiltered(table);
  table.SetIndexName("");
}

}  // namespace

bool SlicedWalk::Continue(qbx::TQBXTable& table, const RecordStepMaker& make_step,
                          const OutOfTime& out_of_time) {
  LeaveUnfiltered(table);
  // Primary-key order: no index the steps rewrite can move records under
  // the walk, and the place is a key to seek.
  table.SetIndexName(kByPrimaryKeyAsc);
  host::TField* id = table.FieldByName(player_fields::ID);
  const RecordStep step = make_step(table);
  if (last_id_.has_value()) {
    // Past the last key the table stands on its last record, already done.
    table.FindNearest({host::Variant(*last_id_ + 1)});
  } else {
    table.First();
  }
  bool done = true;
  // A record costs about as much as the others, but now and then one takes
  // far longer (an index page split, the file growing, the thread waiting
  // for a processor); the slice's longest record stands for the next one so
  // that a slice stops before a record it could not finish in its time.
  // The commit the slice owes for its pending posts is counted too: the
  // batch's own commit when the next record fills it, else the one that ends
  // the slice. A walk that has not committed yet guesses that committing a
  // record costs as much as the longest record.
  platform::LongestPiece longest_record;
  WalkBatch batch(table, commit_cost_);
  // The place up to which every post is committed: where the walk resumes
  // when a batch is lost.
  std::optional<std::int64_t> committed_place = last_id_;
  try {
    while (!table.Eof()) {
      const std::int64_t record_id = id->AsLargeInt();
      if (last_id_.has_value() && record_id <= *last_id_) break;
      longest_record.Start();
      EditCurrentRecord(table, step);
      last_id_ = record_id;
      if (batch.Posted()) {
        committed_place = last_id_;
        // A batch's own commit counts as committing, not as the record.
        longest_record.LeaveOut(batch.LastCommitTook());
      }
      table.Next();
      if (table.Eof()) break;
      const auto longest = longest_record.End();
      if (out_of_time(longest + batch.CommitTimeWithOneMore(longest))) {
        done = false;
        break;
      }
    }
    batch.Commit();
  } catch (...) {
    if (!batch.CommitAfterFailure()) last_id_ = committed_place;
    throw;
  }
  LeaveUnfilteredWithoutIndex(table);
  if (done) last_id_.reset();
  return done;
}

void SlicedWalk::RunWhole(qbx::TQBXTable& table, const RecordStepMaker& make_step) {
  SlicedWalk walk;
  walk.Continue(table, make_step, platform::NeverOutOfTime);
}

}  // namespace stats
