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
// take the table's lock to find no constraint to check.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/values/variant.h"
#include "engine/sql/operators/held_row.h"

namespace qbx {

class TQBXCursor;
class TQBXFieldDef;
class TQBXTable;
class TQBXTableData;

class TQBXResultRowWriter {
 public:
  // REQUIRES: table is open.
  explicit TQBXResultRowWriter(TQBXTable& table);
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
  // Stores the row begun. Raises as the dataset's post does when the table
  // refuses it ("Error adding record"); the row is dropped then.
  void PostRow();
  // Drops the row begun; never raises.
  void CancelRow() noexcept;
  // Leaves the table on its first row, as readers expect it after a fill.
  void Finish();

 private:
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
};

}  // namespace qbx
