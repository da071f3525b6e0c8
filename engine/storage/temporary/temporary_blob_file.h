// TQBXTemporaryBlobFile: the file that holds the BLOB values of one temporary
// table. Values are only appended; a record's BLOB field holds, in its
// record-buffer slot, the int64 offset of its value's header (the field's
// NULL bit is set for an empty value). A value written again is appended
// anew and the old bytes stay, unreferenced, until the file is dropped.
//
// Each value (little-endian):
//
//   offset  width  field
//   0       4      block count, int32
//   4       8      uncompressed size, int64
//   12      8      number of compressed bytes C that follow, int64
//   20      C      the compressed bytes (block format of compressed_blob_stream.h)
//
// The file is made under a new temporary name and unlinked at once, so it
// vanishes when the object is freed.
//
// Thread safety: none; one temporary table is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/stream.h"

namespace qbx {

class TQBXFieldDef;

#pragma pack(push, 1)
struct TQBXTemporaryBlobHeader {
  std::int32_t BlockCount = 0;
  std::int64_t UncompressedSize = 0;
  std::int64_t CompressedSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(TQBXTemporaryBlobHeader) == 20, "a temporary BLOB header is 20 bytes");

// The BLOB file offset in a BLOB field's record-buffer slot.
std::int64_t GetTemporaryBlobOffset(const std::uint8_t* record, const TQBXFieldDef& field);
void SetTemporaryBlobOffset(std::uint8_t* record, const TQBXFieldDef& field, std::int64_t offset);

class TQBXTemporaryBlobFile {
 public:
  // A new empty file. Raises EOSError when none can be made.
  TQBXTemporaryBlobFile();
  ~TQBXTemporaryBlobFile() = default;
  TQBXTemporaryBlobFile(const TQBXTemporaryBlobFile&) = delete;
  TQBXTemporaryBlobFile& operator=(const TQBXTemporaryBlobFile&) = delete;

  // Appends a header and the whole of compressed; returns the header's
  // offset. Raises 10422 when the file cannot be positioned at its end,
  // 10145 for a short header write, 10146 / 10147 for the bytes.
  std::int64_t AppendValue(std::int32_t block_count, std::int64_t uncompressed_size, TQBXStream& compressed);
  // Reads the header at offset and replaces into's content with the value's
  // compressed bytes. Raises 10141 for an offset the file cannot take and
  // 10142 for a header that is short or describes bytes the file lacks.
  TQBXTemporaryBlobHeader ReadValue(std::int64_t offset, TQBXStream& into);

  std::int64_t GetSize() { return file_->GetSize(); }
  // Copies the whole file to stream at its position and leaves the stream after it.
  void SaveToStream(TQBXStream& stream);
  // Replaces the content with size bytes of stream from its position and
  // leaves the stream after them. Raises 10148 when the stream is short.
  void LoadFromStream(TQBXStream& stream, std::int64_t size);

 private:
  std::unique_ptr<TQBXFileStream> file_;  // the values; unlinked
};

}  // namespace qbx
