// In-record BLOB copies: opening a stream over a copy and storing a written
// stream as a copy (block layout in record_blob_copy.h).
#include "engine/storage/blobs/record_blob_copy.h"

#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/blobs/compressed_blob_stream.h"

namespace qbx {

namespace {

[[noreturn]] void RaiseNilPointer(std::int32_t code) {
  throw EQBXException::Create(code, "Nil pointer occured");
}

template <typename T>
T ReadBlockHeaderField(const std::uint8_t* block, std::size_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// Frees the copy field n of record holds when the record owns it; a block
// the record store owns stays, to be replaced when the record is posted.
// A NULL field's marker is not read: a new record leaves it unset.
void FreeOwnedCopy(TQBXTableData& table, std::uint8_t* record, const TQBXFieldDef& field,
                   std::int32_t n) {
  if (!IsNullBit(n, record) && TQBXTableData::HasBLOBCopy(record, field)) {
    table.FreeRecordBLOB(record, n);
  }
}

}  // namespace

std::unique_ptr<TQBXStream> OpenRecordBlobCopyStream(TQBXTableData& table, TQBXCursor& cursor,
                                                     std::int32_t mode, std::int32_t field_no) {
  TQBXLockScope lock(table);
  const TQBXFieldDef& field = table.FieldDefs().GetFieldDef(field_no);
  if (field.BlobBlockSize == 0) {
    throw EQBXException::Create(10420, "Stream block size = 0 is not allowed");
  }
  auto stored = std::make_unique<TQBXTemporaryStream>();
  TQBXCompressedBLOBDescriptor descriptor = FieldBlobDescriptor(field);
  const std::uint8_t* record = cursor.RecordBuffer;
  const bool new_value =
      mode == kBlobWrite || record == nullptr || IsNullBit(field_no, record);
  if (!new_value) {
    const std::uint8_t* block = ProcessBlobBlocks().Block(GetBlobHandle(record, field));
    if (block == nullptr) RaiseNilPointer(10112);
    const auto data_size =
        static_cast<std::int32_t>(MemoryManager().GetMemSize(block)) - kBlobCopyHeaderSize;
    stored->WriteBuffer(block + kBlobCopyHeaderSize, data_size);
    stored->SetPosition(0);
    descriptor.BlockCount = ReadBlockHeaderField<std::int32_t>(block, 0);
    descriptor.UncompressedSize = ReadBlockHeaderField<std::int64_t>(block, 4);
  }
  return TQBXLocalBLOBStream::Open(std::move(stored), new_value, descriptor, field_no, mode,
                                   &cursor);
}

void WriteRecordBlobCopy(TQBXTableData& table, TQBXCursor& cursor, std::int32_t field_no,
                         TQBXStream& stream) {
  TQBXLockScope lock(table);
  auto* copy_stream = dynamic_cast<TQBXLocalBLOBStream*>(&stream);
  std::uint8_t* record = cursor.RecordBuffer;
  if (copy_stream == nullptr || copy_stream->Source() == nullptr || record == nullptr) {
    RaiseNilPointer(10112);
  }
  if (stream.Modified == 0) return;
  const TQBXFieldDef& field = table.FieldDefs().GetFieldDef(field_no);
  if (copy_stream->GetSize() == 0) {
    FreeOwnedCopy(table, record, field, field_no);
    SetBlobHandle(record, field, 0);
    SetNullBit(true, field_no, record);
    return;
  }
  TQBXCompressedBLOBStream& value = copy_stream->Inner();
  TQBXStream& stored = *copy_stream->Source();
  const std::int64_t byte_count = stored.GetSize();
  if (byte_count > std::numeric_limits<std::int32_t>::max() - kBlobCopyHeaderSize) {
    RaiseStreamReadError(10117, 0, byte_count, byte_count, 0);
  }
  const auto count = static_cast<std::int32_t>(byte_count);
  // The new block is complete before the old copy goes, so that a failed
  // read leaves the record's value as it was.
  QBXMemPtr block = MakeQBXMem(static_cast<std::size_t>(kBlobCopyHeaderSize + count));
  const auto block_count = static_cast<std::int32_t>(value.BlockCount());
  const std::int64_t uncompressed_size = value.GetSize();
  std::memcpy(block.get(), &block_count, sizeof block_count);
  std::memcpy(block.get() + 4, &uncompressed_size, sizeof uncompressed_size);
  const std::int64_t position = stored.GetPosition();
  stored.SetPosition(0);
  const std::int32_t got = stored.Read(block.get() + kBlobCopyHeaderSize, count);
  stored.SetPosition(position);
  if (got != count) RaiseStreamReadError(10117, 0, count, count, got);
  FreeOwnedCopy(table, record, field, field_no);
  SetBlobHandle(record, field, ProcessBlobBlocks().AddBlock(std::move(block)));
  SetBlobMarker(record, field, kBlobCopyMarkerSet);
  SetNullBit(false, field_no, record);
}

}  // namespace qbx
