// Writing and reading the "QBS1" memory-table image (layout in the header).
#include "engine/storage/memory/memory_table_image.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/schema/field_defs.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/memory/memory_record_manager.h"

namespace qbx {

namespace {

// Converts a memory table to a byte image and back. Saving writes a provisional header, then a
// body of definitions, store state and records with their BLOB values, and finally writes the
// header again with the real sizes. The body goes straight to the target stream or, when
// compression is asked for, through a memory stream first. Loading takes three calls in order:
// read the header, open the body (null means it is read in place), then load it into the table.
// Both directions must handle the parts of the body in the same order, and a failure while records
// are being loaded empties the store again.
constexpr std::int32_t kBlobBlockHeaderSize = 12;

// Offsets inside the 43-byte header.
constexpr int kVersionAt = 4;
// Fields are packed without padding, so each offset is the previous one plus that field's width:
// the 8-byte version at 4 ends at 12, the record count there ends at 20, and so on up to the name
// length at 42. Moving one makes existing images unreadable.
constexpr int kRecordCountAt = 12;
constexpr int kUncompressedAt = 20;
constexpr int kReservedAt = 28;
constexpr int kCompressedAt = 36;
constexpr int kAlgorithmAt = 40;
constexpr int kModeAt = 41;
constexpr int kNameLengthAt = 42;

// Copies bytes instead of writing through a typed pointer, since packed fields are not aligned
// (the double sits at offset 4). T decides how many bytes are written, so callers name it
// explicitly.
template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Get(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Reports an implausible count or size as a stream read error, giving the figure together with the
// stream's position, size and remaining bytes.
[[noreturn]] void RaiseBadFigure(TQBXStream& stream, std::int32_t code, std::int64_t asked) {
  RaiseStreamReadError(code, stream.GetPosition(), stream.GetSize(), asked, RemainingBytes(stream));
}

[[noreturn]] void RaiseVersion(std::int32_t code, double version) {
  throw EQBXException::CreateFmt(code, "Invalid version number = %f. Should be %f",
                                 {version, kMemoryTableImageVersion});
}

// Numbers come in ascending field order, which fixes the order in which a record's BLOB values
// follow it in the body.
std::vector<std::int32_t> BlobFieldNumbers(const TQBXFieldDefs& fields) {
  std::vector<std::int32_t> numbers;
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    if (IsBlobBaseType(fields.GetFieldDef(n).BaseType)) numbers.push_back(n);
  }
  return numbers;
}

// Writes the live records in slot order, each followed by its BLOB values.
void SaveRecords(TQBXStream& body, TQBXMemoryRecordManager& records, const TQBXFieldDefs& fields,
                 TQBXBlobBlocks* blobs) {
  const std::int32_t size = records.RecordSize();
  const std::vector<std::int32_t> blob_fields = BlobFieldNumbers(fields);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  std::vector<const std::uint8_t*> values;  // blocks of the record's non-NULL BLOBs
  TQBXGetRecordRequest request;
  request.RecordBuffer = buffer.data();
  // Starts before the first record and steps forward; the request carries the position from one
  // GetRecord call to the next, and the loop ends at the first nonzero result.
  request.AtBOF = 1;
  request.Direction = 1;
  for (records.GetRecord(request); request.Result == 0; records.GetRecord(request)) {
    values.clear();
    // Positions are worked out before anything is written, because the record goes out ahead of
    // its values. For a 50-byte record at 1000 the first descriptor is at 1050; if that value has
    // 30 bytes, the second is at 1050 + kImageBlobDescriptorSize + 30. Positions count from the
    // start of the stream receiving the body, not from the image.
    std::int64_t next_descriptor = body.GetPosition() + size;
    for (std::int32_t n : blob_fields) {
      // A NULL field has neither descriptor nor data in the body; loading skips it by the same
      // test.
      if (IsNullBit(n, buffer.data())) continue;
      const TQBXFieldDef& field = fields.GetFieldDef(n);
      const std::uint8_t* block = blobs ? blobs->Block(GetBlobHandle(buffer.data(), field)) : nullptr;
      if (block == nullptr) throw EQBXException::Create(10198, "Nil pointer occured");
      values.push_back(block);
      // Overwrites the handle in the buffer only, after the block has been looked up with it; the
      // stored record keeps its handle.
      Put<std::int64_t>(buffer.data() + field.DataOffset, next_descriptor);
      next_descriptor += kImageBlobDescriptorSize +
                         (static_cast<std::int64_t>(MemoryManager().GetMemSize(block)) - kBlobBlockHeaderSize);
    }
    WriteStreamBuffer(buffer.data(), size, body, 10197);
    // Must write the same blocks in the same order and with the same lengths as the loop above
    // assumed, or the positions already in the record would point to the wrong places.
    for (const std::uint8_t* block : values) {
      const std::int64_t length =
          static_cast<std::int64_t>(MemoryManager().GetMemSize(block)) - kBlobBlockHeaderSize;
      std::uint8_t descriptor[kImageBlobDescriptorSize];
      std::memcpy(descriptor, block, kBlobBlockHeaderSize);
      Put<std::int64_t>(descriptor + kBlobBlockHeaderSize, length);
      WriteStreamBuffer(descriptor, kImageBlobDescriptorSize, body, 10198);
      WriteStreamBuffer(block + kBlobBlockHeaderSize, static_cast<std::int32_t>(length), body, 10199);
    }
    request.Direction = 1;
  }
}

// An empty table's body holds definitions alone. Loading makes the same choice from the header's
// record count, so that count must be the one passed here.
void WriteBody(TQBXStream& body, TQBXMemoryTableImageTable& table, std::int64_t record_count) {
  table.SaveImageDefinitions(body);
  if (record_count <= 0) return;
  TQBXMemoryRecordManager& records = table.ImageRecords();
  records.SaveToStream(body);
  SaveRecords(body, records, table.ImageFields(), table.ImageBlobBlocks());
}

// Reads the record's BLOB values and puts their new blocks' handles into it.
void LoadRecordBlobs(TQBXStream& body, std::uint8_t* record, const TQBXFieldDefs& fields,
                     const std::vector<std::int32_t>& blob_fields, TQBXBlobBlocks& blobs,
                     std::vector<std::uint32_t>& taken) {
  // After the last value the body stands just behind its data, where the next record begins, so
  // the caller reads on without seeking.
  for (std::int32_t n : blob_fields) {
    if (IsNullBit(n, record)) continue;
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    // In the image the field holds a body position where a stored record holds a block handle.
    const auto position = Get<std::int64_t>(record + field.DataOffset);
    const std::int64_t size = body.GetSize();
    // The descriptor size is subtracted from the body size, not added to the position, so a huge
    // position cannot overflow. With a 100-byte body, position 95 leaves 5 bytes, too few for a
    // descriptor, and raises 10202.
    if (position < 0 || position > size - kImageBlobDescriptorSize) {
      throw EQBXException::CreateFmt(10202, kStreamPositionErrorFormat,
                                     {position, body.GetPosition(), size});
    }
    SetStreamPosition(body, 10202, position);
    std::uint8_t descriptor[kImageBlobDescriptorSize];
    ReadStreamBuffer(descriptor, kImageBlobDescriptorSize, body, 10203);
    // The upper limit keeps 12 + length within a signed 32-bit number: 2147483635 is the largest
    // length accepted by that test.
    const auto length = Get<std::int64_t>(descriptor + kBlobBlockHeaderSize);
    // Bounded by the body's size, so that a cut body still fails on the data read.
    if (length < 0 || length > body.GetSize() ||
        length > std::numeric_limits<std::int32_t>::max() - kBlobBlockHeaderSize) {
      RaiseBadFigure(body, 10203, length);
    }
    // The pointer owns the block until AddBlock takes it, so a failed read releases it.
    QBXMemPtr block = MakeQBXMem(static_cast<std::size_t>(kBlobBlockHeaderSize + length));
    std::memcpy(block.get(), descriptor, kBlobBlockHeaderSize);
    ReadStreamBuffer(block.get() + kBlobBlockHeaderSize, static_cast<std::int32_t>(length), body, 10204);
    const std::uint32_t handle = blobs.AddBlock(std::move(block));
    // Noted at once, so that the caller can free the block if a later value of the same record
    // fails.
    taken.push_back(handle);
    // Clears the whole field first, so that no byte of the body position is left beside the
    // handle.
    std::memset(record + field.DataOffset, 0, static_cast<std::size_t>(field.InRecordSize));
    SetBlobHandle(record, field, handle);
    SetBlobMarker(record, field, kBlobCopyMarkerClear);
  }
}

}  // namespace

void WriteMemoryTableImageHeader(TQBXStream& stream, const TQBXMemoryTableImageHeader& header) {
  // The name's length is stored in a single byte, hence the limit of 255.
  if (header.TableName.empty() || header.TableName.size() > 255) throw ERangeError();
  std::uint8_t bytes[kMemoryTableImageHeaderSize] = {};
  std::memcpy(bytes, kMemoryTableImageSignature, 4);
  Put<double>(bytes + kVersionAt, header.Version);
  Put<std::int64_t>(bytes + kRecordCountAt, header.RecordCount);
  Put<std::int64_t>(bytes + kUncompressedAt, header.UncompressedSize);
  Put<std::int64_t>(bytes + kReservedAt, header.Reserved);
  Put<std::int32_t>(bytes + kCompressedAt, header.CompressedSize);
  bytes[kAlgorithmAt] = header.Algorithm;
  bytes[kModeAt] = header.Mode == 0 ? 1 : header.Mode;
  bytes[kNameLengthAt] = static_cast<std::uint8_t>(header.TableName.size());
  WriteStreamBuffer(bytes, kMemoryTableImageHeaderSize, stream, 10156);
  WriteStreamBuffer(header.TableName.data(), static_cast<std::int32_t>(header.TableName.size()), stream,
                    10157);
  WriteInt64(stream, header.ObjectIDValue, 10416);
}

TQBXMemoryTableImageHeader ReadMemoryTableImageHeader(TQBXStream& stream) {
  std::uint8_t bytes[kMemoryTableImageHeaderSize];
  ReadStreamBuffer(bytes, kMemoryTableImageHeaderSize, stream, 10160);
  const std::string signature(reinterpret_cast<const char*>(bytes), 4);
  if (signature != kMemoryTableImageSignature) {
    throw EQBXException::CreateFmt(10161, "Invalid signature = %s. Should be %s",
                                   {signature, kMemoryTableImageSignature});
  }
  TQBXMemoryTableImageHeader header;
  header.Version = Get<double>(bytes + kVersionAt);
  // NaN needs its own test, since every comparison with it is false and it would pass all the
  // limits. The limits lie slightly above round versions to absorb rounding: 4.2 passes, while
  // 4.21 raises 10162.
  if (std::isnan(header.Version) || header.Version > 4.2001) RaiseVersion(10162, header.Version);
  // Tested from the lowest limit up, so each old version gets its own code: 1.0 raises 10443, 1.01
  // raises 10454 and 1.02 raises 10455.
  if (header.Version < 1.0001) RaiseVersion(10443, header.Version);
  if (header.Version < 1.010001) RaiseVersion(10454, header.Version);
  if (header.Version < 1.020001) RaiseVersion(10455, header.Version);
  header.RecordCount = Get<std::int64_t>(bytes + kRecordCountAt);
  header.UncompressedSize = Get<std::int64_t>(bytes + kUncompressedAt);
  header.Reserved = Get<std::int64_t>(bytes + kReservedAt);
  header.CompressedSize = Get<std::int32_t>(bytes + kCompressedAt);
  header.Algorithm = bytes[kAlgorithmAt];
  header.Mode = bytes[kModeAt];
  if (header.RecordCount < 0 || header.Algorithm > caPPM) {
    RaiseBadFigure(stream, 10160, kMemoryTableImageHeaderSize);
  }
  const std::uint8_t name_length = bytes[kNameLengthAt];
  header.TableName.resize(name_length);
  ReadStreamBuffer(header.TableName.data(), name_length, stream, 10163);
  header.ObjectIDValue = ReadInt64(stream, 10417);
  return header;
}

void SaveMemoryTableImage(TQBXStream& stream, TQBXMemoryTableImageTable& table,
                          const std::string& table_name, std::int64_t object_id_value,
                          std::uint8_t algorithm, std::int32_t size_value, std::uint8_t mode) {
  TQBXMemoryTableImageHeader header;
  header.RecordCount = table.ImageRecords().GetRecordCount();
  header.CompressedSize = size_value;
  header.Algorithm = algorithm;
  // WriteMemoryTableImageHeader makes the same substitution, but CompressBlock is given this value
  // too, and both have to agree.
  header.Mode = mode == 0 ? 1 : mode;
  header.TableName = table_name;
  header.ObjectIDValue = object_id_value;

  const std::int64_t start = stream.GetPosition();
  WriteMemoryTableImageHeader(stream, header);
  if (algorithm == caNone) {
    WriteBody(stream, table, header.RecordCount);
  } else {
    // The separate stream starts at 0, so BLOB positions count from the start of the body, as they
    // will in the unpacked stream when the image is loaded.
    TQBXMemoryStream body;
    WriteBody(body, table, header.RecordCount);
    TQBXCompressedStreamBlockHeader block;
    HeapBuffer packed;
    const auto body_size = static_cast<std::size_t>(body.GetSize());
    if (!CompressBlock(algorithm, header.Mode, body.Memory(), block, packed, body_size)) {
      throw EQBXException::CreateFmt(
          10200, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
          {static_cast<int>(algorithm), static_cast<int>(header.Mode), body_size, block.CompressedSize});
    }
    header.UncompressedSize = static_cast<std::int64_t>(body_size);
    header.CompressedSize = block.CompressedSize;
    WriteStreamBuffer(packed.get(), block.CompressedSize, stream, 10200);
  }
  // The header goes again over the first one, now with its final sizes.
  const std::int64_t end = stream.GetPosition();
  SetStreamPosition(stream, 10155, start);
  // Fits exactly over the first header because the table name, and so the length, has not changed.
  WriteMemoryTableImageHeader(stream, header);
  // Leaves the stream behind the image, so further data can follow it.
  SetStreamPosition(stream, 10155, end);
}

std::unique_ptr<TQBXMemoryStream> OpenMemoryTableImageBody(TQBXStream& stream,
                                                           const TQBXMemoryTableImageHeader& header) {
  if (header.Algorithm == caNone) return nullptr;
  if (header.CompressedSize <= 0 || header.CompressedSize > RemainingBytes(stream)) {
    RaiseBadFigure(stream, 10160, header.CompressedSize);
  }
  // The 32-bit limit is needed because WriteStreamBuffer below is given the size as a 32-bit
  // count.
  if (header.UncompressedSize <= 0 || header.UncompressedSize > std::numeric_limits<std::int32_t>::max()) {
    RaiseBadFigure(stream, 10160, header.UncompressedSize);
  }
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(header.CompressedSize));
  ReadStreamBuffer(packed.data(), header.CompressedSize, stream, 10160);
  std::size_t size = static_cast<std::size_t>(header.UncompressedSize);
  HeapBuffer unpacked;
  // The size goes in as the expected length and is then compared with the header's; a different
  // result counts as a read error even if decompression succeeded.
  if (!DecompressBlock(header.Algorithm, packed.data(), packed.size(), size, unpacked) ||
      size != static_cast<std::size_t>(header.UncompressedSize)) {
    RaiseStreamReadError(10160, stream.GetPosition(), stream.GetSize(), header.UncompressedSize,
                         static_cast<std::int64_t>(size));
  }
  auto body = std::make_unique<TQBXMemoryStream>();
  WriteStreamBuffer(unpacked.get(), static_cast<std::int32_t>(size), *body, 10160);
  // Writing left the position at the end; loading starts from the first byte.
  body->SetPosition(0);
  return body;
}

void LoadMemoryTableImageBody(TQBXStream& body, const TQBXMemoryTableImageHeader& header,
                              TQBXMemoryTableImageTable& table) {
  // Definitions come first because the record size and the BLOB fields used below depend on them.
  table.LoadImageDefinitions(body);
  if (header.RecordCount <= 0) return;
  TQBXMemoryRecordManager& records = table.ImageRecords();
  records.LoadFromStream(body);
  const std::int32_t size = records.RecordSize();
  // Every record needs its bytes in the body and a slot in the store.
  if (size <= 0 || header.RecordCount > records.Capacity() ||
      header.RecordCount > RemainingBytes(body) / size) {
    RaiseBadFigure(body, 10201, header.RecordCount);
  }
  const TQBXFieldDefs& fields = table.ImageFields();
  const std::vector<std::int32_t> blob_fields = BlobFieldNumbers(fields);
  TQBXBlobBlocks* blobs = table.ImageBlobBlocks();
  if (!blob_fields.empty() && blobs == nullptr) throw EQBXException::Create(11607, "Nil pointer occured");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  std::vector<std::uint32_t> taken;  // blocks of the record not yet placed
  // Declared outside the loop and passed to each PutLoadedRecord call; -1 lies before the first
  // slot.
  std::int64_t slot = -1;
  try {
    for (std::int64_t i = 0; i < header.RecordCount; ++i) {
      ReadStreamBuffer(buffer.data(), size, body, 10201);
      taken.clear();
      if (!blob_fields.empty()) LoadRecordBlobs(body, buffer.data(), fields, blob_fields, *blobs, taken);
      records.PutLoadedRecord(buffer.data(), slot);
      // Once placed, the record owns its blocks and FreeAllBlobBlocks will find them. Handles left
      // in the list would be freed a second time if a later record failed.
      taken.clear();
    }
    // The bitmap must agree with the records: the walks rely on it.
    if (records.CountOccupiedSlots() != header.RecordCount) {
      RaiseBadFigure(body, 10453, header.RecordCount);
    }
  } catch (...) {
    // No block of a half-read image outlives it.
    for (std::uint32_t handle : taken) blobs->FreeBlock(handle);
    // Frees the blocks of records already placed, and must run before EmptyRecords discards the
    // handles.
    records.FreeAllBlobBlocks();
    records.EmptyRecords(-2);
    throw;
  }
}

}  // namespace qbx
