// TQBXTemporaryRecordManager: the record store of a temporary table. Records
// are only appended; record n (0-based) is its own position. The first q
// records (the memory quota) live in a memory block grown g records at a
// time, or by its own size up to 16 MiB when that is more; every record
// from q on lives in a spill file, reached through a write buffer of w
// records that is written out before the next record spills or before a
// spilled record is read.
//
//   memory block  records 0 .. k-1 back to back, room for c records
//   spill file    record n (n >= q) at offset (n - q) x record size
//
// Record position: the number n, below 2^48, in a TQBXRecordID: PageNo the
// low 32 bits, PageItemNo the next 16.
//
// Stream form (little-endian; short write / short read codes):
//
//   width  field                                            write  read
//   4      record size, int32                               11215  11217
//   8      record count, int64                              11216  11218
//   4      write buffer in records w, int32                 11208  11219
//   4      write buffer in bytes (w x record size), int32   11209  11220
//   4      records in memory k, int32                       11210  11221
//   4      memory capacity in records c, int32              11211  11222
//          (at most the room a growth by g leaves: a larger block states less)
//   4      memory quota in records q, int32                 11212  11223
//   4      growth step in records g, int32                  11213  11224
//   k x record size   the memory records (only when c > 0)   11214  11225
//   8      spill size S, int64 (0 unless count > q)          11226  11227
//   S      the spill file's bytes
//
// Invariants (each checked when a stream is read):
//   1. k <= c <= q (c is 0 when q is 0) and c - k <= g (the c stated:
//      a block grown by its own size may have more room);
//   2. records spill only once the memory is full: count > k implies
//      k = c = q, and the spill file then holds count - q records;
//   3. after FlushWriteBuffer no record waits, so the spill file alone
//      holds records q .. count-1.
//
// Thread safety: none; one temporary table is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <memory>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/record_manager.h"

namespace qbx {

// Record position of record number n. REQUIRES: 0 <= n < 2^48.
TQBXRecordID TemporaryRecordID(std::int64_t n);
// Record number held in a record position.
std::int64_t TemporaryRecordNumber(const TQBXRecordID& id);

// Replaces, for stores made from now on, the available-memory figure whose
// tenth is their quota; 0 goes back to the memory manager's figure. Lets a
// test make records spill without exhausting the machine's memory.
void SetTemporaryStoreAvailableMemory(std::uint64_t bytes);

class TQBXTemporaryRecordManager : public TQBXBaseRecordManager {
 public:
  // An empty store whose quota is a tenth of the engine's available memory,
  // in records. A growth step or write buffer below 1 counts as 1; the
  // write buffer holds at most 16 MB of records (one at least). Raises
  // 10124 for a record size of 0.
  TQBXTemporaryRecordManager(std::int32_t record_size, std::int32_t growth_step,
                             std::int32_t write_buffer);
  // The same with a fixed quota in records (tests, callers that know better).
  TQBXTemporaryRecordManager(std::int32_t record_size, std::int32_t growth_step,
                             std::int32_t write_buffer, std::int32_t quota);
  ~TQBXTemporaryRecordManager() override = default;

  // Frees the memory block and drops the spill file; the quota stays.
  void EmptyRecords(std::int32_t session) override;
  // Grows the memory block at once to hold records more records (within
  // the quota), rather than by steps that copy it as they come. Raises as
  // a growth does, the block kept as it was.
  void MakeRoomFor(std::int64_t records);
  // Appends the record; false (count unchanged) when it cannot be stored.
  bool InsertRecord(std::int32_t session, const std::uint8_t* record, TQBXRecordID& id) override;
  // Why the last InsertRecord was refused ("" when it was not).
  const std::string& InsertRefusal() const { return insert_refusal_; }
  bool RecordExists(std::int32_t session, const TQBXRecordID& id) override;
  // Storage-order walk. Raises what ReadRecordAt raises.
  void GetRecord(TQBXGetRecordRequest& request) override;
  // n + 1 for an existing record n, else -1.
  std::int64_t GetRecNoByPosition(const TQBXRecordID& id) override;
  // Writes out the waiting records first, then the stream form above.
  void SaveToStream(TQBXStream& stream) override;
  // Replaces the store with a stream form; the stream is left after it.
  // REQUIRES: the store was made with the table's record size. Figures that
  // break an invariant raise the read code of their field.
  void LoadFromStream(TQBXStream& stream) override;

  // Writes the waiting records to the spill file. Raises 10126 for more
  // waiting records than the buffer holds, 10128 and 10125.
  void FlushWriteBuffer();
  // Copies record n into buffer. Raises 10127, 10129 and 10130.
  void ReadRecordAt(std::int64_t n, std::uint8_t* buffer);

  std::int32_t RecordSize() const { return record_size_; }
  std::int32_t RecordsInMemory() const { return in_memory_; }
  std::int32_t MemoryCapacity() const { return capacity_; }
  std::int32_t Quota() const { return quota_; }
  std::int32_t GrowthStep() const { return growth_step_; }
  std::int32_t WriteBufferRecords() const { return write_buffer_records_; }
  std::int32_t WaitingRecords() const { return waiting_; }
  bool HasSpillFile() const { return spill_ != nullptr; }
  // Bytes in the spill file (waiting records not counted); 0 without one.
  std::int64_t SpillFileSize();

 private:
  bool AppendRecord(const std::uint8_t* record);
  void GrowMemoryBlock();
  // Reallocates the memory block to hold records records.
  void ResizeMemoryBlock(std::int32_t records);
  // Records in kMostBytesPerGrowth, at least 1.
  std::int64_t RecordsPerLargestGrowth() const;
  // The capacity the stream form states: the block's, within the room the
  // stream's invariants allow past the records in memory.
  std::int32_t StatedCapacity() const;
  TQBXFileStream& SpillFile();

  std::int32_t record_size_;                 // bytes per record
  std::int32_t growth_step_;                 // g: records added per growth of the block
  std::int32_t write_buffer_records_;        // w: room of the write buffer
  std::int32_t quota_ = 0;                   // q: records kept in memory at most
  std::int32_t capacity_ = 0;                // c: room of the memory block
  std::int32_t in_memory_ = 0;               // k: records in the memory block
  std::int32_t waiting_ = 0;                 // records in the write buffer
  QBXMemPtr memory_;                         // c x record size bytes, none when c = 0
  QBXMemPtr write_buffer_;                   // w x record size bytes
  std::unique_ptr<TQBXFileStream> spill_;    // records from q on; unlinked, made on need
  std::string insert_refusal_;  // why the last insert was refused
};

}  // namespace qbx
