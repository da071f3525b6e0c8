// TQBXActiveSessionsFile: one byte per session slot, S bytes in a locked
// internal file. A connected session holds a byte lock on its slot's byte for
// as long as it is connected (or until its process's handle closes), so the
// lowest byte nobody holds is the next session ID. The bytes' values are
// never used.
//
// Thread safety: the file lock (LockFile) serialises the slot search between
// processes and threads; callers connect and disconnect under the process's
// database list lock. Lock order: file lock, then a slot byte.
#pragma once

#include <cstdint>

#include "engine/storage/disk/files/internal_locked_db_file.h"
#include "engine/storage/disk/lock_retry.h"

namespace qbx {

class TQBXActiveSessionsFile {
 public:
  TQBXActiveSessionsFile(TQBXDiskPageManager& pages, const TQBXLockParams& params);

  // A new file of slots bytes; answers its first page (the object stays closed).
  std::int32_t CreateFile(std::int32_t slots);
  void OpenFile(std::int32_t first_page) { file_.OpenFile(first_page); }
  void CloseFile() { file_.CloseFile(); }
  // The lowest free slot, now held. Raises 10503 when the file lock is not
  // obtained, 10842 when every slot is taken, 20093 when the file lock
  // cannot be released.
  std::int32_t ConnectSession();
  // Frees the slot. Raises 10504, 20095, 20096.
  void DisconnectSession(std::int32_t session_id);
  // The number of slots S.
  std::int32_t SlotCount() const { return static_cast<std::int32_t>(file_.Size()); }

 private:
  // Takes the file lock with retries; raises code when it is not obtained.
  void LockFileOrRaise(std::int32_t code);

  TQBXInternalLockedDBFile file_;
  TQBXLockParams params_;
  TQBXSleepFunction sleep_;  // the page manager's wait between tries
};

}  // namespace qbx
