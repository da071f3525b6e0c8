// TQBXResultRowWriter: rows into a result table, past the dataset where
// nothing depends on it.
#include "engine/sql/operators/result_row_writer.h"

#include <cstring>
#include <utility>

#include "engine/core/base/bit_functions.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/field_types.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/table/table.h"
#include "dataset_base/database_error.h"

namespace qbx {
namespace {

// Whether rows may bypass the dataset: the operator's own temporary table,
// its fields all stored in the record itself.
bool TakesDirectRows(TQBXTable& table) {
  TQBXCursor* cursor = table.Cursor();
  if (!table.Temporary() || cursor == nullptr || !cursor->TableFieldDefs) return false;
  const TQBXFieldDefs& fields = *cursor->TableFieldDefs;
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    if (IsBlobAdvancedType(fields.GetFieldDef(i).AdvancedType)) return false;
  }
  return true;
}

// The table object a row may be appended to without the cursor's post: one
// with no constraint to check. Null when the post has work to do.
TQBXTableData* AppendsWithoutChecks(TQBXCursor& cursor) {
  auto* local = dynamic_cast<TQBXLocalCursor*>(&cursor);
  TQBXTableData* data = local == nullptr ? nullptr : local->TableData();
  if (data == nullptr) return nullptr;
  const TQBXBaseConstraintManager* constraints = data->ConstraintManager();
  if (constraints != nullptr && constraints->ConstraintDefs().GetCount() > 0) return nullptr;
  return data;
}

}  // namespace

TQBXResultRowWriter::TQBXResultRowWriter(TQBXTable& table, std::size_t most_kept_bytes)
    : table_(table), most_kept_bytes_(most_kept_bytes) {
  if (!TakesDirectRows(table)) return;
  direct_ = table.Cursor();
  held_buffer_ = direct_->RecordBuffer;
  record_ = direct_->AllocRecordBuffer();
  // Bytes no field of a row writes (NULL fields, the rest of a short text)
  // reach the store: zero rather than whatever the allocation held.
  std::memset(record_.get(), 0, static_cast<std::size_t>(direct_->RecordBufferSize));
  append_to_ = AppendsWithoutChecks(*direct_);
  const TQBXBaseIndexManager* indexes = append_to_ == nullptr ? nullptr : append_to_->IndexManager();
  keeps_rows_ = indexes != nullptr && indexes->IndexDefs().GetCount() == 1;
  const TQBXFieldDefs& fields = *direct_->TableFieldDefs;
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) fields_.push_back(&fields.GetFieldDef(i));
}

TQBXResultRowWriter::~TQBXResultRowWriter() {
  if (direct_ != nullptr) direct_->RecordBuffer = held_buffer_;
}

void TQBXResultRowWriter::BeginRow() {
  if (direct_ == nullptr) {
    table_.Insert();
    return;
  }
  direct_->RecordBuffer = record_.get();
  direct_->InitRecord(record_.get(), true);
  if (append_to_ == nullptr) direct_->BeginInsert();
}

void TQBXResultRowWriter::SetValue(const TQBXVariant& value, std::int32_t field_no) {
  if (direct_ == nullptr) {
    table_.SetFieldValue(value, field_no, TQBXFieldNumbering::kTableFields);
    return;
  }
  // No BLOB field takes direct rows (TakesDirectRows).
  if (field_no >= 0 && static_cast<std::size_t>(field_no) < fields_.size()) {
    StoreFieldValue(value, field_no, *fields_[static_cast<std::size_t>(field_no)], record_.get());
    return;
  }
  direct_->SetFieldValue(value, field_no, record_.get(), true);
}

void TQBXResultRowWriter::SetHeldValue(const TQBXHeldValue& held, std::int32_t field_no) {
  const bool direct_field =
      direct_ != nullptr && field_no >= 0 && static_cast<std::size_t>(field_no) < fields_.size();
  const TQBXFieldDef* field = direct_field ? fields_[static_cast<std::size_t>(field_no)] : nullptr;
  if (field != nullptr && held.data != nullptr && held.type == field->BaseType) {
    std::size_t length = 0;
    if (held_row::NarrowTextLength(held, length)) {
      StoreFieldText(held.data, length, false, record_.get() + field->DataOffset, field->DataSize);
      SetNullBit(false, field_no, record_.get());
      return;
    }
    // A number (or any value but a text) of the field's own type goes in as its bytes.
    if (!IsStringBaseType(field->BaseType)) {
      StoreFieldBytes(held.data, static_cast<std::size_t>(held.size), field_no, *field, record_.get());
      return;
    }
  }
  held_row::Assign(held, held_, false);
  SetValue(held_, field_no);
}

bool TQBXResultRowWriter::PlanStoredCopy(const std::vector<StoredSource>& sources) {
  planned_.clear();
  if (direct_ == nullptr || sources.size() > fields_.size()) return false;
  std::vector<PlannedField> plan;
  plan.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const TQBXFieldDef& source = *sources[i].field;
    const TQBXFieldDef& field = *fields_[i];
    // Other types are converted, wide texts measured by SetValue.
    if (source.BaseType != field.BaseType || IsBlobBaseType(source.BaseType) ||
        IsWideBaseType(source.BaseType)) {
      return false;
    }
    const bool narrow = source.BaseType == kBaseChar || source.BaseType == kBaseString;
    if (!narrow && IsStringBaseType(source.BaseType)) return false;
    plan.push_back({sources[i].field_no, source.DataOffset, source.DataSize,
                    static_cast<std::int32_t>(i), &field, narrow});
  }
  planned_ = std::move(plan);
  return true;
}

void TQBXResultRowWriter::AppendPlannedRow(const std::uint8_t* record) {
  BeginRow();
  std::uint8_t* row = record_.get();
  for (const PlannedField& planned : planned_) {
    if (IsNullBit(planned.source_no, record)) {
      SetNullBit(true, planned.field_no, row);
      continue;
    }
    const std::uint8_t* data = record + planned.source_offset;
    const auto size = static_cast<std::size_t>(planned.source_size);
    if (!planned.narrow_text) {
      StoreFieldBytes(data, size, planned.field_no, *planned.field, row);
      continue;
    }
    StoreFieldText(data, held_row::NarrowTextLength(data, size), false,
                   row + planned.field->DataOffset, planned.field->DataSize);
    SetNullBit(false, planned.field_no, row);
  }
  // The copy itself raises nothing: only the post can refuse the row.
  try {
    PostRow();
  } catch (...) {
    CancelRow();
    throw;
  }
}

void TQBXResultRowWriter::ExpectRows(std::int64_t rows) {
  if (append_to_ != nullptr && rows > 0) append_to_->ExpectAppendedRecords(rows);
}

void TQBXResultRowWriter::PostRow() {
  if (direct_ == nullptr) {
    table_.Post();
    return;
  }
  direct_->RecordBuffer = record_.get();
  if (keeps_rows_) {
    const auto size = static_cast<std::size_t>(direct_->RecordBufferSize);
    kept_records_.push_back(kept_->Copy(record_.get(), size));
    kept_bytes_ += size;
    wrote_direct_ = true;
    direct_->Status = kCursorStatusOk;
    if (kept_bytes_ >= most_kept_bytes_) StoreKeptRows();
    return;
  }
  if (append_to_ != nullptr) {
    AppendRecord(record_.get());
    return;
  }
  direct_->PostRecord(true);
  wrote_direct_ = true;
  if (direct_->Status == kCursorStatusOk) return;
  const std::string reason = direct_->ErrorText;
  CancelRow();
  throw host::DatabaseError(reason.empty() ? "Error adding record" : reason);
}

void TQBXResultRowWriter::AppendRecord(std::uint8_t* record) {
  // The cursor ends as a post leaves it; a failure raised by the table
  // object reaches the caller, as through the post.
  direct_->RecordBuffer = record;
  direct_->ErrorText.clear();
  const bool stored = append_to_->InsertRecord(*direct_);
  wrote_direct_ = true;
  direct_->Status = stored ? kCursorStatusOk : kCursorStatusInsertFailed;
  if (!stored) RaiseRefusal();
}

void TQBXResultRowWriter::RaiseRefusal() {
  const std::string reason = direct_->ErrorText;
  CancelRow();
  throw host::DatabaseError(reason.empty() ? kInsertFailedText : reason);
}

void TQBXResultRowWriter::StoreKeptRows() {
  if (kept_records_.empty()) return;
  // A refused row drops the batch with it.
  const std::unique_ptr<TQBXHeldBytes> batch = std::exchange(kept_, std::make_unique<TQBXHeldBytes>());
  std::vector<const std::uint8_t*> records;
  records.swap(kept_records_);
  kept_bytes_ = 0;
  TQBXBaseIndexManager& indexes = *append_to_->IndexManager();
  indexes.GetIndex(indexes.IndexDefs().GetIndexDef(0).ObjectID).OrderRecords(records);
  // One commit of the table's pages for the batch: nobody reads the table while it fills.
  direct_->RecordBuffer = record_.get();
  direct_->ErrorText.clear();
  const std::size_t stored = append_to_->InsertRecords(*direct_, records);
  direct_->Status = stored == records.size() ? kCursorStatusOk : kCursorStatusInsertFailed;
  if (stored < records.size()) RaiseRefusal();
}

void TQBXResultRowWriter::CancelRow() noexcept {
  if (direct_ == nullptr) {
    try {
      table_.Cancel();
    } catch (...) {
      // The row was never stored; a failing cancel leaves nothing behind.
    }
    return;
  }
  try {
    direct_->CancelEdit(true);
  } catch (...) {
    // A temporary table refuses to cancel; the row is dropped all the same.
  }
}

void TQBXResultRowWriter::Finish() {
  if (direct_ == nullptr || !wrote_direct_) return;
  StoreKeptRows();
  direct_->RecordBuffer = held_buffer_;
  // The dataset saw none of the rows: its buffers are read again.
  table_.First();
}

}  // namespace qbx
