// The bulk insert of a batch of records, the bulk delete and bulk update of
// the records a cursor sees, and cancelling an edit.
#include <cstring>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"

namespace qbx {

namespace {

constexpr const char* kCannotLoadRecord =
    "Error - cannot load record (PageNo = %d, PageItemNo = %d) in table '%s'";

// Gives the cursor an old-record buffer for a walk; the cursor's own (or
// none) is back when the walk ends.
class OldRecordBufferScope {
 public:
  explicit OldRecordBufferScope(TQBXCursor& cursor)
      : cursor_(cursor), saved_(cursor.OldRecordBuffer), buffer_(cursor.AllocRecordBuffer()) {
    cursor_.OldRecordBuffer = buffer_.get();
  }
  ~OldRecordBufferScope() { cursor_.OldRecordBuffer = saved_; }
  OldRecordBufferScope(const OldRecordBufferScope&) = delete;
  OldRecordBufferScope& operator=(const OldRecordBufferScope&) = delete;

 private:
  TQBXCursor& cursor_;
  std::uint8_t* saved_;  // borrowed: what the cursor held before
  QBXMemPtr buffer_;     // the walk's old-record buffer
};

}  // namespace

std::size_t TQBXTableData::InsertRecords(TQBXCursor& cursor,
                                         const std::vector<const std::uint8_t*>& records) {
  const auto size = static_cast<std::size_t>(cursor.RecordBufferSize);
  // The records are read in an order of their own across the batch: asking
  // for those a few steps ahead overlaps their waits for memory.
  constexpr std::size_t kReadAhead = 8;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i + kReadAhead < records.size()) {
      for (std::size_t line = 0; line < size; line += 64) __builtin_prefetch(records[i + kReadAhead] + line);
    }
    std::memcpy(cursor.RecordBuffer, records[i], size);
    if (!InsertRecord(cursor)) return i;
  }
  return records.size();
}

bool TQBXTableData::PlanFieldPatch(TQBXCursor& cursor, const std::vector<std::string>& field_names,
                                   const TQBXBulkUpdateValues& values, FieldPatchPlan& plan) {
  const TQBXFieldDefs* fields = cursor.CursorFieldDefs.get();
  if (fields == nullptr || RecordManager() == nullptr || !RecordManager()->CanPatchFixedFields() ||
      fields->GetCount() != FieldDefs().GetCount()) {
    return false;
  }
  const auto count = static_cast<std::size_t>(fields->GetCount());
  plan.set.assign(count, 0);
  for (const std::string& name : field_names) {
    const std::int32_t n = fields->IndexOfName(name);
    if (n < 0) return false;
    const TQBXFieldDef& field = fields->GetFieldDef(n);
    if (IsBlobBaseType(field.BaseType) || IsVarStringBaseType(field.BaseType)) return false;
    plan.set[static_cast<std::size_t>(n)] = 1;
  }
  // Constraints and their actions may look at any field: read those rows whole.
  plan.read.clear();
  if (constraint_manager_ != nullptr && constraint_manager_->ConstraintDefs().GetCount() > 0) {
    return true;
  }
  // Strings are read only where an index key the update changes needs them;
  // the fixed fields come with the row anyway.
  std::vector<std::uint8_t> read(count, 1);
  for (std::size_t n = 0; n < count; ++n) {
    if (IsVarStringBaseType(fields->GetFieldDef(static_cast<std::int32_t>(n)).BaseType)) read[n] = 0;
  }
  const std::int32_t keys = IndexManager() != nullptr ? IndexManager()->MarkKeyFieldsOf(plan.set, read)
                                                       : 0;
  if (keys < 0) return true;
  // Values worked out from each row read their own fields too.
  if (values.DependOnRows()) {
    if (!values.FieldsRead()) return true;
    for (const std::int32_t n : *values.FieldsRead()) {
      if (n < 0 || static_cast<std::size_t>(n) >= count) return true;
      read[static_cast<std::size_t>(n)] = 1;
    }
  }
  plan.read = std::move(read);
  plan.reads_rows = keys > 0 || values.DependOnRows();
  plan.touches_keys = keys > 0;
  return true;
}

std::vector<TQBXRecordID> TQBXTableData::CollectRecordIDs(TQBXCursor& cursor) {
  std::vector<TQBXRecordID> positions;
  // A cursor with a filter or range sees its record set only: walking the
  // whole table instead would touch records it does not see.
  if (cursor.HasScanConditions() && (cursor.RecordSet == nullptr || !cursor.RecordSet->IsValid())) {
    BuildRecordSet(cursor);
    if (!cursor.RecordSet->IsValid()) return positions;  // an empty table
  }
  if (cursor.RecordSet != nullptr && cursor.RecordSet->IsValid()) {
    const std::int64_t count = cursor.RecordSet->GetCount();
    positions.reserve(static_cast<std::size_t>(count));
    for (std::int64_t n = 1; n <= count; ++n) positions.push_back(cursor.RecordSet->GetPosition(n));
    return positions;
  }
  const std::int64_t count = GetTableRecordCount();
  if (count <= 0) return positions;
  positions.reserve(static_cast<std::size_t>(count));
  const std::int32_t session = CursorSessionID(cursor);
  // Positions only: reading every record whole would cost a bulk change
  // a second read of each.
  if (RecordManager() != nullptr && RecordManager()->CollectPositions(session, count, positions)) {
    return positions;
  }
  QBXMemPtr buffer = cursor.AllocRecordBuffer();
  TQBXGetRecordRequest request;
  request.Direction = kGetNext;
  request.IndexID = -1;
  request.AtBOF = 1;
  request.RecordBuffer = buffer.get();
  for (std::int64_t n = 0; n < count; ++n) {
    ReadRecord(session, request);
    if (request.Result != kGetRecordOk) break;
    positions.push_back(request.Position());
    request.AtBOF = request.AtEOF = 0;
  }
  return positions;
}

bool TQBXTableData::ReadRecordAt(TQBXCursor& cursor, const TQBXRecordID& position) {
  TQBXGetRecordRequest request;
  request.Direction = kGetCurrent;
  request.IndexID = -1;
  request.SetPosition(position);
  request.RecordBuffer = cursor.RecordBuffer;
  ReadRecord(CursorSessionID(cursor), request);
  if (request.Result != kGetRecordOk) return false;
  cursor.RecordID = position;
  cursor.AtBOF = cursor.AtEOF = false;
  return true;
}

void TQBXTableData::DeleteRecords(TQBXCursor& cursor) {
  NoteRecordsChanged();
  cursor.AtBOF = cursor.AtEOF = false;
  // Positions first: deleting while walking the storage would skip records.
  const std::vector<TQBXRecordID> positions = CollectRecordIDs(cursor);
  const std::int32_t session = CursorSessionID(cursor);
  const bool has_indexes = IndexManager() != nullptr && IndexDefs().GetCount() > 0;
  for (const TQBXRecordID& position : positions) {
    // A cascade from an earlier record of this walk may have taken it already.
    if (RecordManager() != nullptr && !RecordManager()->RecordExists(session, position)) continue;
    if (!ReadRecordAt(cursor, position)) {
      throw EQBXException::CreateFmt(
          11466, kCannotLoadRecord,
          {position.PageNo, static_cast<std::int32_t>(position.PageItemNo), TableName()});
    }
    if (constraint_manager_ != nullptr && constraint_manager_->ConstraintDefs().HasDeleteActions()) {
      ApplyForeignKeyActions(cursor, false);
    }
    if (has_indexes) IndexManager()->DeleteRecordKeys(cursor);
    RecordManager()->DeleteRecord(session, position);
  }
  // Its members are gone; the next read builds the set again.
  if (cursor.RecordSet != nullptr) cursor.RecordSet->SetValid(false);
}

void TQBXTableData::UpdateRecords(TQBXCursor& cursor, const std::vector<std::string>& field_names,
                                  const TQBXBulkUpdateValues& values,
                                  bool skip_foreign_keys) {
  NoteRecordsChanged();
  if (field_names.size() != values.Count()) {
    throw EQBXException::CreateFmt(11448, "Invalid item number - ItemNo = %d, ItemCount = %d",
                                   {static_cast<std::int32_t>(values.Count()),
                                    static_cast<std::int32_t>(field_names.size())});
  }
  cursor.AtBOF = cursor.AtEOF = false;
  const std::vector<TQBXRecordID> positions = CollectRecordIDs(cursor);
  OldRecordBufferScope old_record(cursor);
  const std::int32_t session = CursorSessionID(cursor);
  const bool has_indexes = IndexManager() != nullptr && IndexDefs().GetCount() > 0;
  const TQBXVariant null_value;
  // Setting fixed-size fields only: each stored row is patched, and the
  // strings no check or index needs are neither read nor compared.
  FieldPatchPlan patch;
  const bool patching = PlanFieldPatch(cursor, field_names, values, patch);
  std::vector<std::int32_t> numbers;
  numbers.reserve(field_names.size());
  for (const std::string& name : field_names) {
    numbers.push_back(cursor.CursorFieldDefs != nullptr ? cursor.CursorFieldDefs->IndexOfName(name)
                                                        : -1);
  }
  const auto assign_values = [&](const TQBXBulkUpdateValues::Values& row_values) {
    for (std::size_t i = 0; i < field_names.size(); ++i) {
      const std::int32_t n = numbers[i];
      if (n < 0) {
        throw EQBXException::CreateFmt(11447, "Cannot find field %s in table %s",
                                       {field_names[i], TableName()});
      }
      const TQBXVariant* value = row_values[i];
      cursor.SetFieldValue(value != nullptr ? *value : null_value, n, nullptr, false);
    }
  };
  if (patching && !patch.reads_rows) {
    // The values are the same for every row and nothing looks at the rows:
    // each is patched unread.
    if (positions.empty()) return;
    assign_values(values.ForRow(cursor.RecordBuffer));
    for (const TQBXRecordID& position : positions) {
      RecordManager()->PatchFixedFields(session, position, cursor.RecordBuffer, patch.set);
    }
    ReadRecordAt(cursor, positions.back());
    return;
  }
  TQBXFieldsToReadScope partial(RecordManager(), cursor.RecordBuffer, patch.read);
  for (const TQBXRecordID& position : positions) {
    if (!ReadRecordAt(cursor, position)) {
      throw EQBXException::CreateFmt(
          11449, kCannotLoadRecord,
          {position.PageNo, static_cast<std::int32_t>(position.PageItemNo), TableName()});
    }
    std::memcpy(cursor.OldRecordBuffer, cursor.RecordBuffer,
                static_cast<std::size_t>(cursor.RecordBufferSize));
    // Every value is worked out from the row as it was before any is set.
    assign_values(values.ForRow(cursor.RecordBuffer));
    CheckConstraints(&cursor, session, skip_foreign_keys, position, false, cursor.OldRecordBuffer,
                     cursor.RecordBuffer);
    if (constraint_manager_ != nullptr && constraint_manager_->ConstraintDefs().HasUpdateActions()) {
      ApplyForeignKeyActions(cursor, true);
    }
    // A patch that sets no key field leaves every index as it is.
    if (has_indexes && (!patching || patch.touches_keys)) IndexManager()->UpdateRecordKeys(cursor);
    if (patching) {
      RecordManager()->PatchFixedFields(session, position, cursor.RecordBuffer, patch.set);
    } else {
      RecordManager()->UpdateRecord(session, position, cursor.RecordBuffer);
    }
  }
  // The cursor stays on the last record, which it holds whole.
  if (!patch.read.empty() && !positions.empty()) {
    partial.End();
    ReadRecordAt(cursor, positions.back());
  }
}

void TQBXTableData::CancelEdit(TQBXCursor& cursor, bool /*flag*/) { FreeBLOBCopies(cursor); }

}  // namespace qbx
