// BLOB values a record buffer holds itself: freeing them and marking who
// owns them. The slot, block and marker layout is in blob_blocks.h.
#include <mutex>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/field_types.h"

namespace qbx {

bool TQBXTableData::HasBLOBCopy(const std::uint8_t* record, const TQBXFieldDef& field) {
  return GetBlobMarker(record, field) == kBlobCopyMarkerSet;
}

void TQBXTableData::SetBLOBCopyMarker(bool owned, std::uint8_t* record, const TQBXFieldDef& field) {
  SetBlobMarker(record, field, owned ? kBlobCopyMarkerSet : kBlobCopyMarkerClear);
}

// Frees the block behind one BLOB field and leaves the field null with handle 0, so a second call
// for the same field returns at the null check instead of freeing twice. The owner marker is not
// consulted: callers decide whether the record may give the block up.
void TQBXTableData::FreeRecordBLOB(std::uint8_t* record, std::int32_t field_no) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!has_blob_fields_ || IsNullBit(field_no, record)) return;
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  // Any other field's slot holds data, not a handle.
  if (!IsBlobBaseType(field.BaseType)) return;
  const std::uint32_t handle = GetBlobHandle(record, field);
  // Checked before anything changes: a handle with no block throws while the slot and null bit are
  // still as they were.
  if (ProcessBlobBlocks().Block(handle) == nullptr) {
    throw EQBXException::Create(10118, "Nil pointer occured");
  }
  ProcessBlobBlocks().FreeBlock(handle);
  SetBlobHandle(record, field, 0);
  SetNullBit(true, field_no, record);
}

// Goes by field type alone, so BLOBs not marked as copies are freed too; FreeBLOBCopies is the
// selective one.
void TQBXTableData::FreeRecordBLOBs(std::uint8_t* record) {
  if (!has_blob_fields_) return;
  const TQBXFieldDefs& fields = FieldDefs();
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    if (IsBlobBaseType(fields.GetFieldDef(n).BaseType)) FreeRecordBLOB(record, n);
  }
}

// With non-null BLOB fields 1, 2 and 4 and only 2 marked, field 2 is freed and becomes null, while
// 1 and 4 keep their handles. CancelEdit relies on this.
void TQBXTableData::FreeBLOBCopies(TQBXCursor& cursor) {
  if (!has_blob_fields_ || cursor.RecordBuffer == nullptr) return;
  const TQBXFieldDefs& fields = FieldDefs();
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    if (IsBlobBaseType(field.BaseType) && HasBLOBCopy(cursor.RecordBuffer, field)) {
      FreeRecordBLOB(cursor.RecordBuffer, n);
    }
  }
}

void TQBXTableData::MarkRecordBLOBs(bool owned, TQBXCursor& cursor) {
  if (!has_blob_fields_ || cursor.RecordBuffer == nullptr) return;
  const TQBXFieldDefs& fields = FieldDefs();
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    // Null fields keep whatever marker they had; FreeRecordBLOB skips them anyway.
    if (IsBlobBaseType(field.BaseType) && !IsNullBit(n, cursor.RecordBuffer)) {
      SetBLOBCopyMarker(owned, cursor.RecordBuffer, field);
    }
  }
}

}  // namespace qbx
