// The "QBS1" image of a memory table: a self-contained stream form of one
// table (definitions, record store, records and BLOB values) that a memory
// table writes and reads back. Little-endian:
//
//   offset  width  field
//   0       4      signature "QBS1"
//   4       8      format version, double 4.2
//   12      8      record count, int64
//   20      8      body size before compression, int64 (0 when not compressed)
//   28      8      reserved, int64, written 0
//   36      4      compressed body size, int32 (not compressed: the value the
//                  writer was given; never read back)
//   40      1      compression algorithm of the body (0 none, 1 zlib, 2 bzip2, 3 PPM)
//   41      1      compression mode (0 is written as 1)
//   42      1      table name length n (1..255)
//   43      n      table name
//   43+n    8      current value of the database's object-ID sequence, int64
//   51+n           body; compressed as one block when the algorithm is not 0
//
// Body:
//   definitions   sequences, field definitions, constraint definitions and
//                 the index manager with its pages (the table writes these)
//   store state   only when the record count is above 0; see
//                 memory_record_manager.h
//   records       every live record in slot order, record-data-size bytes
//                 each. In a table with BLOB fields each record is followed
//                 by its non-NULL BLOB values in field order:
//
//                   0   12   the block's header (int32 block count, int64 size)
//                   12  8    data length L, int64
//                   20  L    the block's data
//
//                 and the first 8 bytes of each such field in the written
//                 record hold, as int64, the body position of that value's
//                 descriptor. Positions of an uncompressed body are positions
//                 in the image's own stream; of a compressed one, positions in
//                 the decompressed body.
//
// Every stored figure is checked before it sizes an allocation or drives a
// loop; a figure that cannot be right raises the code of the read it came from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/base/stream.h"

namespace qbx {

class TQBXBlobBlocks;
class TQBXFieldDefs;
class TQBXMemoryRecordManager;

inline constexpr char kMemoryTableImageSignature[] = "QBS1";
inline constexpr double kMemoryTableImageVersion = 4.2;
inline constexpr std::int32_t kMemoryTableImageHeaderSize = 43;  // up to the name's bytes
inline constexpr std::int32_t kImageBlobDescriptorSize = 20;

struct TQBXMemoryTableImageHeader {
  double Version = kMemoryTableImageVersion;
  std::int64_t RecordCount = 0;
  std::int64_t UncompressedSize = 0;  // of the body; 0 when not compressed
  std::int64_t Reserved = 0;
  std::int32_t CompressedSize = 0;
  std::uint8_t Algorithm = 0;
  std::uint8_t Mode = 1;
  std::string TableName;
  std::int64_t ObjectIDValue = 0;
};

// The table's side of an image.
class TQBXMemoryTableImageTable {
 public:
  virtual ~TQBXMemoryTableImageTable() = default;
  // Sequences, field definitions, constraint definitions and index manager.
  virtual void SaveImageDefinitions(TQBXStream& body) = 0;
  // Reads them back and makes the record store the records go to.
  virtual void LoadImageDefinitions(TQBXStream& body) = 0;
  // The record store, its fields and BLOB blocks; on reading, valid after
  // LoadImageDefinitions.
  virtual TQBXMemoryRecordManager& ImageRecords() = 0;
  virtual const TQBXFieldDefs& ImageFields() = 0;
  virtual TQBXBlobBlocks* ImageBlobBlocks() = 0;
};

// Writes the header, the name and the object-ID value (10156, 10157, 10416).
// Raises ERangeError for a name that is empty or longer than 255 bytes.
void WriteMemoryTableImageHeader(TQBXStream& stream, const TQBXMemoryTableImageHeader& header);
// Reads them (10160, 10163, 10417). Raises 10161 for another signature and
// 10162, 10443, 10454, 10455 for a version outside 1.020001..4.2001.
TQBXMemoryTableImageHeader ReadMemoryTableImageHeader(TQBXStream& stream);

// Writes the whole image of the table at the stream's position and leaves
// the stream after it. size_value goes into the compressed-size field of an
// uncompressed image. Raises 10155 when the stream cannot return to the
// header, 10197..10200 for the records, BLOB values and compressed body
// (10198 also for a non-NULL BLOB field whose block is unknown).
void SaveMemoryTableImage(TQBXStream& stream, TQBXMemoryTableImageTable& table,
                          const std::string& table_name, std::int64_t object_id_value,
                          std::uint8_t algorithm, std::int32_t size_value, std::uint8_t mode);

// The decompressed body of a compressed image (the stream stands after the
// header); null for an uncompressed one, whose body is the stream itself.
// Raises 10160 for stored sizes that cannot be right or a body that does not
// decompress to its stated size.
std::unique_ptr<TQBXMemoryStream> OpenMemoryTableImageBody(TQBXStream& stream,
                                                           const TQBXMemoryTableImageHeader& header);

// Reads the definitions, the store's state and the header's count of records
// from body. Raises 10201..10204 for records and BLOB values; on a failure
// while reading records, every block read so far is freed and the store emptied.
void LoadMemoryTableImageBody(TQBXStream& body, const TQBXMemoryTableImageHeader& header,
                              TQBXMemoryTableImageTable& table);

}  // namespace qbx
