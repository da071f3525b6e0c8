// Reads of the disk table: the shared-read bracket, record reads, counts,
// searches and constraint checks under the S lock, stored BLOB values,
// record numbers in storage order and 64-bit record IDs.
#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/table_read_scope.h"
#include "engine/storage/blobs/local_blob_stream.h"
#include "engine/storage/blobs/record_blob_copy.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/tables/disk_database_data.h"
#include "engine/storage/disk/tables/disk_table_data.h"

namespace qbx {

namespace {

// Bits up to the highest set bit of value (0 for 0).
std::int32_t BitLength(std::uint64_t value) {
  std::int32_t bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

}  // namespace

class TQBXDiskTableData::OperationPin {
 public:
  // Pins afresh when the operation took its table lock. Inside a read
  // bracket it pins nothing: the bracket's S lock has kept the table's pages
  // as they were since it read the header, so its rows come off pages the
  // table trusts without asking the file, and a pin on every row would cost
  // more than the rare page that needs the header read again.
  OperationPin(TQBXDiskTableData& table, bool lock_taken)
      : table_(table),
        pin_(table.disk_.Pages(), table.pin_depth_ == 0 && lock_taken) {
    ++table_.pin_depth_;
  }
  ~OperationPin() { --table_.pin_depth_; }
  OperationPin(const OperationPin&) = delete;
  OperationPin& operator=(const OperationPin&) = delete;

 private:
  TQBXDiskTableData& table_;
  TQBXStateCounterPin pin_;
};

// --- the shared-read bracket ------------------------------------------------------------------

void TQBXDiskTableData::BeginRead(std::int32_t session) {
  TQBXLockScope lock(*this);
  CurrentSessionID = session;
  // Readers rely on S between BeginRead and EndRead: a refusal is raised.
  // The open may have taken it already, with its IS.
  if (!AdoptReadTakenAhead(session)) LockOrRaise(kLockShared, 11281);
  if (ReadDepth() == 0) {
    try {
      OperationPin pin(*this, true);
      if (!InTableTransaction() && !exclusive_) RefreshPageMapState(session);
      if (InTableTransaction() && !exclusive_) RestoreStateSnapshot(session);
      // Maps brought up to date under the S lock just taken count the rows
      // as they stay until EndRead; in a transaction or an exclusive open
      // the count kept is the answer.
      if (!InTableTransaction() && !exclusive_) CachedRecordCount = Records(10560).GetRecordCount();
      read_state_counter_ = disk_.Pages().GetStateCounter();
      // Until EndRead the S lock keeps other processes' commits out, and a
      // change made here goes through the record manager, which stops
      // keeping first: the rows the bracket reads need not ask the page
      // cache again for the page the row before was on.
      if (!InTableTransaction() && !exclusive_) {
        Records(10560).StartKeepingScanPages(session);
        bracket_refreshed_maps_ = true;
      }
    } catch (...) {
      UnlockType(kLockShared);
      throw;
    }
  }
  TQBXTableData::BeginRead(session);
}

bool TQBXDiskTableData::NeedsReadBracket() const {
  return !InTableTransaction() && !exclusive_ && ReadDepth() == 0;
}

bool TQBXDiskTableData::HoldsReadBracket() const {
  return !InTableTransaction() && !exclusive_ && ReadDepth() > 0;
}

bool TQBXDiskTableData::ReadTakesSharedLock(std::int32_t session) const {
  return NeedsReadBracket() && write_lock_session_ != session;
}

void TQBXDiskTableData::EndRead(std::int32_t session) {
  TQBXLockScope lock(*this);
  TQBXTableData::EndRead(session);
  CurrentSessionID = session;
  // The kept pages go back while the S lock still covers them.
  if (ReadDepth() == 0) {
    Records(10560).StopKeepingScanPages();
    bracket_refreshed_maps_ = false;
  }
  UnlockType(kLockShared);
}

// --- reads ---------------------------------------------------------------------------------------

bool TQBXDiskTableData::Search(TQBXCursor& cursor, const TQBXTableSearchRequest& request) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  if (request.already_read_locked) {
    TQBXTableReadScope bracket(*this, session);
    const bool found = TQBXTableData::Search(cursor, request);
    bracket.End();
    return found;
  }
  const bool bracket = NeedsReadBracket();
  if (bracket) BeginRead(session);
  bool found = false;
  try {
    CurrentSessionID = session;
    // A bracket begun here read the header under the S lock it holds since.
    OperationPin pin(*this, false);
    PrepareRead(session);
    TQBXTableSearchRequest locked = request;
    locked.stop_at_first = false;
    locked.already_read_locked = true;
    found = TQBXTableData::Search(cursor, locked);
  } catch (...) {
    if (bracket) EndRead(session);
    throw;
  }
  if (bracket) EndRead(session);
  return found;
}

bool TQBXDiskTableData::RecordExists(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  const bool take = ReadTakesSharedLock(session);
  return UnderTableLock(take, kLockShared, 11281, 11282, [&] {
    OperationPin pin(*this, take);
    PrepareRead(session);
    return TQBXTableData::RecordExists(cursor);
  });
}

std::uint8_t TQBXDiskTableData::GetRecord(TQBXCursor& cursor, std::uint8_t direction) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  const bool take = ReadTakesSharedLock(session);
  return UnderTableLock(take, kLockShared, 10812, 10813, [&] {
    OperationPin pin(*this, take);
    PrepareRead(session);
    return TQBXTableData::GetRecord(cursor, direction);
  });
}

std::size_t TQBXDiskTableData::StepForward(TQBXCursor& cursor, std::size_t most,
                                           TQBXForwardSteps& steps) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  // A read that takes S for itself takes it for each step, as GetRecord does.
  if (ReadTakesSharedLock(session)) return StepForwardByReads(cursor, most, steps);
  // The steps' reads make no change that PrepareRead would have to see.
  OperationPin pin(*this, false);
  PrepareRead(session);
  return TQBXTableData::StepForward(cursor, most, steps);
}

std::int64_t TQBXDiskTableData::GetTableRecordCount() {
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(10560);
  if (exclusive_ || InTableTransaction() || ReadDepth() > 0) return CachedRecordCount;
  // During a change the maps are ahead of the file and are the answer.
  if (write_depth_ > 0) return records.GetRecordCount();
  // Between operations they may be stale: another session or process may
  // have changed the table. They are read under S, so that no commit is
  // half-way through the pages meanwhile.
  return UnderTableLock(true, kLockShared, 10589, 10590, [&] {
    OperationPin pin(*this, true);
    RefreshPageMapState(CurrentSessionID);
    return records.GetRecordCount();
  });
}

void TQBXDiskTableData::CheckConstraints(TQBXCursor* cursor, std::int32_t session,
                                         bool skip_foreign_keys, const TQBXRecordID& position,
                                         bool insert, const std::uint8_t* old_record,
                                         const std::uint8_t* new_record) {
  TQBXLockScope lock(*this);
  if (ConstraintManager() == nullptr || ConstraintManager()->ConstraintDefs().GetCount() == 0) {
    return;
  }
  CurrentSessionID = session;
  // Checks of the new record alone (NOT NULL, ranges, a key the update
  // keeps) read nothing another process may be changing: no S, and no
  // three lock calls for every record posted.
  if (!ConstraintManager()->ReadsStoredRecords(skip_foreign_keys, insert, old_record, new_record)) {
    TQBXTableData::CheckConstraints(cursor, session, skip_foreign_keys, position, insert,
                                    old_record, new_record);
    return;
  }
  UnderTableLock(true, kLockShared, 10832, 10833, [&] {
    if (!exclusive_ && !InTableTransaction()) RefreshPageMapState(session);
    TQBXTableData::CheckConstraints(cursor, session, skip_foreign_keys, position, insert,
                                    old_record, new_record);
  });
}

// --- BLOB values ------------------------------------------------------------------------------------

std::unique_ptr<TQBXStream> TQBXDiskTableData::OpenBLOBStream(TQBXCursor& cursor, bool /*flag*/,
                                                              std::int32_t mode,
                                                              std::int32_t field_no) {
  TQBXLockScope lock(*this);
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  const std::uint8_t* record = cursor.RecordBuffer;
  if (mode == kBlobWrite || record == nullptr || IsNullBit(field_no, record) ||
      HasBLOBCopy(record, field)) {
    return OpenRecordBlobCopyStream(*this, cursor, mode, field_no);
  }
  if (field.BlobBlockSize == 0) {
    throw EQBXException::Create(10628, "Stream block size = 0 is not allowed");
  }
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  return UnderTableLock(true, kLockShared, 10629, 10630, [&]() -> std::unique_ptr<TQBXStream> {
    TQBXRecordID reference;
    std::memcpy(&reference.PageNo, record + field.DataOffset, 4);
    std::memcpy(&reference.PageItemNo, record + field.DataOffset + 4, 2);
    std::int64_t size = 0;
    TQBXDataItemHeader header;
    QBXMemPtr bytes = Records(10631).ReadDataItem(session, reference, size, header);
    if (bytes == nullptr && size > 0) throw EQBXException::Create(10631, "Nil pointer occured");
    auto stored = std::make_unique<TQBXTemporaryStream>();
    if (size > 0) stored->WriteBuffer(bytes.get(), static_cast<std::int32_t>(size));
    stored->SetPosition(0);
    TQBXCompressedBLOBDescriptor descriptor = FieldBlobDescriptor(field);
    descriptor.BlockCount = header.BlockCount;
    descriptor.UncompressedSize = header.UncompressedSize;
    return TQBXLocalBLOBStream::Open(std::move(stored), false, descriptor, field_no, mode,
                                     &cursor);
  });
}

void TQBXDiskTableData::WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no,
                                          TQBXStream& stream) {
  WriteRecordBlobCopy(*this, cursor, field_no, stream);
}

// --- positions ---------------------------------------------------------------------------------------

std::int64_t TQBXDiskTableData::GetRecordIDSpace() {
  TQBXLockScope lock(*this);
  const std::int32_t b = BitLength(static_cast<std::uint16_t>(Records(10560).RecordsPerPage()));
  const std::int32_t d =
      BitLength(static_cast<std::uint32_t>(disk_.Pages().GetPageCount()));
  return std::int64_t{1} << (b + d + 1);
}

std::int64_t TQBXDiskTableData::RecordIDFromPosition(const TQBXRecordID& position) {
  const std::int32_t b = BitLength(static_cast<std::uint16_t>(Records(10560).RecordsPerPage()));
  const std::uint64_t mask = (std::uint64_t{1} << b) - 1;
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(position.PageNo)) << b) |
      (position.PageItemNo & mask));
}

TQBXRecordID TQBXDiskTableData::PositionFromRecordID(std::int64_t record_id) {
  const std::int32_t b = BitLength(static_cast<std::uint16_t>(Records(10560).RecordsPerPage()));
  const std::uint64_t mask = (std::uint64_t{1} << b) - 1;
  const auto id = static_cast<std::uint64_t>(record_id);
  return TQBXRecordID{static_cast<std::int32_t>(id >> b), static_cast<std::uint16_t>(id & mask)};
}

int TQBXDiskTableData::ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.PageItemNo != b.PageItemNo) return a.PageItemNo < b.PageItemNo ? -1 : 1;
  return 0;
}

std::int64_t TQBXDiskTableData::GetPhysicalRecNo(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(10567);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  const std::int64_t before = records.PageMaps().GetRowsBeforePage(session, cursor.RecordID);
  if (before < 0) return before;
  if (records.RecordsPerPage() <= 1) return before + 1;
  std::int64_t ordinal = 0;
  for (std::uint16_t slot = 0; slot <= cursor.RecordID.PageItemNo; ++slot) {
    if (records.RecordExists(session, TQBXRecordID{cursor.RecordID.PageNo, slot})) ++ordinal;
  }
  return before + ordinal;
}

void TQBXDiskTableData::SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) {
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(10566);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  TQBXRecordID found{-1, 0};
  if (n >= 1) records.PageMaps().FindRowByPosition(session, found, n - 1);
  bool placed = found.PageNo >= 0;
  if (placed && records.RecordsPerPage() > 1) {
    const std::int64_t wanted = found.PageItemNo;
    std::int64_t seen = -1;
    placed = false;
    for (std::int32_t slot = 0; slot < records.RecordsPerPage(); ++slot) {
      const TQBXRecordID id{found.PageNo, static_cast<std::uint16_t>(slot)};
      if (records.RecordExists(session, id) && ++seen == wanted) {
        found = id;
        placed = true;
        break;
      }
    }
  }
  if (!placed) {
    throw EQBXException::CreateFmt(10580, "Error - cannot set RecNo = %d, TableName = '%s'",
                                   {n, TableName()});
  }
  cursor.RecordID = found;
}

}  // namespace qbx
