// TQBXResultRowWriter: appends rows to the table an operator materialises
// into. A temporary table of the operator's own without BLOB fields takes
// each record straight through its cursor: nobody watches that table yet
// (no events, no data links, no constraints), so the dataset's insert and
// post states, its buffer ring and its notifications cost more than
// storing the record and do nothing. Any other table (a lasting INTO
// table, BLOB values, which travel through streams of the dataset's
// insert state) is written through the dataset as a user would.
// When that temporary table also checks nothing on insert (no constraints),
// a row goes straight to its table object: the cursor's post would only
// take the table's lock to find no constraint to check. If the table then
// has one index (a sort), rows wait in memory and are stored in that
// index's order, a batch at a time: the index grows at its end instead of
// at random places, and a read in its order walks the stored records one
// after the other.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/values/variant.h"
#include "engine/sql/operators/held_bytes.h"
#include "engine/sql/operators/held_row.h"

namespace qbx {

class TQBXCursor;
class TQBXFieldDef;
class TQBXTable;
class TQBXTableData;

class TQBXResultRowWriter {
 public:
  // Rows kept for one ordered batch: beyond this, a batch is stored and the
  // next one begins, so that a large result does not wait whole in memory.
  static constexpr std::size_t kMostKeptBytes = std::size_t{16} << 20;

  // most_kept_bytes bounds a batch of rows kept for the index's order.
  // REQUIRES: table is open.
  explicit TQBXResultRowWriter(TQBXTable& table, std::size_t most_kept_bytes = kMostKeptBytes);
  // Gives the cursor back the buffer it had; never raises.
  ~TQBXResultRowWriter();
  TQBXResultRowWriter(const TQBXResultRowWriter&) = delete;
  TQBXResultRowWriter& operator=(const TQBXResultRowWriter&) = delete;

  // Starts a new row, every field NULL.
  void BeginRow();
  // Sets field field_no (table numbering) of the row begun.
  void SetValue(const TQBXVariant& value, std::int32_t field_no);
  // Sets field field_no to a value held packed (held_row), as SetValue
  // would set it: a text of the field's own type goes in without looking
  // for its end again.
  void SetHeldValue(const TQBXHeldValue& held, std::int32_t field_no);
  // A field of another table's record buffer that a planned copy reads.
  struct StoredSource {
    std::int32_t field_no;       // in that table's numbering (its NULL bit)
    const TQBXFieldDef* field;   // its definition there
  };
  // Plans a copy of stored fields into the rows, for AppendPlannedRow:
  // sources[i] goes into field i.
  // Answers false, and keeps no plan, unless each goes in as its bytes: rows
  // stored past the dataset, each source of its field's type, no wide text.
  bool PlanStoredCopy(const std::vector<StoredSource>& sources);
  // Stores a row whose fields come from record, a record buffer of the
  // sources' table, as BeginRow, SetHeldValue for each source and PostRow
  // would. Raises as PostRow does. REQUIRES: PlanStoredCopy answered true.
  void AppendPlannedRow(const std::uint8_t* record);
  // Told that about rows more rows are to come, lets the table make their
  // room at once. A hint: nothing changes when fewer or more come.
  void ExpectRows(std::int64_t rows);
  // Stores the row begun, or keeps it to store in the index's order. Raises
  // as the dataset's post does when the table refuses a row ("Error adding
  // record"); the row and those kept with it are dropped then.
  void PostRow();
  // Drops the row begun; never raises.
  void CancelRow() noexcept;
  // Stores the rows kept, then leaves the table on its first row, as readers
  // expect it after a fill. Raises as PostRow does.
  void Finish();

 private:
  // Stores the record buffer through the table object; raises on refusal.
  void AppendRecord(std::uint8_t* record);
  // Raises the refusal the cursor's ErrorText gives, after dropping the row.
  [[noreturn]] void RaiseRefusal();
  // Stores the kept rows in the index's order and forgets them.
  void StoreKeptRows();

  TQBXTable& table_;
  TQBXCursor* direct_ = nullptr;   // the table's cursor when rows bypass the dataset
  std::uint8_t* held_buffer_ = nullptr;  // the cursor's buffer before the writer took it
  QBXMemPtr record_;               // the direct path's record buffer
  // The direct path's fields, looked up once: a value goes straight into
  // its field without the cursor's lookup of it for every value.
  std::vector<const TQBXFieldDef*> fields_;
  TQBXTableData* append_to_ = nullptr;  // the table object rows are appended to; null: post them
  bool wrote_direct_ = false;      // rows were stored past the dataset
  TQBXVariant held_;               // SetHeldValue's value for SetValue, borrowing the held bytes
  // One field of a planned copy; source_no the source's field number (its NULL bit).
  struct PlannedField {
    std::int32_t source_no;
    std::int32_t source_offset;  // DataOffset of the source field
    std::int32_t source_size;    // DataSize of the source field
    std::int32_t field_no;       // the field written, in table numbering
    const TQBXFieldDef* field;   // its definition
    bool narrow_text;            // CHAR or VARCHAR: cut at its terminator
  };
  std::vector<PlannedField> planned_;  // PlanStoredCopy's plan, one entry per field
  bool keeps_rows_ = false;        // rows wait to be stored in the one index's order
  std::size_t most_kept_bytes_;    // a batch of kept rows is stored once it holds this much
  // The waiting records, each a copy of the record buffer. Blocks of their
  // own rather than one growing buffer: a buffer that grows copies every
  // row kept so far, into memory never touched before, at each step.
  std::unique_ptr<TQBXHeldBytes> kept_ = std::make_unique<TQBXHeldBytes>();
  std::vector<const std::uint8_t*> kept_records_;  // in the order they came
  std::size_t kept_bytes_ = 0;      // the bytes of the records kept
};

}  // namespace qbx
