// The active sessions file.
#include "engine/storage/disk/files/active_sessions_file.h"

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"

namespace qbx {

// Hands out session IDs as byte locks: the ID is the index of the byte locked, and nothing is
// written to record it. Connecting and disconnecting both take the file lock with retries, change
// one byte lock and then release the file lock, also when an error is thrown in between.
TQBXActiveSessionsFile::TQBXActiveSessionsFile(TQBXDiskPageManager& pages,
                                               const TQBXLockParams& params)
    : file_(pages, PageTypeIDActiveSessionList), params_(params), sleep_(pages.GetSleep()) {}

std::int32_t TQBXActiveSessionsFile::CreateFile(std::int32_t slots) {
  return file_.CreateFile(slots, kOwnerActiveSessions);
}

void TQBXActiveSessionsFile::LockFileOrRaise(std::int32_t code) {
  if (!RetryLock(params_, [this] { return file_.LockFile(); }, sleep_)) {
    throw EQBXException::CreateFmt(code, "Error - cannot lock object, timeout = %d, delay (ms) = %d",
                                   {params_.RetryCount, params_.Delay});
  }
}

std::int32_t TQBXActiveSessionsFile::ConnectSession() {
  LockFileOrRaise(10503);
  std::int32_t slot = -1;
  try {
    // Each slot is tried once, without waiting, since a held byte means a connected session. With
    // bytes 0 and 1 held, the result is 2.
    for (std::int32_t i = 0; i < SlotCount() && slot < 0; ++i) {
      if (file_.LockByte(i)) slot = i;
    }
  } catch (...) {
    file_.UnlockFile();
    throw;
  }
  if (!file_.UnlockFile()) {
    // The caller never learns the slot when this raises, so its byte is given back here.
    if (slot >= 0) file_.UnlockByte(slot);
    throw EQBXException::Create(20093, "Cannot unlock sessions file");
  }
  if (slot < 0) {
    throw EQBXException::CreateFmt(
        10842, "Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d",
        {SlotCount()});
  }
  return slot;
}

void TQBXActiveSessionsFile::DisconnectSession(std::int32_t session_id) {
  LockFileOrRaise(10504);
  bool released = false;
  try {
    released = file_.UnlockByte(session_id);
  } catch (...) {
    file_.UnlockFile();
    throw;
  }
  const bool file_released = file_.UnlockFile();
  // Both releases have been tried by now; if both failed, the slot's error is the one raised.
  if (!released) throw EQBXException::Create(20095, "Cannot disconnect session");
  if (!file_released) throw EQBXException::Create(20096, "Cannot unlock sessions file");
}

}  // namespace qbx
