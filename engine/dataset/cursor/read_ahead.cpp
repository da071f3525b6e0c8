// TQBXReadAhead: records read past the current one, handed out while the
// database file's state counter stands still.
#include "engine/dataset/cursor/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/dataset/cursor/index_key_fields.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

namespace {

// Tells the table's index manager, until ended, which buffer holds the
// record the next index step starts from (SetStepStartHeldIn).
class StepStartScope {
 public:
  explicit StepStartScope(TQBXBaseIndexManager* indexes) : indexes_(indexes) {}
  ~StepStartScope() { End(); }
  StepStartScope(const StepStartScope&) = delete;
  StepStartScope& operator=(const StepStartScope&) = delete;
  void HeldIn(const std::uint8_t* buffer) {
    if (indexes_ != nullptr) indexes_->SetStepStartHeldIn(buffer);
  }
  void End() {
    if (indexes_ != nullptr) indexes_->SetStepStartHeldIn(nullptr);
  }

 private:
  TQBXBaseIndexManager* indexes_;  // borrowed; null for a table without one
};

}  // namespace

TQBXReadAhead::Shape TQBXReadAhead::ShapeOf(const TQBXCursor& cursor) {
  Shape shape;
  shape.session = cursor.Session;
  shape.index = cursor.IndexObjectID;
  shape.filter_text = cursor.FilterTextExpression.get();
  shape.filter = cursor.FilterExpression.get();
  shape.range_start = cursor.RangeStartKey;
  shape.range_end = cursor.RangeEndKey;
  shape.range_start_exclusive = cursor.RangeStartExclusive;
  shape.range_end_exclusive = cursor.RangeEndExclusive;
  shape.range_start_fields = cursor.RangeStartFieldCount;
  shape.range_end_fields = cursor.RangeEndFieldCount;
  shape.goto_key = cursor.GotoKeyBuffer;
  shape.goto_key_fields = cursor.GotoKeyFieldCount;
  shape.keep_scan_order = cursor.KeepScanOrder;
  shape.search_options = cursor.SearchOptions;
  shape.record_size = cursor.RecordBufferSize;
  shape.shown_fields = cursor.Projected ? cursor.CursorFieldDefs.get() : nullptr;
  return shape;
}

void TQBXReadAhead::MarkFieldsToRead(const TQBXCursor& cursor) {
  fields_to_read_.clear();
  // Scans with conditions read through the record set, which says itself
  // what each read needs.
  const bool projected = cursor.Projected && cursor.CursorFieldDefs;
  if ((!projected && cursor.FieldsToRead.empty()) || cursor.HasScanConditions() ||
      !cursor.TableFieldDefs) {
    return;
  }
  if (!cursor.FieldsToRead.empty()) {
    // The fields the cursor was told to read, shown or not, as its own
    // steps read them.
    fields_to_read_ = FieldsToReadWithIndexKey(cursor);
    return;
  }
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(cursor.TableFieldDefs->GetCount()), 0);
  for (std::int32_t i = 0; i < cursor.CursorFieldDefs->GetCount(); ++i) {
    const std::int32_t n = cursor.CursorFieldDefs->GetFieldDef(i).TableFieldNo;
    if (n < 0 || static_cast<std::size_t>(n) >= marks.size()) return;
    marks[static_cast<std::size_t>(n)] = 1;
  }
  // A step along the index starts from the key of the record before.
  fields_to_read_ = WithIndexKeyFields(cursor, std::move(marks));
}

void TQBXReadAhead::CopyFor(const TQBXReadAhead& source, const TQBXCursor& cursor, bool shows) {
  *this = source;
  if (shape_.shown_fields == nullptr && !cursor.Projected && fields_to_read_.empty()) return;
  // Records read for a projection, or with only some fields, serve only a
  // cursor that shows and reads the same.
  if (!shows) {
    Reset();
    return;
  }
  shape_.shown_fields = ShapeOf(cursor).shown_fields;
}

bool TQBXReadAhead::StillHolds(const TQBXCursor& cursor, TQBXPageManager& pages) const {
  // A record handler may answer differently now; it sees every record as
  // the host steps onto it.
  return !cursor.OnFilterRecord && ShapeOf(cursor) == shape_ &&
         pages.PeekStateCounter() == state_counter_;
}

void TQBXReadAhead::Hand(TQBXCursor& cursor, const std::uint8_t* bytes, const TQBXRecordID& id) {
  std::memcpy(cursor.RecordBuffer, bytes, static_cast<std::size_t>(shape_.record_size));
  cursor.RecordID = id;
  after_ = id;
}

bool TQBXReadAhead::TakeNext(TQBXCursor& cursor, TQBXPageManager& pages) {
  if (cursor.RecordBuffer == nullptr) return false;
  if (holds_first_ && cursor.AtBOF && !cursor.AtEOF) {
    if (!StillHolds(cursor, pages)) {
      Reset();
      return false;
    }
    Hand(cursor, first_.data(), first_id_);
    cursor.AtBOF = false;
    next_ = 0;
    return true;
  }
  if (next_ >= count_) return false;
  if (cursor.AtBOF || cursor.AtEOF || !(cursor.RecordID == after_) || !StillHolds(cursor, pages)) {
    Reset();
    return false;
  }
  Hand(cursor, records_.data() + next_ * static_cast<std::size_t>(shape_.record_size), ids_[next_]);
  ++next_;
  return true;
}

void TQBXReadAhead::Fill(TQBXCursor& cursor, TQBXTableData& table, TQBXPageManager& pages,
                         bool first) {
  Drop();
  if (cursor.AtBOF || cursor.AtEOF || cursor.OnFilterRecord || cursor.RecordBuffer == nullptr) return;
  const Shape shape = ShapeOf(cursor);
  const auto size = static_cast<std::size_t>(shape.record_size);
  if (size == 0) return;
  if (first) {
    // A First reads the first record and nothing more: a wide table's run
    // costs far more than the locking a walk saves by it, and a First is
    // often only a positioning (a filter switched off, an order changed).
    // The first record is held for a First again; a walk's next step reads
    // the run, as long as it would have been.
    MarkFieldsToRead(cursor);
    first_.assign(cursor.RecordBuffer, cursor.RecordBuffer + size);
    first_id_ = cursor.RecordID;
    holds_first_ = true;
    state_counter_ = pages.PeekStateCounter();
    shape_ = shape;
    after_ = cursor.RecordID;
    next_ = 0;
    count_ = 0;
    return;
  }
  if (run_.Next() == 0) {
    // The last run was dropped unused: this step reads nothing ahead.
    run_.Read();
    return;
  }
  // Wide records read fewer ahead: the memory held stays bounded.
  const std::size_t run = std::max<std::size_t>(1, std::min(run_.Next(), kMostBytes / size));
  // The records held are read anew: a longer run need not move them along.
  records_.clear();
  records_.resize(run * size);
  ids_.resize(run);
  const TQBXCursorPositionPtr position = cursor.SavePosition();
  std::uint8_t* const held_buffer = cursor.RecordBuffer;
  const TQBXRecordID from = cursor.RecordID;
  std::size_t count = 0;
  try {
    count = ReadRun(cursor, table, run, size, held_buffer);
    state_counter_ = pages.PeekStateCounter();
  } catch (...) {
    // Reading ahead is only a saving: the step that needs the record reads
    // it and reports what fails then.
    count = 0;
  }
  cursor.RecordBuffer = held_buffer;
  cursor.RestorePosition(*position);
  shape_ = shape;
  after_ = from;
  next_ = 0;
  count_ = count;
  run_.Read();
}

namespace {

// The run's records, each read into its own place in the held records.
class RunSteps final : public TQBXForwardSteps {
 public:
  RunSteps(std::uint8_t* records, std::size_t size, const std::uint8_t* start,
           TQBXRecordID* ids, const TQBXCursor& cursor, StepStartScope& step_start,
           TQBXBaseRecordManager* manager, const std::vector<std::uint8_t>& fields,
           TQBXUnmarkedFields unmarked)
      : records_(records), size_(size), start_(start), ids_(ids), cursor_(cursor),
        step_start_(step_start), manager_(fields.empty() ? nullptr : manager), fields_(fields),
        unmarked_(unmarked) {}
  ~RunSteps() override {
    if (manager_ != nullptr) manager_->SetFieldsToRead(nullptr, nullptr);
  }
  RunSteps(const RunSteps&) = delete;
  RunSteps& operator=(const RunSteps&) = delete;

  std::uint8_t* Into(std::size_t n) override {
    std::uint8_t* const record = records_ + n * size_;
    // Under the caller's read nothing changes the record read just before
    // (the cursor's own at first): a step along an index starts from a copy
    // of it instead of reading it again.
    std::memcpy(record, n == 0 ? start_ : record - size_, size_);
    step_start_.HeldIn(record);
    if (manager_ != nullptr) manager_->SetFieldsToRead(record, &fields_, unmarked_);
    return record;
  }
  void Landed(std::size_t n) override { ids_[n] = cursor_.RecordID; }

 private:
  std::uint8_t* const records_;
  const std::size_t size_;
  const std::uint8_t* const start_;
  TQBXRecordID* const ids_;
  const TQBXCursor& cursor_;
  StepStartScope& step_start_;
  TQBXBaseRecordManager* const manager_;        // borrowed; null: records read whole
  const std::vector<std::uint8_t>& fields_;     // the fields read, when manager_ is set
  const TQBXUnmarkedFields unmarked_;           // what of the others is left out
};

}  // namespace

std::size_t TQBXReadAhead::ReadRun(TQBXCursor& cursor, TQBXTableData& table, std::size_t run,
                                   std::size_t size, const std::uint8_t* start) {
  // The table's critical section over the whole run: the note of the held
  // start belongs to the table's index manager, which its cursors share.
  TQBXLockScope<TQBXTableData> critical(table);
  // The record manager's own lock too, once for the run (after the table's,
  // in the order every read takes them): each row's read takes it again
  // re-entrantly instead of afresh.
  std::optional<TQBXLockScope<TQBXBaseRecordManager>> records_locked;
  if (table.RecordManager() != nullptr) records_locked.emplace(*table.RecordManager());
  StepStartScope step_start(table.IndexManager());
  MarkFieldsToRead(cursor);
  // Fields the cursor was told not to read are left out whole, as its own
  // steps leave them (TQBXLocalCursor::ReadFromTable): a record read ahead
  // holds what a single step would. A projection alone leaves out only the
  // strings and BLOBs it does not show.
  const TQBXUnmarkedFields unmarked = cursor.FieldsToRead.empty()
                                          ? TQBXUnmarkedFields::kVariableLeftOut
                                          : TQBXUnmarkedFields::kAllLeftOut;
  RunSteps steps(records_.data(), size, start, ids_.data(), cursor, step_start,
                 table.RecordManager(), fields_to_read_, unmarked);
  return table.StepForward(cursor, run, steps);
}

void TQBXReadAhead::Drop() {
  run_.Dropped(next_, count_);
  count_ = 0;
  next_ = 0;
  holds_first_ = false;
}

void TQBXReadAhead::Reset() {
  Drop();
  run_.Restart();
}

}  // namespace qbx
