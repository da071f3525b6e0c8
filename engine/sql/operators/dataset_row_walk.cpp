// TQBXDatasetRowWalk: a forward pass through a dataset's cursor.
#include "engine/sql/operators/dataset_row_walk.h"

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
      record_(cursor_.AllocRecordBuffer()) {
  cursor_.SetBOF();
}

TQBXDatasetRowWalk::~TQBXDatasetRowWalk() {
  cursor_.RestorePosition(*held_at_);
  cursor_.RecordBuffer = held_buffer_;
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
  // A step along an index starts from the key of the row before, and a scan
  // with conditions reads through its record set, which marks its own reads.
  auto* local = dynamic_cast<TQBXLocalCursor*>(&cursor_);
  TQBXTableData* table = local == nullptr ? nullptr : local->TableData();
  if (table == nullptr || cursor_.HasIndex() || cursor_.HasScanConditions() || !cursor_.TableFieldDefs) {
    return;
  }
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(cursor_.TableFieldDefs->GetCount()), 0);
  for (const std::int32_t field_no : field_nos) {
    if (field_no < 0 || static_cast<std::size_t>(field_no) >= marks.size()) return;
    marks[static_cast<std::size_t>(field_no)] = 1;
  }
  partial_records_ = table->RecordManager();
  fields_to_read_ = std::move(marks);
}

bool TQBXDatasetRowWalk::Next() {
  cursor_.RecordBuffer = record_.get();
  const TQBXFieldsToReadScope partial(partial_records_, record_.get(), fields_to_read_);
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
