// TQBXDatasetRowWalk: a forward pass through a dataset's cursor.
#include "engine/sql/operators/dataset_row_walk.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/field_types.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/sql/operators/field_link.h"

namespace qbx {

TQBXDatasetRowWalk::TQBXDatasetRowWalk(TQBXDataSet& dataset)
    : cursor_(*dataset.Cursor()),
      held_buffer_(cursor_.RecordBuffer),
      held_at_(cursor_.SavePosition()),
      record_(cursor_.AllocRecordBuffer()),
      held_fields_to_read_(cursor_.FieldsToRead) {
  // What the dataset was told to read serves its own reads, not the walk's;
  // a projection leaves out of the runs read ahead the texts it hides,
  // which a condition bound to the cursor may read. Told before the cursor
  // moves: should telling fail, the dataset's cursor is as it was.
  if (!cursor_.FieldsToRead.empty() || cursor_.Projected) TellCursor(EveryField());
  cursor_.SetBOF();
}

TQBXDatasetRowWalk::~TQBXDatasetRowWalk() {
  if (cursor_.FieldsToRead != held_fields_to_read_) {
    cursor_.SetFieldsToRead(std::move(held_fields_to_read_));
  }
  cursor_.RestorePosition(*held_at_);
  cursor_.RecordBuffer = held_buffer_;
}

std::vector<std::uint8_t> TQBXDatasetRowWalk::EveryField() const {
  const std::int32_t count = cursor_.TableFieldDefs ? cursor_.TableFieldDefs->GetCount() : 0;
  return std::vector<std::uint8_t>(static_cast<std::size_t>(count), 1);
}

void TQBXDatasetRowWalk::TellCursor(std::vector<std::uint8_t> marks) {
  // A projected cursor told nothing leaves the texts it hides out of the
  // runs it reads ahead: it is told every field instead.
  const bool every_field = std::find(marks.begin(), marks.end(), 0) == marks.end();
  if (every_field && !cursor_.Projected) marks.clear();
  if (cursor_.FieldsToRead != marks) cursor_.SetFieldsToRead(std::move(marks));
}

bool TQBXDatasetRowWalk::ReadsVisibleColumns(const std::vector<TQBXFieldLink>& links,
                                             const TQBXDataSet& dataset) {
  const TQBXCursor* cursor = dataset.Cursor();
  if (cursor == nullptr || !cursor->TableFieldDefs) return false;
  for (const TQBXFieldLink& link : links) {
    if (!link.Hidden && !ReadsColumn(link, dataset)) return false;
  }
  return true;
}

bool TQBXDatasetRowWalk::ReadsColumn(const TQBXFieldLink& link, const TQBXDataSet& dataset) {
  const TQBXCursor* cursor = dataset.Cursor();
  if (cursor == nullptr || !cursor->TableFieldDefs) return false;
  const TQBXFieldDefs& fields = *cursor->TableFieldDefs;
  return link.SourceDataSet == &dataset && link.SourceOperator == nullptr && !link.IsExpression &&
         link.SourceFieldNo >= 0 && link.SourceFieldNo < fields.GetCount() &&
         !IsBlobAdvancedType(fields.GetFieldDef(link.SourceFieldNo).AdvancedType);
}

void TQBXDatasetRowWalk::ReadOnlyFields(const std::vector<std::int32_t>& field_nos) {
  partial_records_ = nullptr;
  fields_to_read_.clear();
  std::vector<std::uint8_t> marks = EveryField();
  const bool in_range = std::all_of(field_nos.begin(), field_nos.end(), [&marks](std::int32_t n) {
    return n >= 0 && static_cast<std::size_t>(n) < marks.size();
  });
  if (in_range) {
    std::fill(marks.begin(), marks.end(), 0);
    for (const std::int32_t field_no : field_nos) marks[static_cast<std::size_t>(field_no)] = 1;
  }
  // The cursor's steps, and the runs of records it reads ahead, unpack only
  // the marked fields and its index's key (which a step along the index
  // starts from), whether its projection shows them or not; a cursor with
  // conditions reads through its record set, whole.
  TellCursor(marks);
  if (std::find(marks.begin(), marks.end(), 0) == marks.end()) return;
  // The one pass (ForEachRow) reads in storage order without conditions
  // only, straight through the record manager.
  auto* local = dynamic_cast<TQBXLocalCursor*>(&cursor_);
  TQBXTableData* table = local == nullptr ? nullptr : local->TableData();
  if (table == nullptr || cursor_.HasIndex() || cursor_.HasScanConditions()) return;
  partial_records_ = table->RecordManager();
  fields_to_read_ = std::move(marks);
}

std::int64_t TQBXDatasetRowWalk::RowCountIfKnown() const {
  return cursor_.HasScanConditions() ? -1 : cursor_.GetRecordCount();
}

bool TQBXDatasetRowWalk::Next() {
  cursor_.RecordBuffer = record_.get();
  switch (cursor_.GetRecord(kGetNext)) {
    case kGetRecordOk:
      return true;
    case kGetRecordBOF:
    case kGetRecordEOF:
      return false;
    default:
      throw EQBXException::Create(10026, "Cannot retreive record");
  }
}

void TQBXDatasetRowWalk::ForEachRow(const std::function<void()>& row) {
  {
    // What ReadOnlyFields leaves unread, the one pass leaves unread too.
    const TQBXFieldsToReadScope partial(partial_records_, record_.get(), fields_to_read_);
    if (cursor_.VisitShownRecords(record_.get(), row)) return;
  }
  while (Next()) row();
}

void TQBXDatasetRowWalk::Read(TQBXVariant& value, std::int32_t field_no) {
  cursor_.RecordBuffer = record_.get();
  cursor_.GetFieldValue(value, field_no, false, true);
}

const TQBXFieldDef& TQBXDatasetRowWalk::Field(std::int32_t field_no) const {
  const std::int32_t count = cursor_.TableFieldDefs ? cursor_.TableFieldDefs->GetCount() : 0;
  if (field_no < 0 || field_no >= count) {
    throw EQBXException::CreateFmt(10317, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                   {field_no, count});
  }
  return cursor_.TableFieldDefs->GetFieldDef(field_no);
}

const std::uint8_t* TQBXDatasetRowWalk::FieldBytes(std::int32_t field_no,
                                                  const TQBXFieldDef& field) const {
  // As the cursor finds a field that is no BLOB in the walk's record.
  const std::uint8_t* record = record_.get();
  return IsNullBit(field_no, record) ? nullptr : record + field.DataOffset;
}

TQBXHeldValue TQBXDatasetRowWalk::Held(std::int32_t field_no) const {
  const TQBXFieldDef& field = Field(field_no);
  return {FieldBytes(field_no, field), field.DataSize, field.BaseType};
}

}  // namespace qbx
