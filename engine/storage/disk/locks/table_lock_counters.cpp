// Table lock counters and the in-process conflict table.
#include "engine/storage/disk/locks/table_lock_counters.h"

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"

namespace qbx {

namespace {
[[noreturn]] void RaiseLockType(std::int32_t code, std::uint8_t type) {
  throw EQBXException::CreateFmt(code, "Error - invalid lock type = %d", {type});
}
}  // namespace

// Hands out a reference into the entry, so the callers below change the counter in place. Each
// passes its own code, which tells from the error which operation met the invalid type.
std::int32_t& LockCounter(TQBXTableLockEntry& counters, std::uint8_t type, std::int32_t code) {
  switch (type) {
    case kLockIntentShared: return counters.ISCount;
    case kLockShared: return counters.SCount;
    case kLockIntentReadWrite: return counters.IRWCount;
    case kLockReadWrite: return counters.RWCount;
    case kLockExclusive: return counters.XCount;
    default: RaiseLockType(code, type);
  }
}

std::int32_t GetLockCount(const TQBXTableLockEntry& counters, std::uint8_t type) {
  // The const_cast is sound because the counter is only read and returned by value.
  return LockCounter(const_cast<TQBXTableLockEntry&>(counters), type, 10775);
}

void IncLockCount(TQBXTableLockEntry& counters, std::uint8_t type) {
  std::int32_t& counter = LockCounter(counters, type, 10776);
  counter = CheckedAdd<std::int32_t>(counter, 1);
}

void DecLockCount(TQBXTableLockEntry& counters, std::uint8_t type, std::int32_t amount) {
  std::int32_t& counter = LockCounter(counters, type, 10777);
  // HasNoTableLocks tests for exactly zero, so amounts must add up to the earlier increments:
  // three IncLockCount calls need 3 in total.
  counter = CheckedSub<std::int32_t>(counter, amount);
}

void ClearLockCount(TQBXTableLockEntry& counters, std::uint8_t type) {
  LockCounter(counters, type, 10778) = 0;
}

bool HasNoTableLocks(const TQBXTableLockEntry& counters) {
  return counters.XCount == 0 && counters.ISCount == 0 && counters.SCount == 0 &&
         counters.IRWCount == 0 && counters.RWCount == 0;
}

bool IsLockCompatible(std::uint8_t requested, const TQBXTableLockEntry& other) {
  // Runs before the type is checked, so an unknown type gets false here and raises 10746 only when
  // XCount is 0.
  if (other.XCount > 0 && requested != kLockExclusive) return false;
  switch (requested) {
    case kLockIntentShared: return true;
    case kLockShared: return other.RWCount == 0;
    // Shared holders do not matter: SCount 2 with IRWCount 0 is granted, IRWCount 1 is refused.
    case kLockIntentReadWrite: return other.IRWCount == 0 && other.RWCount == 0;
    case kLockReadWrite:
      return other.SCount == 0 && other.IRWCount == 0 && other.RWCount == 0;
    // Refused even when all counters are zero, so this function alone cannot grant an exclusive
    // lock.
    case kLockExclusive: return false;
    default: RaiseLockType(10746, requested);
  }
}

}  // namespace qbx
