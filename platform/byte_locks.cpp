// Open-file-description byte locks through fcntl.
#include "platform/byte_locks.h"

#include <fcntl.h>

#include <cerrno>

namespace platform {
namespace {

// Locks, unlocks and probes byte ranges of an open file with fcntl. Each request passes ValidRange
// first, then MakeRange turns it into the structure the kernel takes, with offsets counted from
// the start of the file. Locking and unlocking differ only in the lock type given to SetLock,
// while probing asks the kernel without taking a lock.
struct flock MakeRange(short type, std::int64_t start, std::int64_t count) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(start);
  range.l_len = static_cast<off_t>(count);
  range.l_pid = 0;  // must be 0 for OFD locks
  return range;
}

bool ValidRange(std::int64_t start, std::int64_t count, const char* call, FileError* error) {
  // The count is checked before the subtraction, which therefore cannot overflow, and the last
  // test keeps start + count within 64 bits: a start of INT64_MAX with count 1 is refused.
  if (start >= 0 && count > 0 && start <= INT64_MAX - count) return true;
  SetFileError(error, EINVAL, call, "byte range");
  return false;
}

bool SetLock(int fd, struct flock range, const char* call, FileError* error) {
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &range);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    SetFileError(error, errno, call, "fd " + std::to_string(fd));
    return false;
  }
  return true;
}

}  // namespace

bool TryLockBytes(int fd, std::int64_t start, std::int64_t count, ByteLockKind kind,
                  FileError* error) {
  if (!ValidRange(start, count, "F_OFD_SETLK", error)) return false;
  const short type = kind == ByteLockKind::kShared ? F_RDLCK : F_WRLCK;
  return SetLock(fd, MakeRange(type, start, count), "F_OFD_SETLK", error);
}

bool UnlockBytes(int fd, std::int64_t start, std::int64_t count, FileError* error) {
  if (!ValidRange(start, count, "F_OFD_SETLK", error)) return false;
  return SetLock(fd, MakeRange(F_UNLCK, start, count), "F_OFD_SETLK", error);
}

bool AreBytesLockedElsewhere(int fd, std::int64_t start, std::int64_t count, FileError* error) {
  LockedRange found;
  // False can mean either no lock or a failed query; only the error tells them apart.
  return FindLockElsewhere(fd, start, count, &found, error);
}

bool FindLockElsewhere(int fd, std::int64_t start, std::int64_t count, LockedRange* found,
                       FileError* error) {
  if (!ValidRange(start, count, "F_OFD_GETLK", error)) return false;
  // An exclusive request conflicts with shared and exclusive locks alike, so asking with F_WRLCK
  // finds both kinds.
  struct flock range = MakeRange(F_WRLCK, start, count);
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) {
    SetFileError(error, errno, "F_OFD_GETLK", "fd " + std::to_string(fd));
    return false;
  }
  // The kernel overwrites the structure with a conflicting lock, or sets just the type to F_UNLCK
  // when there is none; *found is then left untouched.
  if (range.l_type == F_UNLCK) return false;
  found->start = range.l_start;
  found->count = range.l_len;
  return true;
}

}  // namespace platform
