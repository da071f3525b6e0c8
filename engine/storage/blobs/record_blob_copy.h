// BLOB values held as in-record copies (blob_blocks.h): the streams a cursor
// reads and writes such a value through, and the copy a written stream
// leaves in the cursor's record buffer. Engines whose record store keeps
// BLOB values as these blocks (the memory engine) answer
// TQBXTableData::OpenBLOBStream and WriteBLOBToRecord with them.
//
// A copy's block (an engine memory block, handle in the field's slot):
//
//   offset  width  field
//   0       4      block count of the compressed stream, int32
//   4       8      uncompressed size, int64
//   12      n      the compressed stream's stored bytes (its 20-byte block
//                  headers and compressed blocks; the raw bytes when the
//                  field is not compressed), n = block size - 12
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/stream.h"
#include "engine/storage/blobs/local_blob_stream.h"

namespace qbx {

class TQBXCursor;
class TQBXTableData;

// A stream over table field field_no of the cursor's record: a new, empty
// value for mode kBlobWrite, a cursor without record buffer or a NULL field;
// otherwise the value of the block in the field's slot. The result is a
// TQBXLocalBLOBStream that owns the temporary stream holding the stored
// bytes. Takes the table lock.
// Raises 10420 for a field whose BLOB block size is 0, 10112 when a non-NULL
// field's slot names no block.
std::unique_ptr<TQBXStream> OpenRecordBlobCopyStream(TQBXTableData& table, TQBXCursor& cursor,
                                                     std::int32_t mode, std::int32_t field_no);

// Stores what was written through stream (a stream of OpenRecordBlobCopyStream)
// in field field_no of the cursor's record buffer as a copy the buffer owns
// (marker set). An unmodified stream changes nothing; an empty value makes
// the field NULL. A copy the buffer already owned is freed; a block the
// record store owns is left to the store. Takes the table lock. Raises 10112
// for another kind of stream or a cursor without record buffer, 10117 when
// the stored bytes cannot be read back.
void WriteRecordBlobCopy(TQBXTableData& table, TQBXCursor& cursor, std::int32_t field_no,
                         TQBXStream& stream);

}  // namespace qbx
