// TQBXDatasetRowWalk: one pass over the rows a dataset shows, in its order
// and through its filter, read by the dataset's cursor into a record buffer
// of the walk's own. An operator that reads its input once, forward, to the
// end has no use for what the dataset adds to each move (its buffer ring,
// scroll events, notifications of data links), which costs more than
// reading the row. The dataset's position and buffers are left as they were.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/sql/operators/held_row.h"

namespace qbx {

class TQBXBaseRecordManager;
class TQBXDataSet;
class TQBXFieldDef;
class TQBXVariant;
struct TQBXFieldLink;

class TQBXDatasetRowWalk {
 public:
  // Stands before the first row. REQUIRES: dataset is open.
  explicit TQBXDatasetRowWalk(TQBXDataSet& dataset);
  // Puts the cursor back where the dataset left it, reading what the
  // dataset told it to read; never raises.
  ~TQBXDatasetRowWalk();
  TQBXDatasetRowWalk(const TQBXDatasetRowWalk&) = delete;
  TQBXDatasetRowWalk& operator=(const TQBXDatasetRowWalk&) = delete;

  // Whether a walk over dataset can read every visible column of links:
  // each a field of dataset (SourceFieldNo in table numbering), no
  // expression, no BLOB.
  static bool ReadsVisibleColumns(const std::vector<TQBXFieldLink>& links,
                                  const TQBXDataSet& dataset);
  // Whether a walk over dataset can read the column of link, hidden or not.
  static bool ReadsColumn(const TQBXFieldLink& link, const TQBXDataSet& dataset);

  // From now on Next need read only the table fields field_nos of a row,
  // shown by the dataset's projection or not: the others may be left
  // unread, NULL. The cursor is told so until the walk ends, so that its
  // steps and the runs it reads ahead unpack only those (and its index's
  // key); the one pass of ForEachRow leaves out only the texts kept apart
  // from their rows. Until then rows are read whole, whatever the dataset
  // was told to read. REQUIRES: the caller reads no other field.
  void ReadOnlyFields(const std::vector<std::int32_t>& field_nos);
  // The rows a walk that has read none would read, when the table's count
  // tells it (no filter, range or key position); -1 otherwise.
  std::int64_t RowCountIfKnown() const;
  // Reads the next row; false past the last. Raises 10026 when a row cannot
  // be read, as the dataset's own move does.
  bool Next();
  // Calls row() for each row Next() would read, the row readable by Read
  // meanwhile. A table shown in storage order is read in one pass, a page
  // at a time, instead of a cursor step per row; with a filter the pass
  // reads in full only the rows the filter keeps, instead of going through
  // the record set a filter is seen through. REQUIRES: no row read yet.
  void ForEachRow(const std::function<void()>& row);
  // Table field field_no of the row read last, borrowing its bytes until
  // the next move. REQUIRES: the field is no BLOB field.
  void Read(TQBXVariant& value, std::int32_t field_no);
  // The bytes of field field_no (looked up once by Field) of the row read
  // last, in its storage form and DataSize long; null when the field is
  // NULL. For a reader that copies many rows' values as they stand.
  // REQUIRES: field is Field(field_no), no BLOB field.
  const std::uint8_t* FieldBytes(std::int32_t field_no, const TQBXFieldDef& field) const;
  // Table field field_no of the row read last as held, borrowing its
  // stored bytes until the next move: what Read gives, without a value
  // made of it. Raises 10317 out of range. REQUIRES: no BLOB field.
  TQBXHeldValue Held(std::int32_t field_no) const;
  // The record buffer the row read last stands in, its fields in table
  // numbering; its bytes change with the next move.
  const std::uint8_t* Record() const { return record_.get(); }
  // Table field field_no. Raises 10317 out of range.
  const TQBXFieldDef& Field(std::int32_t field_no) const;

 private:
  // A mark for each table field.
  std::vector<std::uint8_t> EveryField() const;
  // Tells the cursor to read the table fields marked (a nonzero byte per
  // field number) until told otherwise.
  void TellCursor(std::vector<std::uint8_t> marks);

  TQBXCursor& cursor_;
  std::uint8_t* held_buffer_;      // the dataset's buffer the cursor pointed at
  TQBXCursorPositionPtr held_at_;  // the dataset's position
  QBXMemPtr record_;               // the walk's own record buffer
  // ReadOnlyFields: the table's record manager, and a mark per table field
  // read; null and empty while rows are read whole.
  TQBXBaseRecordManager* partial_records_ = nullptr;
  std::vector<std::uint8_t> fields_to_read_;
  // The cursor's FieldsToRead as the dataset set it, given back at the end.
  std::vector<std::uint8_t> held_fields_to_read_;
};

}  // namespace qbx
