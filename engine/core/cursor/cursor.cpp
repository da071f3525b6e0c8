// Shared bodies of the abstract cursor: field access, buffers, positions.
#include "engine/core/cursor/cursor.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/values/variant.h"

namespace qbx {

namespace {

// Implements the parts of a cursor that work on field lists and flat record buffers: field access,
// buffer sizing, range and index settings, and saved positions. Callers name a field by its cursor
// number or its table number; TableFieldNumber turns either into a table number, which selects the
// NULL bit and the data offset. CalcBufferSizes must run before buffers are allocated or key
// buffers initialized, since those steps use the sizes it stores. BLOB values take a path of their
// own through OpenBlob and CloseBlob.
constexpr std::string_view kInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";

// A list that does not exist counts as empty, so TableFieldNumber rejects any number for it
// instead of following a null pointer.
std::int32_t CountOf(const std::unique_ptr<TQBXFieldDefs>& defs) {
  return defs ? defs->GetCount() : 0;
}

}  // namespace

TQBXCursor::~TQBXCursor() = default;

void TQBXCursor::RenameField(const std::string& old_name, const std::string& new_name) {
  TQBXFieldDef* field = TableFieldDefs ? TableFieldDefs->FindFieldDef(old_name) : nullptr;
  if (field == nullptr) throw EQBXException::CreateFmt(30345, "Field '%s' not found", {old_name});
  TQBXFieldDef* taken = TableFieldDefs->FindFieldDef(new_name);
  // Finding the field itself under the new name is no clash, so renaming a field to its present
  // name passes.
  if (taken != nullptr && taken != field) {
    throw EQBXException::CreateFmt(30346, "Cannot rename field '%s'. Field '%s' already exists",
                                   {old_name, new_name});
  }
  field->Name = new_name;
}

// Marks all fields NULL first, then stores the defaults if asked, so a field without a default
// stays NULL. Without a buffer or table definitions it does nothing.
void TQBXCursor::InitRecord(std::uint8_t* record_buffer, bool defaults) {
  if (record_buffer == nullptr || !TableFieldDefs) return;
  for (std::int32_t i = 0; i < TableFieldDefs->GetCount(); ++i) SetNullBit(true, i, record_buffer);
  if (!defaults) return;
  for (std::int32_t i = 0; i < TableFieldDefs->GetCount(); ++i) {
    const TQBXFieldDef& field = TableFieldDefs->GetFieldDef(i);
    // BLOB defaults are written by the table layer, which owns their streams.
    if (!field.DefaultValue.IsNull() && !IsBlobBaseType(field.BaseType)) {
      // The last argument selects table numbering, because i counts through TableFieldDefs and not
      // the cursor's own list.
      SetFieldValue(field.DefaultValue, i, record_buffer, true);
    }
  }
}

TQBXIndexDefs& TQBXCursor::GetIndexDefs() {
  if (!CursorIndexDefs) CursorIndexDefs = std::make_unique<TQBXIndexDefs>();
  return *CursorIndexDefs;
}

void TQBXCursor::SetRange(const std::uint8_t* start_key, const std::uint8_t* end_key,
                          bool start_exclusive, bool end_exclusive, std::int32_t start_field_count,
                          std::int32_t end_field_count) {
  RangeStartKey = start_key;
  RangeEndKey = end_key;
  RangeStartExclusive = start_exclusive;
  RangeEndExclusive = end_exclusive;
  RangeStartFieldCount = start_field_count;
  RangeEndFieldCount = end_field_count;
  // Done on every call, even when the new bounds equal the old ones.
  ClearRecordBitmap();
}

void TQBXCursor::ReservedOperation21() {
  throw EQBXException::Create(11394, "Error - operation is not supported");
}

void TQBXCursor::ReservedOperation35() {
  throw EQBXException::Create(11393, "Error - operation is not supported");
}

// An unknown name raises nothing: the name is kept and IndexObjectID becomes -1. The ID is looked
// up only here, so index definitions changed later do not alter it.
void TQBXCursor::SetIndexName(const std::string& name) {
  IndexName = name;
  const TQBXIndexDef* index = CursorIndexDefs ? CursorIndexDefs->FindIndexDef(name) : nullptr;
  IndexObjectID = index != nullptr ? index->ObjectID : -1;
}

// Checks n against the list it belongs to and raises code with n as the caller gave it. A cursor
// number is then mapped: if cursor field 0 has TableFieldNo 3, the result is 3. That mapped number
// is not compared with the table's field count here.
std::int32_t TQBXCursor::TableFieldNumber(std::int32_t n, bool table_numbering,
                                          std::int32_t code) const {
  const std::int32_t count = table_numbering ? CountOf(TableFieldDefs) : CountOf(CursorFieldDefs);
  if (n < 0 || n >= count) throw EQBXException::CreateFmt(code, kInvalidFieldNumber, {n, count});
  return table_numbering ? n : CursorFieldDefs->GetFieldDef(n).TableFieldNo;
}

bool TQBXCursor::GetFieldData(std::int32_t n, void* destination,
                              const std::uint8_t* record_buffer) const {
  const std::int32_t table_n = TableFieldNumber(n, false, 10005);
  return ReadRecordField(table_n, *TableFieldDefs, destination, record_buffer);
}

std::int32_t TQBXCursor::StoredFieldNumber(std::int32_t n) const {
  const std::int32_t table_n = TableFieldNumber(n, false, 10005);
  const std::int32_t count = CountOf(TableFieldDefs);
  // TableFieldNumber has checked n against the cursor list only, so the mapped number gets its own
  // check against the table list.
  if (table_n < 0 || table_n >= count) RaiseRecordFieldNumber(table_n, count);
  return table_n;
}

void TQBXCursor::SetFieldData(std::int32_t n, const void* source,
                              std::uint8_t* record_buffer) const {
  const std::int32_t table_n = TableFieldNumber(n, false, 10006);
  WriteRecordField(table_n, *TableFieldDefs, source, record_buffer);
}

// Reads from the cursor's current RecordBuffer. The NULL bit is tested before the type, so a NULL
// BLOB field is answered without opening a stream.
void TQBXCursor::GetFieldValue(TQBXVariant& value, std::int32_t n, bool copy,
                               bool table_numbering) {
  const std::int32_t table_n = TableFieldNumber(n, table_numbering, table_numbering ? 10317 : 10737);
  const TQBXFieldDef& field = TableFieldDefs->GetFieldDef(table_n);
  if (RecordBuffer == nullptr) throw EQBXException::Create(10003, "Nil pointer occured");
  if (IsNullBit(table_n, RecordBuffer)) {
    value.Clear(field.BaseType);
    return;
  }
  if (IsBlobBaseType(field.BaseType)) {
    // The BLOB stream is opened by cursor field number.
    std::int32_t cursor_n = n;
    // Search back from the table number to the cursor field that refers to it; the first match is
    // taken if several do.
    if (table_numbering && CursorFieldDefs) {
      for (std::int32_t i = 0; i < CursorFieldDefs->GetCount(); ++i) {
        if (CursorFieldDefs->GetFieldDef(i).TableFieldNo == table_n) {
          cursor_n = i;
          break;
        }
      }
    }
    ReadBlobValue(value, cursor_n);
    return;
  }
  value.SetData(RecordBuffer + field.DataOffset, field.DataSize, copy, field.BaseType);
}

void TQBXCursor::ReadBlobValue(TQBXVariant& value, std::int32_t n) {
  const std::int32_t table_n = TableFieldNumber(n, false, 10737);
  const BaseFieldType type = TableFieldDefs->GetFieldDef(table_n).BaseType;
  // Cleared up front, so a missing or empty stream gives the same typed, cleared value that
  // GetFieldValue gives for a NULL field.
  value.Clear(type);
  // Opened outside the try block: if opening throws, CloseBlob is not called. Once it returns,
  // even with null, CloseBlob runs on both the normal and the failing path.
  TQBXStream* stream = OpenBlob(false, n, kBlobRead);
  try {
    if (stream != nullptr) {
      const std::int64_t size = stream->GetSize();
      if (size > 0) {
        // Room for a closing zero character: a wide memo of 10 bytes gets a value of 12, of which
        // 10 are read and the last 2 zeroed. Other BLOB types get one zero byte. The value's data
        // size therefore includes the terminator.
        const std::int32_t terminator = type == kBaseWideMemo ? 2 : 1;
        const std::int32_t total = CheckedAdd(RangeChecked<std::int32_t>(size), terminator);
        value.SetDataSize(total);
        stream->SetPosition(0);
        stream->ReadBuffer(value.Data(), total - terminator);
        std::memset(value.Data() + (total - terminator), 0, static_cast<std::size_t>(terminator));
      }
    }
  } catch (...) {
    CloseBlob(n);
    throw;
  }
  CloseBlob(n);
}

void TQBXCursor::SetFieldValue(const TQBXVariant& value, std::int32_t n,
                               std::uint8_t* record_buffer, bool table_numbering) {
  const std::int32_t table_n = TableFieldNumber(n, table_numbering, table_numbering ? 10318 : 10738);
  // A null record_buffer means the cursor's current record.
  std::uint8_t* buffer = record_buffer != nullptr ? record_buffer : RecordBuffer;
  if (buffer == nullptr) throw EQBXException::Create(10003, "Nil pointer occured");
  const TQBXFieldDef& field = TableFieldDefs->GetFieldDef(table_n);
  // NULL may be stored in a BLOB field here; only a value that is not NULL is refused.
  if (!value.IsNull() && IsBlobBaseType(field.BaseType)) {
    throw EQBXException::CreateFmt(
        table_numbering ? 11589 : 11591,
        "Setting blob field value is not allowed in this method, FieldNo = %d, TableName = %s",
        {n, TableName});
  }
  StoreFieldValue(value, table_n, field, buffer);
}

void TQBXCursor::CalcBufferSizes() {
  LocatePlan.reset();  // its field numbers and key buffer follow the layout
  FirstFieldOffset = TableFieldDefs ? TableFieldDefs->NullBitmapSize() : 0;
  RecordDataSize = TableFieldDefs ? TableFieldDefs->RecordDataSize() : 0;
  // The sizes build on each other: the record ID's bytes are added to the data for a key buffer,
  // and the bookmark flag's to that for a record buffer. With 100 data bytes, a key buffer is 100
  // + kRecordIDSize.
  KeyBufferSize = CheckedAdd(RecordDataSize, static_cast<std::int32_t>(kRecordIDSize));
  RecordBufferSize = CheckedAdd(KeyBufferSize, kBookmarkFlagSize);
}

// Zeroed: the bytes of a NULL field are never set, and a saved image or a
// compared buffer must not carry what the heap held before.
QBXMemPtr TQBXCursor::AllocRecordBuffer() const {
  return MakeQBXMem(static_cast<std::size_t>(RecordBufferSize), true);
}

QBXMemPtr TQBXCursor::AllocKeyBuffer() const {
  // Unlike AllocRecordBuffer, this does not ask for zeroed memory; InitKeyBuffer does the
  // clearing.
  return MakeQBXMem(static_cast<std::size_t>(KeyBufferSize));
}

void TQBXCursor::InitKeyBuffer(std::uint8_t* key_buffer) {
  // Must come before InitRecord, as the fill would overwrite the NULL bits set there. It also
  // covers the bytes beyond the record data.
  std::memset(key_buffer, 0, static_cast<std::size_t>(KeyBufferSize));
  InitRecord(key_buffer, false);
}

void TQBXCursor::SetBOF() {
  // The two flags are set as a pair so that they exclude each other; RecordID keeps its value.
  AtBOF = true;
  AtEOF = false;
}

void TQBXCursor::SetEOF() {
  AtEOF = true;
  AtBOF = false;
}

TQBXCursorPosition TQBXCursor::Position() const {
  TQBXCursorPosition position;
  position.AtBOF = AtBOF ? 1 : 0;
  position.AtEOF = AtEOF ? 1 : 0;
  position.RecordID = RecordID;
  return position;
}

// The copy lives in memory from the engine's memory manager and belongs to the returned pointer;
// later moves of the cursor do not change it.
TQBXCursorPositionPtr TQBXCursor::SavePosition() const {
  TQBXCursorPositionPtr position(
      static_cast<TQBXCursorPosition*>(MemoryManager().GetMem(sizeof(TQBXCursorPosition))));
  *position = Position();
  return position;
}

// Puts back the flags and RecordID only. RecordBuffer is not reloaded, so it still holds whatever
// record was there before the call.
void TQBXCursor::RestorePosition(const TQBXCursorPosition& position) {
  AtBOF = position.AtBOF != 0;
  AtEOF = position.AtEOF != 0;
  RecordID = position.RecordID;
}

}  // namespace qbx
