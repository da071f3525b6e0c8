// Appending, reading and copying the BLOB values of a temporary table.
#include "engine/storage/temporary/temporary_blob_file.h"

#include <cstring>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/schema/field_defs.h"
#include "platform/temp_file.h"

namespace qbx {

// Copies byte by byte because a field's DataOffset need not be aligned for an int64. The NULL bit
// is not looked at here, so callers test it first.
std::int64_t GetTemporaryBlobOffset(const std::uint8_t* record, const TQBXFieldDef& field) {
  std::int64_t offset = 0;
  std::memcpy(&offset, record + field.DataOffset, sizeof offset);
  return offset;
}

// Changes only the eight slot bytes; the field's NULL bit is left as it was.
void SetTemporaryBlobOffset(std::uint8_t* record, const TQBXFieldDef& field, std::int64_t offset) {
  std::memcpy(record + field.DataOffset, &offset, sizeof offset);
}

TQBXTemporaryBlobFile::TQBXTemporaryBlobFile() {
  platform::FileHandle handle;
  platform::FileError error;
  if (!platform::OpenUnlinkedTempFile(&handle, &error)) throw EOSError(error.code);
  file_ = std::make_unique<TQBXFileStream>(std::move(handle));
}

std::int64_t TQBXTemporaryBlobFile::AppendValue(std::int32_t block_count, std::int64_t uncompressed_size,
                                                TQBXStream& compressed) {
  // The end of the file becomes the value's offset: in an empty file, a value of 50 compressed
  // bytes starts at 0 and the next at 70, after the 20-byte header and its data.
  const std::int64_t offset = file_->GetSize();
  SetStreamPosition(*file_, 10422, offset);
  TQBXTemporaryBlobHeader header;
  header.BlockCount = block_count;
  header.UncompressedSize = uncompressed_size;
  header.CompressedSize = compressed.GetSize();
  WriteStreamBuffer(&header, sizeof header, *file_, 10145);
  // If this throws, no offset is returned, and the next append starts after whatever bytes were
  // written.
  compressed.SaveToStream(*file_);
  return offset;
}

TQBXTemporaryBlobHeader TQBXTemporaryBlobFile::ReadValue(std::int64_t offset, TQBXStream& into) {
  SetStreamPosition(*file_, 10141, offset);
  TQBXTemporaryBlobHeader header;
  ReadStreamBuffer(&header, sizeof header, *file_, 10142);
  const std::int64_t data_start = offset + static_cast<std::int64_t>(sizeof header);
  // The check subtracts from the size, as adding a damaged CompressedSize to data_start could
  // overflow.
  const std::int64_t size = file_->GetSize();
  // The header sizes the copy: bytes it claims beyond the file are damage.
  if (header.BlockCount < 0 || header.UncompressedSize < 0 || header.CompressedSize < 0 ||
      header.CompressedSize > size - data_start) {
    RaiseStreamReadError(10142, offset, size, sizeof header, sizeof header);
  }
  into.LoadFromStreamPart(*file_, header.CompressedSize, data_start);
  return header;
}

// Unreferenced values are copied too, which keeps the offsets stored in records valid for the
// copy.
void TQBXTemporaryBlobFile::SaveToStream(TQBXStream& stream) {
  const std::int64_t size = file_->GetSize();
  file_->SaveToStream(stream);
  stream.Seek(size, SeekOrigin::kCurrent);  // the copy gives the stream its position back
}

void TQBXTemporaryBlobFile::LoadFromStream(TQBXStream& stream, std::int64_t size) {
  const std::int64_t start = stream.GetPosition();
  file_->LoadFromStreamPart(stream, size, start);
  // Set explicitly, since the copy gives the source its old position back.
  stream.SetPosition(start + size);
}

}  // namespace qbx
