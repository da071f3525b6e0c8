// TQBXTableLocksFile: a table's lock bytes, shared by every process on the
// database, in a locked internal file of 11 x S bytes (S session slots):
//
//   content bytes                     meaning
//   t x S + i      (t = 0 .. 4)       lock byte of type t of session i:
//                                     0 IS, 1 S, 2 IRW, 3 RW, 4 record lock
//   5 x S + 6 x i  .. + 5             the record session i has locked:
//                                     int32 page number, uint16 item number
//
// A lock byte stands for a lock while some process holds a byte lock on it.
// A byte lock on the last byte of session i's record (5 x S + 6 x i + 5),
// whose stored value it leaves alone, marks that i's commit waits for RW:
// a session that holds S there and waits for IRW is then in the way of
// that commit while the commit is in its way.
// X has no byte: it is the file lock (the first byte of the file's first
// page), held for as long as X lasts. The record bytes are written when a
// record lock is taken and read by sessions that find that lock byte held.
//
// Thread safety: the file lock serialises every decision on this table
// between processes; the table locks manager's critical section does so in
// the process. Lock order: manager, file lock, lock bytes, page manager.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/storage/disk/files/internal_locked_db_file.h"
#include "engine/storage/disk/lock_retry.h"

namespace qbx {

// Bounds of the spins inside one LockTable attempt; tests shorten them.
struct TQBXLocksFileSpins {
  std::int32_t FileLockMs = 2500;  // waiting for the file lock
  std::int32_t ConflictMs = 2000;  // re-testing a conflict on the last attempt
};

class TQBXTableLocksFile {
 public:
  static constexpr std::int32_t kBytesPerSession = 11;

  TQBXTableLocksFile(TQBXDiskPageManager& pages, const TQBXLockParams& params,
                     const TQBXLocksFileSpins& spins = {});

  // A new file for slots sessions, owned by the table; answers its first page.
  std::int32_t CreateFile(std::int32_t slots, std::int32_t table_id);
  // Opens the file; answers S. Raises as TQBXInternalLockedDBFile::OpenFile.
  std::int32_t OpenFile(std::int32_t first_page);
  // OpenFile answering false while another holds the file lock (X) too long.
  // Opening again keeps the chain while no commit came between
  // (TQBXInternalLockedDBFile::TryOpenFile).
  bool TryOpenFile(std::int32_t first_page);
  void DeleteFile() { file_.DeleteFile(); }
  bool IsOpen() const { return file_.IsOpen(); }
  std::int32_t FirstPage() const { return file_.FirstPage(); }

  // One attempt at a table lock of type 0, 1, 2, 3 or 5 (X) for the session;
  // the last attempt (attempt >= RetryCount) re-tests a conflict for a while.
  // IS and S are taken ahead of the file lock when nothing is in their way
  // (TakeAheadOfFileLock), the others and any IS or S in the way under it.
  // Raises 10809 for a session outside the slots, 10753 for another type,
  // 10752 when the file lock or a byte given back cannot be released.
  bool LockTable(std::int32_t attempt, std::int32_t session, std::uint8_t type);
  // LockTable's attempt at IS and, decided with it (ahead of the file lock,
  // or under the same hold of it), S when no other session holds RW: a
  // table open whose read begins at once. S is tested once, without the last
  // attempt's wait; refused, it leaves IS granted as it would be alone, and
  // the read asks for S in its own time.
  // Answers whether IS was granted; shared tells whether S was taken too.
  // Raises as LockTable.
  bool LockIntentSharedAndShared(std::int32_t attempt, std::int32_t session, bool& shared);
  // One attempt at the question whether the session would get a table lock
  // of type 0 to 3 now, decided under the file lock as LockTable decides,
  // taking no byte: for a lock that would be given back at once. Raises as
  // LockTable.
  bool CanLockTable(std::int32_t attempt, std::int32_t session, std::uint8_t type);
  // Releases a type the session holds here (X: the file lock).
  bool UnlockTable(std::int32_t session, std::uint8_t type);
  // While the session holds X, takes its own byte of type (0 to 3), so a
  // lock counted under X outlives X.
  bool KeepTypeAfterExclusive(std::int32_t session, std::uint8_t type);
  // Takes the session's record lock unless another session of any process
  // holds the same record: ahead of the file lock when no other handle holds
  // it or a record byte (TakeRecordLockAheadOfFileLock), else the test and
  // the take happen under one hold of it. Raises 10771 when a lock cannot be
  // released.
  bool LockRecord(std::int32_t session, const TQBXRecordID& record);
  // LockRecord after CanLockTable's question for type (0 to 3), both under
  // one hold of the file lock; false when either is refused, and nothing is
  // taken then. Raises as LockTable and LockRecord.
  bool LockRecordIfTableFree(std::int32_t session, std::uint8_t type, const TQBXRecordID& record);
  // LockTable's byte of type (0 to 3) and LockRecord's lock, both taken
  // under one hold of the file lock, or neither: for a change of one record.
  // Raises as LockTable and LockRecord.
  bool LockTableAndRecord(std::int32_t session, std::uint8_t type, const TQBXRecordID& record);
  // Releases the session's record lock.
  bool UnlockRecord(std::int32_t session, const TQBXRecordID& record);
  // Whether another session holds the record. Raises 10774 without the file
  // lock, 10773 when it cannot be released.
  bool IsRecordLockedByOther(std::int32_t session, const TQBXRecordID& record);
  // The records other sessions hold, read under one hold of the file lock:
  // a bulk change asks once instead of once per record. Raises as
  // IsRecordLockedByOther.
  std::vector<TQBXRecordID> RecordsLockedByOthers(std::int32_t session);

  // Takes or gives back the session's commit-waiting mark.
  bool MarkCommitWaiting(std::int32_t session, bool waiting);
  // Whether another session holds its commit-waiting mark.
  bool OtherCommitWaiting(std::int32_t session);

  std::int32_t SlotCount() const { return slots_; }

 private:
  std::int64_t LockByteOffset(std::int32_t session, std::uint8_t type) const;
  std::int64_t RecordOffset(std::int32_t session) const;
  std::int64_t CommitWaitingOffset(std::int32_t session) const;
  // Whether a session other than this one holds its byte in any of the
  // rows first .. last (which lie side by side: one question for them all).
  bool OtherSessionHolds(std::uint8_t first, std::uint8_t last, std::int32_t session);
  bool OtherSessionHolds(std::uint8_t type, std::int32_t session) {
    return OtherSessionHolds(type, type, session);
  }
  // The first of the rows a type (0 to 3) conflicts with; they run through
  // RW. None for IS.
  static std::optional<std::uint8_t> FirstConflictRow(std::uint8_t type);
  // Whether the type conflicts with what other sessions hold (types 0 to 3).
  bool Conflicts(std::uint8_t type, std::int32_t session);
  // What a granted decision does: only answer, or take the session's byte.
  enum class OnGrant { kAnswerOnly, kTakeByte };
  // Whether a decision retests a conflict for a while before it refuses.
  enum class ConflictWait { kNone, kAWhile };
  // Under the file lock, taken here and released after: whether type (0 to
  // 3) is compatible, retested for a while on the last attempt, and its byte
  // taken when asked.
  bool DecideTableLock(std::int32_t attempt, std::int32_t session, std::uint8_t type,
                       OnGrant on_grant);
  // Runs decide (answering whether a lock is granted) under the file lock,
  // waited for within FileLockMs: false when it is not had by then.
  template <typename Decide>
  bool UnderSpunFileLock(Decide decide);
  // IS or S (types readers take) without the file lock, when nothing is in
  // the way: the session's bytes of types are taken first and the way is
  // tested after, where a decision under the file lock tests first and
  // takes after. Whichever of two requests tests second sees the other's
  // byte, or finds the file lock held by a decision under way (X holds it
  // throughout): both cannot pass. Answers what passed: nothing, only IS
  // (when S was asked along and another session holds RW), or all. A byte
  // that did not pass is given back. Other sessions of this process are the
  // locks manager's to weigh, as they are for the file's decisions.
  enum class Passed { kNone, kIntentSharedOnly, kAll };
  // The session's reader bytes a step takes or gives back.
  struct ReaderBytes {
    bool intent_shared;  // the IS byte
    bool shared;         // the S byte
  };
  static constexpr ReaderBytes kIntentSharedByte{.intent_shared = true, .shared = false};
  static constexpr ReaderBytes kSharedByte{.intent_shared = false, .shared = true};
  static constexpr ReaderBytes kBothReaderBytes{.intent_shared = true, .shared = true};
  Passed TakeAheadOfFileLock(std::int32_t session, ReaderBytes bytes);
  // Gives back the session's bytes named; raises 10752 when one cannot be.
  void GiveBack(std::int32_t session, ReaderBytes bytes);
  // DecideTableLock's decision. REQUIRES: the file lock held.
  bool DecideHeld(std::int32_t session, std::uint8_t type, ConflictWait wait, OnGrant on_grant);
  // The last attempt waits a while for a conflict to clear.
  ConflictWait WaitOn(std::int32_t attempt) const {
    return attempt >= params_.RetryCount ? ConflictWait::kAWhile : ConflictWait::kNone;
  }
  // REQUIRES: the file lock held.
  bool OtherHoldsRecord(std::int32_t session, const TQBXRecordID& record);
  // Calls found(record) for each record another session holds until it
  // answers true; answers whether one did. REQUIRES: the file lock held.
  template <typename Found>
  bool AnyOtherRecord(std::int32_t session, Found found);
  // LockRecord without the file lock, as TakeAheadOfFileLock does for
  // readers: the record is stored, the session's record byte taken, and the
  // way tested after. Answers false, holding nothing, when another handle
  // holds the file lock or a record byte: the decision under the file lock
  // is then the one that counts.
  bool TakeRecordLockAheadOfFileLock(std::int32_t session, const TQBXRecordID& record);
  // Takes the session's record lock under one hold of the file lock unless
  // another session holds the record or, with asked_type (0 to 3), a lock
  // that type conflicts with; with take_type, that type's byte too (both or
  // neither).
  bool TakeRecordLock(std::int32_t session, const TQBXRecordID& record,
                      std::optional<std::uint8_t> asked_type, bool take_type);
  // Raises 10809 for a session outside the slots, 10753 for a type above RW.
  void CheckTableRequest(std::int32_t session, std::uint8_t type) const;
  // Runs work under the file lock (10774 when it cannot be had, 10773 when
  // it cannot be released).
  template <typename Work>
  auto UnderFileLock(Work work);
  // Releases the file lock; raises code when it cannot.
  void UnlockFileOrRaise(std::int32_t code);

  TQBXInternalLockedDBFile file_;
  TQBXLockParams params_;
  TQBXLocksFileSpins spins_;
  TQBXSleepFunction sleep_;  // the page manager's wait between tries
  std::int32_t slots_ = 0;   // S, from the file's size
};

}  // namespace qbx
