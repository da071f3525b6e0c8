// The lock counters of one session on one table, held in the counter group
// of a TQBXTableLockEntry (X, IS, S, IRW, RW, record flag, record ID), and
// the in-process conflict table between two sessions' table locks:
//
//   requested   conflicts with another session holding
//   IS          X
//   S           X or RW
//   IRW         X, IRW or RW
//   RW          X, S, IRW or RW
//   X           anything: any other session's record, even all zero
//
// The record-lock flag plays no part in table-lock compatibility.
#pragma once

#include <cstdint>

#include "engine/core/tables/table_lock_entry.h"

namespace qbx {

// The counter of a table lock type (0, 1, 2, 3, 5); another type raises code
// ("Error - invalid lock type = %d").
std::int32_t& LockCounter(TQBXTableLockEntry& counters, std::uint8_t type, std::int32_t code);
std::int32_t GetLockCount(const TQBXTableLockEntry& counters, std::uint8_t type);  // 10775
void IncLockCount(TQBXTableLockEntry& counters, std::uint8_t type);                // 10776
// Lowers by amount with overflow checking.
void DecLockCount(TQBXTableLockEntry& counters, std::uint8_t type, std::int32_t amount);  // 10777
void ClearLockCount(TQBXTableLockEntry& counters, std::uint8_t type);              // 10778

// True when all five counters are zero (the record-lock flag does not count).
bool HasNoTableLocks(const TQBXTableLockEntry& counters);
// Whether a request of type by one session is compatible with another
// session's counters. Raises 10746 for type 4 or above 5.
bool IsLockCompatible(std::uint8_t requested, const TQBXTableLockEntry& other);

}  // namespace qbx
