// Table locks files.
#include "engine/storage/disk/locks/table_locks_file.h"

#include <optional>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/tables/table_lock_entry.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/locks/spin_wait.h"

namespace qbx {

namespace {
constexpr std::int64_t kRecordArea = 5;  // rows before the records, in units of S
}  // namespace

TQBXTableLocksFile::TQBXTableLocksFile(TQBXDiskPageManager& pages, const TQBXLockParams& params,
                                       const TQBXLocksFileSpins& spins)
    : file_(pages, PageTypeIDTableLocks), params_(params), spins_(spins), sleep_(pages.GetSleep()) {}

std::int32_t TQBXTableLocksFile::CreateFile(std::int32_t slots, std::int32_t table_id) {
  return file_.CreateFile(static_cast<std::int64_t>(kBytesPerSession) * slots, table_id);
}

std::int32_t TQBXTableLocksFile::OpenFile(std::int32_t first_page) {
  file_.OpenFile(first_page);
  slots_ = static_cast<std::int32_t>(file_.Size() / kBytesPerSession);
  return slots_;
}

bool TQBXTableLocksFile::TryOpenFile(std::int32_t first_page) {
  if (!file_.TryOpenFile(first_page)) return false;
  slots_ = static_cast<std::int32_t>(file_.Size() / kBytesPerSession);
  return true;
}

std::int64_t TQBXTableLocksFile::LockByteOffset(std::int32_t session, std::uint8_t type) const {
  return static_cast<std::int64_t>(type) * slots_ + session;
}

std::int64_t TQBXTableLocksFile::RecordOffset(std::int32_t session) const {
  return kRecordArea * slots_ + static_cast<std::int64_t>(kRecordIDSize) * session;
}

std::int64_t TQBXTableLocksFile::CommitWaitingOffset(std::int32_t session) const {
  return RecordOffset(session) + kRecordIDSize - 1;
}

bool TQBXTableLocksFile::MarkCommitWaiting(std::int32_t session, bool waiting) {
  CheckTableRequest(session, kLockReadWrite);
  return waiting ? file_.LockByte(CommitWaitingOffset(session))
                 : file_.UnlockByte(CommitWaitingOffset(session));
}

bool TQBXTableLocksFile::OtherCommitWaiting(std::int32_t session) {
  if (slots_ <= 0) return false;
  // The marks are the only byte locks in the record area: one question
  // answers for every other session's.
  std::vector<std::int64_t> own;
  if (session >= 0 && session < slots_) own.push_back(CommitWaitingOffset(session));
  const std::int32_t area = static_cast<std::int32_t>(kRecordIDSize) * slots_;
  return file_.IsRegionLockedBesides(RecordOffset(0), area, own);
}

bool TQBXTableLocksFile::OtherSessionHolds(std::uint8_t first, std::uint8_t last,
                                           std::int32_t session) {
  if (slots_ <= 0) return false;
  std::vector<std::int64_t> own;
  if (session >= 0 && session < slots_) {
    for (std::uint8_t type = first; type <= last; ++type) {
      own.push_back(LockByteOffset(session, type));
    }
  }
  const std::int64_t start = LockByteOffset(0, first);
  const std::int64_t end = LockByteOffset(0, last) + slots_;
  return file_.IsRegionLockedBesides(start, static_cast<std::int32_t>(end - start), own);
}

std::optional<std::uint8_t> TQBXTableLocksFile::FirstConflictRow(std::uint8_t type) {
  // The rows S, IRW and RW lie in this order side by side: what conflicts
  // with a type runs from its first row through RW.
  switch (type) {
    case kLockIntentShared:
      return std::nullopt;
    case kLockShared:
      return kLockReadWrite;
    case kLockIntentReadWrite:
      return kLockIntentReadWrite;
    default:  // kLockReadWrite
      return kLockShared;
  }
}

bool TQBXTableLocksFile::Conflicts(std::uint8_t type, std::int32_t session) {
  const std::optional<std::uint8_t> first = FirstConflictRow(type);
  return first.has_value() && OtherSessionHolds(*first, kLockReadWrite, session);
}

void TQBXTableLocksFile::UnlockFileOrRaise(std::int32_t code) {
  if (!file_.UnlockFile()) throw EQBXException::Create(code, "Error - cannot unlock table locks file");
}

bool TQBXTableLocksFile::LockTable(std::int32_t attempt, std::int32_t session, std::uint8_t type) {
  if (type == kLockIntentShared || type == kLockShared) {
    CheckTableRequest(session, type);
    const ReaderBytes bytes = type == kLockIntentShared ? kIntentSharedByte : kSharedByte;
    if (TakeAheadOfFileLock(session, bytes) == Passed::kAll) return true;
  }
  if (type != kLockExclusive) return DecideTableLock(attempt, session, type, OnGrant::kTakeByte);
  if (!SpinUntil(spins_.FileLockMs, [this] { return file_.LockFile(); })) return false;
  // Granted, the file lock itself is the X lock and stays held.
  const bool granted = !OtherSessionHolds(kLockIntentShared, session);
  if (!granted) UnlockFileOrRaise(10752);
  return granted;
}

bool TQBXTableLocksFile::CanLockTable(std::int32_t attempt, std::int32_t session,
                                      std::uint8_t type) {
  return DecideTableLock(attempt, session, type, OnGrant::kAnswerOnly);
}

void TQBXTableLocksFile::CheckTableRequest(std::int32_t session, std::uint8_t type) const {
  if (session < 0 || session >= slots_) {
    throw EQBXException::CreateFmt(10809, "Error - invalid session ID = %d", {session});
  }
  if (type > kLockReadWrite) {
    throw EQBXException::CreateFmt(10753, "Error - invalid lock type = %d", {type});
  }
}

template <typename Decide>
bool TQBXTableLocksFile::UnderSpunFileLock(Decide decide) {
  if (!SpinUntil(spins_.FileLockMs, [this] { return file_.LockFile(); })) return false;
  bool granted = false;
  try {
    granted = decide();
  } catch (...) {
    file_.UnlockFile();
    throw;
  }
  UnlockFileOrRaise(10752);
  return granted;
}

bool TQBXTableLocksFile::DecideHeld(std::int32_t session, std::uint8_t type, ConflictWait wait,
                                    OnGrant on_grant) {
  CheckTableRequest(session, type);
  auto compatible = [&] { return !Conflicts(type, session); };
  const bool granted =
      wait == ConflictWait::kAWhile ? SpinUntil(spins_.ConflictMs, compatible) : compatible();
  return granted &&
         (on_grant == OnGrant::kAnswerOnly || file_.LockByte(LockByteOffset(session, type)));
}

bool TQBXTableLocksFile::DecideTableLock(std::int32_t attempt, std::int32_t session,
                                         std::uint8_t type, OnGrant on_grant) {
  return UnderSpunFileLock([&] { return DecideHeld(session, type, WaitOn(attempt), on_grant); });
}

bool TQBXTableLocksFile::LockIntentSharedAndShared(std::int32_t attempt, std::int32_t session,
                                                   bool& shared) {
  CheckTableRequest(session, kLockShared);
  const Passed passed = TakeAheadOfFileLock(session, kBothReaderBytes);
  shared = passed == Passed::kAll;
  if (passed != Passed::kNone) return true;
  return UnderSpunFileLock([&] {
    if (!DecideHeld(session, kLockIntentShared, WaitOn(attempt), OnGrant::kTakeByte)) {
      return false;
    }
    try {
      shared = DecideHeld(session, kLockShared, ConflictWait::kNone, OnGrant::kTakeByte);
    } catch (...) {
      // Raised, the attempt took nothing.
      file_.UnlockByte(LockByteOffset(session, kLockIntentShared));
      throw;
    }
    return true;
  });
}

TQBXTableLocksFile::Passed TQBXTableLocksFile::TakeAheadOfFileLock(std::int32_t session,
                                                                    ReaderBytes bytes) {
  const bool intent_shared = bytes.intent_shared;
  const bool shared = bytes.shared;
  const std::int64_t is_byte = LockByteOffset(session, kLockIntentShared);
  const std::int64_t s_byte = LockByteOffset(session, kLockShared);
  if (intent_shared && !file_.LockByte(is_byte)) return Passed::kNone;
  if (shared && !file_.LockByte(s_byte)) {
    GiveBack(session, {.intent_shared = intent_shared, .shared = false});
    return Passed::kNone;
  }
  try {
    // Mostly no other process holds anything here: one question over the
    // file lock and the rows IS to RW answers for all of them.
    if (!file_.MayBeLockedElsewhereFromFileLock(static_cast<std::int32_t>(
            LockByteOffset(0, kLockReadWrite) + slots_))) {
      return Passed::kAll;
    }
    if (file_.IsFileLockedElsewhere()) {
      GiveBack(session, bytes);
      return Passed::kNone;
    }
    if (!shared || !Conflicts(kLockShared, session)) return Passed::kAll;
  } catch (...) {
    try {
      GiveBack(session, bytes);
    } catch (...) {
    }
    throw;
  }
  GiveBack(session, kSharedByte);
  return intent_shared ? Passed::kIntentSharedOnly : Passed::kNone;
}

void TQBXTableLocksFile::GiveBack(std::int32_t session, ReaderBytes bytes) {
  const bool released = (!bytes.shared || file_.UnlockByte(LockByteOffset(session, kLockShared))) &&
                        (!bytes.intent_shared ||
                         file_.UnlockByte(LockByteOffset(session, kLockIntentShared)));
  if (!released) throw EQBXException::Create(10752, "Error - cannot unlock table locks file");
}

bool TQBXTableLocksFile::UnlockTable(std::int32_t session, std::uint8_t type) {
  if (type == kLockExclusive) return file_.UnlockFile();
  return file_.UnlockByte(LockByteOffset(session, type));
}

bool TQBXTableLocksFile::KeepTypeAfterExclusive(std::int32_t session, std::uint8_t type) {
  return file_.LockByte(LockByteOffset(session, type));
}

template <typename Found>
bool TQBXTableLocksFile::AnyOtherRecord(std::int32_t session, Found found) {
  // One question over the whole row first: mostly no other session holds
  // any record, and then no byte needs a question of its own.
  if (!OtherSessionHolds(kLockRecord, session)) return false;
  std::uint8_t stored[kRecordIDSize];
  for (std::int32_t other = 0; other < slots_; ++other) {
    if (other == session || !file_.IsByteLocked(LockByteOffset(other, kLockRecord))) continue;
    file_.DirectReadBuffer(stored, kRecordIDSize, RecordOffset(other));
    if (found(LoadRecordID(stored))) return true;
  }
  return false;
}

bool TQBXTableLocksFile::OtherHoldsRecord(std::int32_t session, const TQBXRecordID& record) {
  return AnyOtherRecord(session, [&record](const TQBXRecordID& held) { return held == record; });
}

template <typename Work>
auto TQBXTableLocksFile::UnderFileLock(Work work) {
  if (!RetryLock(params_, [this] { return file_.LockFile(); }, sleep_)) {
    throw EQBXException::Create(10774, "Error - cannot lock table locks file");
  }
  decltype(work()) answer{};
  try {
    answer = work();
  } catch (...) {
    file_.UnlockFile();
    throw;
  }
  UnlockFileOrRaise(10773);
  return answer;
}

bool TQBXTableLocksFile::TakeRecordLock(std::int32_t session, const TQBXRecordID& record,
                                        std::optional<std::uint8_t> asked_type, bool take_type) {
  if (!RetryLock(params_, [this] { return file_.LockFile(); }, sleep_)) return false;
  const std::int64_t record_byte = LockByteOffset(session, kLockRecord);
  bool table_taken = false;
  bool granted = false;
  try {
    if (asked_type.has_value()) CheckTableRequest(session, *asked_type);
    const std::optional<std::uint8_t> first =
        asked_type.has_value() ? FirstConflictRow(*asked_type) : std::nullopt;
    // Mostly nobody is in the way: the rows that conflict and the record
    // row lie side by side, and one question clears them all.
    const bool clear = (first.has_value() && !OtherSessionHolds(*first, kLockRecord, session)) ||
                       ((!asked_type.has_value() || !Conflicts(*asked_type, session)) &&
                        !OtherHoldsRecord(session, record));
    if (clear) {
      table_taken = take_type && file_.LockByte(LockByteOffset(session, *asked_type));
      if (table_taken || !take_type) granted = file_.LockByte(record_byte);
      if (granted) {
        std::uint8_t stored[kRecordIDSize];
        StoreRecordID(stored, record);
        file_.DirectWriteBuffer(stored, kRecordIDSize, RecordOffset(session));
      } else if (table_taken) {
        // Both or neither: the type's byte goes while the file lock still
        // keeps every other decision waiting.
        table_taken = !file_.UnlockByte(LockByteOffset(session, *asked_type));
      }
    }
  } catch (...) {
    if (granted) file_.UnlockByte(record_byte);
    if (table_taken) file_.UnlockByte(LockByteOffset(session, *asked_type));
    file_.UnlockFile();
    throw;
  }
  UnlockFileOrRaise(10771);
  return granted;
}

bool TQBXTableLocksFile::TakeRecordLockAheadOfFileLock(std::int32_t session,
                                                       const TQBXRecordID& record) {
  if (session < 0 || session >= slots_) return false;
  // The record goes in before the byte: whoever sees the byte held reads
  // this record beside it, never the one locked before.
  std::uint8_t stored[kRecordIDSize];
  StoreRecordID(stored, record);
  file_.DirectWriteBuffer(stored, kRecordIDSize, RecordOffset(session));
  const std::int64_t record_byte = LockByteOffset(session, kLockRecord);
  if (!file_.LockByte(record_byte)) return false;
  // Whichever of two takers tests second sees the other's byte, or the file
  // lock held by a decision under way, which in turn sees this byte: both
  // cannot pass with the same record.
  bool clear = false;
  try {
    // Mostly no other handle holds anything here: one question over the
    // file lock and the rows IS to the record row answers for all of them.
    clear = !file_.MayBeLockedElsewhereFromFileLock(
                static_cast<std::int32_t>(LockByteOffset(0, kLockRecord) + slots_)) ||
            (!file_.IsFileLockedElsewhere() && !OtherSessionHolds(kLockRecord, session));
  } catch (...) {
    file_.UnlockByte(record_byte);
    throw;
  }
  if (clear) return true;
  if (!file_.UnlockByte(record_byte)) {
    throw EQBXException::Create(10771, "Error - cannot unlock table locks file");
  }
  return false;
}

bool TQBXTableLocksFile::LockRecord(std::int32_t session, const TQBXRecordID& record) {
  return TakeRecordLockAheadOfFileLock(session, record) ||
         TakeRecordLock(session, record, std::nullopt, false);
}

bool TQBXTableLocksFile::LockRecordIfTableFree(std::int32_t session, std::uint8_t type,
                                               const TQBXRecordID& record) {
  return TakeRecordLock(session, record, type, false);
}

bool TQBXTableLocksFile::LockTableAndRecord(std::int32_t session, std::uint8_t type,
                                            const TQBXRecordID& record) {
  return TakeRecordLock(session, record, type, true);
}

bool TQBXTableLocksFile::UnlockRecord(std::int32_t session, const TQBXRecordID& /*record*/) {
  // A release needs no file lock, as a table lock's does not: a session
  // deciding under the file lock meanwhile sees the byte held, with this
  // record still stored beside it, or free; either is a true answer.
  return file_.UnlockByte(LockByteOffset(session, kLockRecord));
}

bool TQBXTableLocksFile::IsRecordLockedByOther(std::int32_t session, const TQBXRecordID& record) {
  return UnderFileLock([&] { return OtherHoldsRecord(session, record); });
}

std::vector<TQBXRecordID> TQBXTableLocksFile::RecordsLockedByOthers(std::int32_t session) {
  return UnderFileLock([&] {
    std::vector<TQBXRecordID> held;
    AnyOtherRecord(session, [&held](const TQBXRecordID& record) {
      held.push_back(record);
      return false;
    });
    return held;
  });
}

}  // namespace qbx
