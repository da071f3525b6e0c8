// The temporary table's append-only record store: memory up to the quota,
// then the spill file; storage-order walks; the store's stream form.
#include "engine/storage/temporary/temporary_record_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream_io.h"
#include "platform/temp_file.h"

namespace qbx {

namespace {

constexpr std::int64_t kRecordNumberLimit = std::int64_t{1} << 48;
// Memory records move to and from streams in pieces a 32-bit count can carry.
constexpr std::int64_t kCopyPiece = 1 << 20;
constexpr std::int64_t kMostBytesPerGrowth = std::int64_t{16} << 20;
constexpr std::size_t kLargestBlock = std::numeric_limits<std::uint32_t>::max() - TQBXMemoryManager::kOverhead;

std::size_t Bytes(std::int64_t records, std::int32_t record_size) {
  return static_cast<std::size_t>(records) * static_cast<std::size_t>(record_size);
}

void WritePieces(TQBXStream& stream, const std::uint8_t* data, std::int64_t size, std::int32_t code) {
  for (std::int64_t done = 0; done < size;) {
    const auto piece = static_cast<std::int32_t>(std::min(kCopyPiece, size - done));
    WriteStreamBuffer(data + done, piece, stream, code);
    done += piece;
  }
}

void ReadPieces(TQBXStream& stream, std::uint8_t* data, std::int64_t size, std::int32_t code) {
  for (std::int64_t done = 0; done < size;) {
    const auto piece = static_cast<std::int32_t>(std::min(kCopyPiece, size - done));
    ReadStreamBuffer(data + done, piece, stream, code);
    done += piece;
  }
}

// A stored figure that breaks the store's invariants is reported as a failed
// read of its field.
[[noreturn]] void RaiseBadField(TQBXStream& stream, std::int32_t code, std::int32_t width) {
  const std::int64_t position = stream.GetPosition();
  RaiseStreamReadError(code, position - width, stream.GetSize(), width, 0);
}

std::unique_ptr<TQBXFileStream> NewSpillFile() {
  platform::FileHandle handle;
  platform::FileError error;
  if (!platform::OpenUnlinkedTempFile(&handle, &error)) throw EOSError(error.code);
  return std::make_unique<TQBXFileStream>(std::move(handle));
}

std::atomic<std::uint64_t> available_memory_override{0};  // 0: ask the memory manager

std::int32_t QuotaFromAvailableMemory(std::int32_t record_size) {
  if (record_size <= 0) return 0;
  const std::uint64_t fixed = available_memory_override.load();
  const std::uint64_t available = fixed != 0 ? fixed : MemoryManager().GetAvailableMemory();
  const std::uint64_t records = available / 10 / static_cast<std::uint64_t>(record_size);
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(records, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

void SetTemporaryStoreAvailableMemory(std::uint64_t bytes) { available_memory_override = bytes; }

TQBXRecordID TemporaryRecordID(std::int64_t n) {
  const auto bits = static_cast<std::uint64_t>(n);
  return TQBXRecordID{static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu)),
                      static_cast<std::uint16_t>((bits >> 32) & 0xFFFFu)};
}

std::int64_t TemporaryRecordNumber(const TQBXRecordID& id) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.PageNo)) |
                                   (static_cast<std::uint64_t>(id.PageItemNo) << 32));
}

TQBXTemporaryRecordManager::TQBXTemporaryRecordManager(std::int32_t record_size, std::int32_t growth_step,
                                                       std::int32_t write_buffer)
    : TQBXTemporaryRecordManager(record_size, growth_step, write_buffer, QuotaFromAvailableMemory(record_size)) {}

TQBXTemporaryRecordManager::TQBXTemporaryRecordManager(std::int32_t record_size, std::int32_t growth_step,
                                                       std::int32_t write_buffer, std::int32_t quota)
    : record_size_(record_size),
      // A step of 0 would never make room for the record about to be copied in.
      growth_step_(std::max(growth_step, 1)),
      write_buffer_records_(std::max(write_buffer, 1)),
      quota_(std::max(quota, 0)) {
  if (record_size == 0) throw EQBXException::Create(10124, "Invalid record size = 0");
  if (record_size < 0) throw ERangeError();
  // Like a growth of the block, the buffer holds no more than
  // kMostBytesPerGrowth (one record at least): a record of hundreds of
  // megabytes, as a damaged stream may state, must not ask for gigabytes.
  write_buffer_records_ =
      static_cast<std::int32_t>(std::min<std::int64_t>(write_buffer_records_, RecordsPerLargestGrowth()));
  write_buffer_ = MakeQBXMem(Bytes(write_buffer_records_, record_size_));
}

void TQBXTemporaryRecordManager::EmptyRecords(std::int32_t /*session*/) {
  record_count_ = 0;
  waiting_ = 0;
  memory_.reset();
  in_memory_ = 0;
  capacity_ = 0;
  spill_.reset();  // unlinked when made: closing it deletes it
}

TQBXFileStream& TQBXTemporaryRecordManager::SpillFile() {
  if (spill_ == nullptr) spill_ = NewSpillFile();
  return *spill_;
}

std::int64_t TQBXTemporaryRecordManager::SpillFileSize() { return spill_ ? spill_->GetSize() : 0; }

std::int64_t TQBXTemporaryRecordManager::RecordsPerLargestGrowth() const {
  return std::max<std::int64_t>(1, kMostBytesPerGrowth / record_size_);
}

void TQBXTemporaryRecordManager::GrowMemoryBlock() {
  // One growth adds the step, but never more than the larger of the block's
  // own size and kMostBytesPerGrowth: a step far above the table's use (or
  // stated by a damaged stream) then grows the block by doubling instead of
  // asking for gigabytes at the first insert. A block larger than the step
  // grows by its own size, up to kMostBytesPerGrowth: every growth may copy
  // the whole block, and a block grown by the step alone would be copied
  // over and over as a large result fills it.
  const std::int64_t largest_step = std::max<std::int64_t>(capacity_, RecordsPerLargestGrowth());
  const std::int64_t own_size = std::min<std::int64_t>(capacity_, RecordsPerLargestGrowth());
  const std::int64_t step = std::max(std::min<std::int64_t>(growth_step_, largest_step), own_size);
  ResizeMemoryBlock(static_cast<std::int32_t>(std::min<std::int64_t>(capacity_ + step, quota_)));
}

void TQBXTemporaryRecordManager::ResizeMemoryBlock(std::int32_t records) {
  std::uint8_t* block = memory_.release();
  try {
    MemoryManager().ReallocMem(block, Bytes(records, record_size_));
  } catch (...) {
    memory_.reset(block);
    throw;
  }
  memory_.reset(block);
  capacity_ = records;
}

void TQBXTemporaryRecordManager::MakeRoomFor(std::int64_t records) {
  // Records that spill need no room in the block.
  const std::int64_t wanted = std::min<std::int64_t>(in_memory_ + std::max<std::int64_t>(records, 0), quota_);
  if (wanted > capacity_) ResizeMemoryBlock(static_cast<std::int32_t>(wanted));
}

bool TQBXTemporaryRecordManager::AppendRecord(const std::uint8_t* record) {
  if (record_count_ + 1 >= kRecordNumberLimit) return false;
  if (in_memory_ >= capacity_) {
    if (capacity_ >= quota_) {
      SpillFile();
      FlushWriteBuffer();
      std::memcpy(write_buffer_.get() + Bytes(waiting_, record_size_), record,
                  static_cast<std::size_t>(record_size_));
      ++waiting_;
      return true;
    }
    GrowMemoryBlock();
  }
  std::memcpy(memory_.get() + Bytes(in_memory_, record_size_), record, static_cast<std::size_t>(record_size_));
  ++in_memory_;
  return true;
}

bool TQBXTemporaryRecordManager::InsertRecord(std::int32_t /*session*/, const std::uint8_t* record,
                                              TQBXRecordID& id) {
  insert_refusal_.clear();
  if (record == nullptr) return false;
  const std::int64_t n = record_count_;
  try {
    if (!AppendRecord(record)) return false;
  } catch (const std::exception& error) {
    insert_refusal_ = error.what();
    return false;
  } catch (...) {
    insert_refusal_ = "no room for more records";
    return false;
  }
  id = TemporaryRecordID(n);
  ++record_count_;
  return true;
}

void TQBXTemporaryRecordManager::FlushWriteBuffer() {
  if (waiting_ == 0) return;
  if (waiting_ > write_buffer_records_) {
    throw EQBXException::CreateFmt(10126, "Invalid record count = %d. Limit is %d",
                                   {static_cast<long long>(waiting_), static_cast<long long>(write_buffer_records_)});
  }
  TQBXFileStream& file = SpillFile();
  const std::int64_t position = (record_count_ - quota_ - waiting_) * record_size_;
  SetStreamPosition(file, 10128, position);
  const auto bytes = static_cast<std::int32_t>(Bytes(waiting_, record_size_));
  if (file.Write(write_buffer_.get(), bytes) != bytes) throw EQBXException::Create(10125, "Error writing to stream");
  waiting_ = 0;
}

void TQBXTemporaryRecordManager::ReadRecordAt(std::int64_t n, std::uint8_t* buffer) {
  if (buffer == nullptr) throw EQBXException::Create(10127, "Error retreiving record");
  if (n >= quota_) {
    FlushWriteBuffer();
    const std::int64_t position = (n - quota_) * record_size_;
    if (spill_ == nullptr) RaiseStreamReadError(10130, position, 0, record_size_, 0);
    SetStreamPosition(*spill_, 10129, position);
    const std::int32_t read = spill_->Read(buffer, record_size_);
    if (read != record_size_) RaiseStreamReadError(10130, position, spill_->GetSize(), record_size_, read);
    return;
  }
  if (n < 0 || n >= in_memory_) throw EQBXException::Create(10127, "Error retreiving record");
  std::memcpy(buffer, memory_.get() + Bytes(n, record_size_), static_cast<std::size_t>(record_size_));
}

void TQBXTemporaryRecordManager::GetRecord(TQBXGetRecordRequest& request) {
  if (record_count_ == 0) {
    request.Result = 2;
    return;
  }
  std::int64_t found = -1;
  if (request.AtBOF) {
    if (request.Direction != 1) {
      request.Result = request.Direction == 2 ? 1 : 3;
      return;
    }
    found = 0;
    request.AtBOF = 0;
  } else if (request.AtEOF) {
    if (request.Direction != 2) {
      request.Result = request.Direction == 1 ? 2 : 3;
      return;
    }
    found = record_count_ - 1;
    request.AtEOF = 0;
  } else {
    const std::int64_t n = TemporaryRecordNumber(request.Position());
    switch (request.Direction) {
      case 0:
        if (n >= record_count_) {
          request.Result = 3;
          return;
        }
        found = n;
        break;
      case 1:
        if (n >= record_count_ - 1) {
          request.Result = 2;
          return;
        }
        found = n + 1;
        break;
      case 2:
        if (n <= 0) {
          request.Result = 1;
          return;
        }
        found = n - 1;
        break;
      default:
        request.Result = 3;
        return;
    }
  }
  ReadRecordAt(found, request.RecordBuffer);
  request.SetPosition(TemporaryRecordID(found));
  request.Result = 0;
}

bool TQBXTemporaryRecordManager::RecordExists(std::int32_t /*session*/, const TQBXRecordID& id) {
  return TemporaryRecordNumber(id) < record_count_;
}

std::int64_t TQBXTemporaryRecordManager::GetRecNoByPosition(const TQBXRecordID& id) {
  const std::int64_t n = TemporaryRecordNumber(id);
  return n < record_count_ ? n + 1 : -1;
}

void TQBXTemporaryRecordManager::SaveToStream(TQBXStream& stream) {
  FlushWriteBuffer();
  WriteInt32(stream, record_size_, 11215);
  WriteInt64(stream, record_count_, 11216);
  WriteInt32(stream, write_buffer_records_, 11208);
  WriteInt32(stream, static_cast<std::int32_t>(Bytes(write_buffer_records_, record_size_)), 11209);
  WriteInt32(stream, in_memory_, 11210);
  WriteInt32(stream, StatedCapacity(), 11211);
  WriteInt32(stream, quota_, 11212);
  WriteInt32(stream, growth_step_, 11213);
  if (capacity_ > 0) WritePieces(stream, memory_.get(), static_cast<std::int64_t>(Bytes(in_memory_, record_size_)), 11214);
  const std::int64_t spill_size = record_count_ > quota_ ? SpillFileSize() : 0;
  WriteInt64(stream, spill_size, 11226);
  if (spill_size > 0) {
    // The copy gives the destination its position back; the next field goes
    // after the copied bytes, not over them.
    spill_->SaveToStream(stream);
    stream.Seek(spill_size, SeekOrigin::kCurrent);
  }
}

std::int32_t TQBXTemporaryRecordManager::StatedCapacity() const {
  if (capacity_ == 0) return 0;
  // The room a growth by the step would leave at most, as a reader checks
  // it; a loaded block grows again as it fills.
  const std::int64_t most_room = std::min<std::int64_t>(
      growth_step_, std::max<std::int64_t>(in_memory_, RecordsPerLargestGrowth()));
  return static_cast<std::int32_t>(in_memory_ + std::min<std::int64_t>(capacity_ - in_memory_, most_room));
}

void TQBXTemporaryRecordManager::LoadFromStream(TQBXStream& stream) {
  const std::int32_t record_size = ReadInt32(stream, 11217);
  if (record_size != record_size_) RaiseBadField(stream, 11217, 4);
  const std::int64_t count = ReadInt64(stream, 11218);
  if (count < 0 || count >= kRecordNumberLimit) RaiseBadField(stream, 11218, 8);
  const std::int32_t buffer_records = ReadInt32(stream, 11219);
  if (buffer_records < 1) RaiseBadField(stream, 11219, 4);
  const std::int32_t buffer_bytes = ReadInt32(stream, 11220);
  if (static_cast<std::int64_t>(buffer_records) * record_size != buffer_bytes) RaiseBadField(stream, 11220, 4);
  const std::int32_t in_memory = ReadInt32(stream, 11221);
  if (in_memory < 0 || in_memory > count) RaiseBadField(stream, 11221, 4);
  const std::int32_t capacity = ReadInt32(stream, 11222);
  // The block must be one the memory manager can give (it gave the saved
  // one), and its free room no more than one growth adds to a block that
  // was full (see GrowMemoryBlock): a few bytes of stream must not size a
  // block of gigabytes.
  const std::int64_t largest_growth =
      std::max<std::int64_t>(in_memory, std::max<std::int64_t>(1, kMostBytesPerGrowth / record_size));
  if (capacity < in_memory || Bytes(capacity, record_size) > kLargestBlock ||
      capacity - in_memory > largest_growth) {
    RaiseBadField(stream, 11222, 4);
  }
  const std::int32_t quota = ReadInt32(stream, 11223);
  // Records spill only once the memory block is full at the quota.
  if (quota < capacity || (count > in_memory && in_memory != quota)) RaiseBadField(stream, 11223, 4);
  const std::int32_t growth_step = ReadInt32(stream, 11224);
  if (growth_step < 1 || capacity - in_memory > growth_step) RaiseBadField(stream, 11224, 4);

  QBXMemPtr memory;
  if (capacity > 0) {
    const auto bytes = static_cast<std::int64_t>(Bytes(in_memory, record_size));
    if (bytes > RemainingBytes(stream)) RaiseStreamReadError(11225, stream.GetPosition(), stream.GetSize(), bytes, 0);
    memory = MakeQBXMem(Bytes(capacity, record_size));
    ReadPieces(stream, memory.get(), bytes, 11225);
  }
  const std::int64_t spill_size = ReadInt64(stream, 11227);
  const std::int64_t expected = count > quota ? (count - quota) * record_size : 0;
  if (spill_size != expected || spill_size > RemainingBytes(stream)) RaiseBadField(stream, 11227, 8);
  std::unique_ptr<TQBXFileStream> spill;
  if (spill_size > 0) {
    spill = NewSpillFile();
    const std::int64_t start = stream.GetPosition();
    spill->LoadFromStreamPart(stream, spill_size, start);
    stream.SetPosition(start + spill_size);  // the copy gives the source its position back
  }

  record_count_ = count;
  // The write buffer is empty once loaded: the store keeps its own, whatever
  // size the stream states for the saver's.
  waiting_ = 0;
  in_memory_ = in_memory;
  capacity_ = capacity;
  quota_ = quota;
  growth_step_ = growth_step;
  memory_ = std::move(memory);
  spill_ = std::move(spill);
}

}  // namespace qbx
