// BLOB values of a temporary table: streams over values in the table's BLOB
// file, and written values appended to it. A BLOB field's record-buffer slot
// holds the offset of its value's header in the file (temporary_blob_file.h).
#include <memory>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/cursor.h"
#include "engine/storage/blobs/compressed_blob_stream.h"
#include "engine/storage/blobs/local_blob_stream.h"
#include "engine/storage/temporary/temporary_table_data.h"

namespace qbx {

// Starts from the field's own descriptor and an empty temporary stream. Only a stored value
// replaces the block count and uncompressed size with those of its header; otherwise the stream
// opens as new over no data.
std::unique_ptr<TQBXStream> TQBXTemporaryTableData::OpenBLOBStream(TQBXCursor& cursor, bool flag,
                                                                   std::int32_t mode,
                                                                   std::int32_t field_no) {
  if (blob_file_ == nullptr) throw EQBXException::Create(10140, "Nil pointer occured");
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  TQBXCompressedBLOBDescriptor descriptor = FieldBlobDescriptor(field);
  auto data = std::make_unique<TQBXTemporaryStream>();
  // The null buffer test must stand before IsNullBit, which reads the buffer. The null bit in turn
  // decides whether the slot's offset may be used at all.
  const bool stored = !flag && mode != kBlobWrite && cursor.RecordBuffer != nullptr &&
                      !IsNullBit(field_no, cursor.RecordBuffer);
  if (stored) {
    const TQBXTemporaryBlobHeader header =
        blob_file_->ReadValue(GetTemporaryBlobOffset(cursor.RecordBuffer, field), *data);
    descriptor.BlockCount = header.BlockCount;
    descriptor.UncompressedSize = header.UncompressedSize;
  }
  return TQBXLocalBLOBStream::Open(std::move(data), !stored, descriptor, field_no, mode, &cursor);
}

void TQBXTemporaryTableData::WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no,
                                               TQBXStream& stream) {
  if (blob_file_ == nullptr) throw EQBXException::Create(10144, "Nil pointer occured");
  // Tested before the record buffer, so handing back a stream that was only read succeeds even
  // without one.
  if (stream.Modified == 0) return;
  if (cursor.RecordBuffer == nullptr) throw EQBXException::Create(10144, "Nil pointer occured");
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  // Only the null bit changes here. The slot may keep an old offset, which does no harm because
  // OpenBLOBStream checks the bit before it reads the slot.
  if (stream.GetSize() == 0) {
    SetNullBit(true, field_no, cursor.RecordBuffer);
    return;
  }
  // Only streams this table opened know where their compressed bytes are.
  auto* value = dynamic_cast<TQBXLocalBLOBStream*>(&stream);
  if (value == nullptr || value->Source() == nullptr) {
    throw EQBXException::Create(10144, "Nil pointer occured");
  }
  TQBXCompressedBLOBStream& compressed = value->Inner();
  // The append comes before the record buffer is touched: if it throws, the field still has its
  // former offset and null bit. Replacing a value adds another one to the file and moves the slot
  // to it; the earlier bytes are not reclaimed here.
  const std::int64_t offset = blob_file_->AppendValue(
      static_cast<std::int32_t>(compressed.BlockCount()), compressed.GetSize(), *value->Source());
  SetTemporaryBlobOffset(cursor.RecordBuffer, field, offset);
  SetNullBit(false, field_no, cursor.RecordBuffer);
}

void TQBXTemporaryTableData::FreeRecordBLOB(std::uint8_t* /*record*/, std::int32_t /*field_no*/) {}

}  // namespace qbx
