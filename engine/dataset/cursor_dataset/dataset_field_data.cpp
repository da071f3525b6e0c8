// Field data of TQBXDataSet: host fields reading and writing the record
// buffer of the current state, and the engine-level value access the SQL
// processor uses.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "engine/dataset/cursor_dataset/field_data_conversion.h"
#include "dataset_base/field.h"

namespace qbx {

namespace {

// These fields are stored in the calculated area of the buffer, so SetFieldData must not pass them
// to the cursor as table fields.
bool KeepsValueBehindRecord(const host::TField* field) {
  return field->Calculated() || field->FieldKind() == host::fkInternalCalc || field->FieldNo() < 0;
}

bool IsWritableState(host::TDataSetState state) {
  switch (state) {
    case host::dsEdit:
    case host::dsInsert:
    case host::dsSetKey:
    case host::dsCalcFields:
    case host::dsFilter:
    case host::dsNewValue:
    case host::dsInternalCalc:
      return true;
    default:
      return false;
  }
}

// Size in bytes of the zero that ends a text value: 2 for wide memos, 1 for memos, 0 for types
// that carry none. Reading adds it and writing strips it.
std::int32_t TextTerminatorSize(BaseFieldType type) {
  if (type == kBaseWideMemo) return 2;
  return type == kBaseMemo ? 1 : 0;
}

}  // namespace

// Host fields count from 1 and cursor fields from 0, so FieldNo 1 is cursor field 0.
std::int32_t TQBXDataSet::CursorFieldNo(const host::TField* field) const {
  return field->FieldNo() - 1;
}

// A closed dataset or a state without a record buffer gives false, which the host takes as a null
// field, not as an error.
bool TQBXDataSet::GetFieldData(host::TField* field, void* buffer) {
  std::uint8_t* record = ActiveRecordBuffer();
  if (!Active() || record == nullptr) return false;
  return field_reads_.Read(*field, cursor_ != nullptr ? *cursor_ : CursorOrRaise(10050), record,
                           buffer);
}

// With no record to read, the result is true with an empty text, whereas GetFieldData answers
// false in the same case.
bool TQBXDataSet::GetFieldText(host::TField* field, std::size_t max_bytes, std::string& text) {
  text.clear();
  std::uint8_t* record = ActiveRecordBuffer();
  if (!Active() || record == nullptr) return true;
  return field_reads_.ReadText(*field, cursor_ != nullptr ? *cursor_ : CursorOrRaise(10050), record,
                               max_bytes, text);
}

void TQBXDataSet::SetFieldData(host::TField* field, const void* buffer) {
  if (!IsWritableState(State())) {
    throw EQBXException::Create(10007, "Dataset not in edit or insert mode");
  }
  // While a key is being set, only data fields may be written, and they must belong to the index
  // if it has fields. With IndexFieldCount at 0, any data field is accepted.
  if (State() == host::dsSetKey &&
      (field->FieldKind() != host::fkData || (IndexFieldCount > 0 && !GetIsIndexField(field)))) {
    throw EQBXException::CreateFmt(20019, "Field %s is not in the current index",
                                   {field->DisplayName()});
  }
  std::uint8_t* record = ActiveRecordBuffer();
  // Called for its check alone: WriteDataField uses the cursor without testing it.
  CursorOrRaise(10051);
  if (record == nullptr) throw EQBXException::Create(10051, "Nil pointer occured");
  // InternalPost and InternalAddRecord read this flag to decide whether NewValues must be captured
  // again.
  FieldsModified = true;
  if (KeepsValueBehindRecord(field)) {
    // The first byte of a slot says whether a value is present and the value follows it. At offset
    // 10 with a 4-byte field, the flag is byte 10 and the value bytes 11 to 14. Writing null
    // changes the flag alone.
    std::uint8_t* slot = Layout().CalcFields(record) + field->Offset();
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<std::size_t>(field->DataSize()));
  } else {
    // Validation comes before the write, so a rejected value leaves the record's bytes as they
    // were.
    field->Validate(buffer);
    WriteDataField(field, record, buffer);
  }
  const host::TDataSetState state = State();
  // Writes made in these three states are not announced to the host as field changes.
  if (state != host::dsCalcFields && state != host::dsFilter && state != host::dsNewValue) {
    host::DataEventInfo info;
    info.field = field;
    DataEvent(host::deFieldChange, info);
  }
}

void TQBXDataSet::WriteDataField(host::TField* field, std::uint8_t* record, const void* buffer) {
  TQBXCursor& cursor = *Cursor();
  const std::int32_t n = CursorFieldNo(field);
  if (buffer == nullptr) {
    cursor.SetFieldData(n, nullptr, record);
    return;
  }
  // The stored type and size come from the table's definition, reached through the cursor field:
  // if cursor field 0 has TableFieldNo 3, table definition 3 applies. The write itself still uses
  // the cursor number.
  const TQBXFieldDef& def = cursor.TableFieldDefs->GetFieldDef(cursor.CursorFieldDefs->GetFieldDef(n).TableFieldNo);
  if (IsStringAdvancedType(def.AdvancedType) || IsBlobAdvancedType(def.AdvancedType)) {
    // The record writer cuts texts to the field on a character boundary.
    cursor.SetFieldData(n, buffer, record);
    return;
  }
  // Sized by the table's definition, while the source size comes from the host field, because the
  // two forms of a value can differ in length.
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(def.DataSize));
  NativeToStored(def, buffer, {field->DataType(), static_cast<std::size_t>(field->DataSize())},
                 stored.data());
  cursor.SetFieldData(n, stored.data(), record);
}

std::int32_t TQBXDataSet::StandOnBlobField(std::int32_t i, TQBXFieldNumbering numbering,
                                           const std::uint8_t* record) {
  TQBXCursor& cursor = *Cursor();
  // BLOB streams open by cursor field number.
  std::int32_t n = i;
  if (numbering == TQBXFieldNumbering::kTableFields) {
    // Searches for the cursor field that maps to the table field. With TableFieldNo values 2, 0, 1
    // and i = 1, n becomes 2. The loop does not stop at a match, so the last of several wins.
    for (std::int32_t k = 0; k < cursor.CursorFieldDefs->GetCount(); ++k) {
      if (cursor.CursorFieldDefs->GetFieldDef(k).TableFieldNo == i) n = k;
    }
  }
  // A stored record's BLOB is found by its record ID; a new record has none yet.
  if (State() != host::dsInsert && record != nullptr) {
    cursor.RecordID = Layout().RecordID(record);
    // The position was set by record ID and not by navigation, so end marks left from earlier
    // moves must not remain.
    cursor.AtBOF = cursor.AtEOF = false;
  }
  return n;
}

namespace {

// Field i in the numbering asked, or null when i names none.
const TQBXFieldDef* NumberedField(const TQBXCursor& cursor, std::int32_t i,
                                  TQBXFieldNumbering numbering) {
  const TQBXFieldDefs& defs = numbering == TQBXFieldNumbering::kTableFields
                                  ? *cursor.TableFieldDefs
                                  : *cursor.CursorFieldDefs;
  return i >= 0 && i < defs.GetCount() ? &defs.GetFieldDef(i) : nullptr;
}

}  // namespace

// Ordinary values, and numbers that name no field, are left to the cursor. BLOB contents are read
// through a stream and always handed over from a local buffer, so the copy argument has no effect
// on them.
void TQBXDataSet::GetFieldValue(TQBXVariant& value, std::int32_t i, TQBXFieldNumbering numbering,
                                TQBXValueCopy copy) {
  TQBXCursor& cursor = CursorOrRaise(10315);
  std::uint8_t* record = ActiveRecordBuffer();
  cursor.RecordBuffer = record;
  const TQBXFieldDef* field = NumberedField(cursor, i, numbering);
  if (field == nullptr || !IsBlobAdvancedType(field->AdvancedType)) {
    cursor.GetFieldValue(value, i, copy == TQBXValueCopy::kCopy,
                         numbering == TQBXFieldNumbering::kTableFields);
    return;
  }
  const BaseFieldType base = field->BaseType;
  // Done before the early returns below, so that a missing record, stream or content leaves a
  // cleared value of the field's type and not the caller's previous one.
  value.Clear(base);
  if (record == nullptr) return;
  const std::int32_t n = StandOnBlobField(i, numbering, record);
  TQBXStream* stream = cursor.OpenBlob(State() == host::dsInsert, n, kBlobRead);
  // Set up before the stream is tested or read, so the BLOB is closed on each way out, including
  // an exception while reading.
  ScopeExit close_after([&cursor, n] {
    try {
      cursor.CloseBlob(n);
    } catch (...) {
      // A read changed nothing that closing could lose.
    }
  });
  if (stream == nullptr) return;
  const std::int64_t size = stream->GetSize();
  if (size <= 0) return;
  const std::int32_t terminator = TextTerminatorSize(base);
  // The variant's size is 32 bits wide and must also hold the terminator, so a wide memo may have
  // at most INT32_MAX - 2 bytes.
  if (size > INT32_MAX - terminator) throw ERangeError();
  // The buffer starts as zeros and the read fills only the first size bytes, which leaves the
  // terminator in place: a wide memo of 10 bytes gives 12, the last two zero.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size + terminator), 0);
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<std::int32_t>(size));
  value.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()), true, base);
}

// Mirrors GetFieldValue, except that a null also goes to the cursor for a BLOB field, without
// opening a stream.
void TQBXDataSet::SetFieldValue(const TQBXVariant& value, std::int32_t i,
                                TQBXFieldNumbering numbering) {
  TQBXCursor& cursor = CursorOrRaise(10316);
  std::uint8_t* record = ActiveRecordBuffer();
  cursor.RecordBuffer = record;
  const TQBXFieldDef* field = NumberedField(cursor, i, numbering);
  if (value.IsNull() || field == nullptr || !IsBlobAdvancedType(field->AdvancedType)) {
    cursor.SetFieldValue(value, i, nullptr, numbering == TQBXFieldNumbering::kTableFields);
    return;
  }
  const std::int32_t n = StandOnBlobField(i, numbering, record);
  TQBXStream* stream = cursor.OpenBlob(State() == host::dsInsert, n, kBlobWrite);
  // A text value carries its terminator; the BLOB keeps the text alone.
  std::int32_t size = value.DataSize();
  const std::int32_t terminator = TextTerminatorSize(value.DataType());
  // Strips the ending only if it is really there: a memo value of "abc" plus its zero byte has 4
  // bytes and stores 3, while one without the zero is stored whole.
  if (terminator > 0 && size >= terminator &&
      std::memcmp(value.Data() + size - terminator, "\0\0", static_cast<std::size_t>(terminator)) == 0) {
    size -= terminator;
  }
  // Emptied first, so that a shorter value leaves no tail of the old content behind.
  stream->SetSize(0);
  if (size > 0) stream->WriteBuffer(value.Data(), size);
  // Set even when no bytes were written, so that emptying a BLOB is also marked as a change before
  // it is closed.
  stream->Modified = 1;
  cursor.CloseBlob(n);
}

}  // namespace qbx
