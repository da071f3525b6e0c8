// Shared file: share-mode sentinel, held-range record and guarded I/O.
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/byte_locks.h"

namespace platform {
namespace {

int OpenDescriptor(const std::string& path, int flags) {
  int fd;
  do {
    // A signal that interrupts the open is no failure, so it is tried again. The mode 0644 matters
    // only when flags hold O_CREAT, and the umask still cuts it down.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void SetInUseError(FileError* error, int code, const std::string& path) {
  if (error == nullptr) return;
  error->code = code;
  error->message = "open " + path + ": in use by another handle (" + std::strerror(code) + ")";
}

}  // namespace

SharedFile::~SharedFile() { Close(); }

// Create and Open call this once file_ and writable_descriptor_ are set, since both feed the lock
// request. On failure file_ is closed, so the caller finds the handle not open.
bool SharedFile::TakeSentinel(FileShare share, FileError* error) {
  const ByteLockKind kind = share == FileShare::kExclusive && writable_descriptor_
                                ? ByteLockKind::kExclusive
                                : ByteLockKind::kShared;
  FileError lock_error;
  if (TryLockBytes(file_.fd(), kShareSentinel, 1, kind, &lock_error)) return true;
  SetInUseError(error, lock_error.code, file_.path());
  file_.Close();
  return false;
}

bool SharedFile::Create(const std::string& path, FileError* error) {
  const int fd = OpenDescriptor(path, O_RDWR | O_CREAT);
  if (fd < 0) {
    SetFileError(error, errno, "open", path);
    return false;
  }
  file_ = FileHandle(fd, path);
  writable_descriptor_ = true;
  access_ = FileAccess::kReadWrite;
  share_ = FileShare::kExclusive;
  // Only once no other handle has the file open may its bytes go.
  if (!TakeSentinel(FileShare::kExclusive, error)) return false;
  // Closing on failure also gives up the sentinel lock just taken, so other handles can open the
  // file.
  if (!file_.Truncate(0, error)) {
    file_.Close();
    return false;
  }
  return true;
}

bool SharedFile::Open(const std::string& path, FileAccess* access, FileShare share,
                      FileError* error) {
  struct stat st {};
  // A failed stat is passed over, and the open below reports its own error. One write bit of any
  // class is enough to keep the requested access: mode 0644 passes, while 0444 forces read-only.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *access = FileAccess::kReadOnly;  // the file's own read-only mark wins
  }
  int fd = OpenDescriptor(path, O_RDWR);
  const bool writable = fd >= 0;
  if (fd < 0) {
    // Only a refusal of write access leads to the read-only retry, and only for a read-only
    // request; a missing file (ENOENT) fails at once. errno is tested before another call can
    // change it.
    const bool refused = errno == EACCES || errno == EROFS || errno == EPERM;
    if (*access == FileAccess::kReadWrite || !refused) {
      SetFileError(error, errno, "open", path);
      return false;
    }
    fd = OpenDescriptor(path, O_RDONLY);
    if (fd < 0) {
      SetFileError(error, errno, "open", path);
      return false;
    }
  }
  file_ = FileHandle(fd, path);
  writable_descriptor_ = writable;
  access_ = *access;
  share_ = share;
  return TakeSentinel(share, error);
}

bool SharedFile::Close(FileError* error) {
  held_.clear();  // closing the description drops its OFD locks
  return file_.Close(error);
}

std::int64_t SharedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                                FileError* error) const {
  return file_.ReadAt(offset, buffer, count, error);
}

std::int64_t SharedFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count,
                                 FileError* error) {
  // The descriptor may be open for writing even on a read-only handle, because exclusive byte
  // locks need that, so this test and not the kernel is what stops the write.
  if (access_ != FileAccess::kReadWrite) {
    SetFileError(error, EBADF, "pwrite", file_.path());
    return -1;
  }
  return file_.WriteAt(offset, buffer, count, error);
}

std::int64_t SharedFile::WriteGatheredAt(std::int64_t offset, std::span<const WritePiece> pieces,
                                         FileError* error) {
  if (access_ != FileAccess::kReadWrite) {
    SetFileError(error, EBADF, "pwritev", file_.path());
    return -1;
  }
  return file_.WriteGatheredAt(offset, pieces, error);
}

std::int64_t SharedFile::Size(FileError* error) const { return file_.Size(error); }

bool SharedFile::Truncate(std::int64_t size, FileError* error) {
  if (access_ != FileAccess::kReadWrite) {
    SetFileError(error, EBADF, "ftruncate", file_.path());
    return false;
  }
  return file_.Truncate(size, error);
}

bool SharedFile::Sync(FileError* error) { return file_.Sync(error); }

bool SharedFile::OverlapsHeld(std::int64_t start, std::int64_t count) const {
  // The held ranges never overlap each other, so only the last range that
  // starts before the end of the asked one can reach into it.
  auto next = held_.lower_bound(start + count);
  if (next == held_.begin()) return false;
  --next;
  // With 100 -> 10 held, a request for 105, count 1 finds that range, and 110 > 105 reports an
  // overlap. A request for 110, count 5 gives 110 > 110, which is false, so ranges that only touch
  // do not collide.
  return next->first + next->second > start;
}

bool SharedFile::LockBytes(std::int64_t start, std::int64_t count, FileError* error) {
  // The last test keeps start + count from overflowing, which OverlapsHeld relies on.
  if (count <= 0 || start < 0 || start > INT64_MAX - count) {
    SetFileError(error, EINVAL, "lock", file_.path());
    return false;
  }
  if (OverlapsHeld(start, count)) {
    SetFileError(error, EAGAIN, "lock", file_.path());
    return false;
  }
  const ByteLockKind kind =
      writable_descriptor_ ? ByteLockKind::kExclusive : ByteLockKind::kShared;
  if (!TryLockBytes(file_.fd(), start, count, kind, error)) return false;
  held_.emplace(start, count);
  return true;
}

bool SharedFile::UnlockBytes(std::int64_t start, std::int64_t count, FileError* error) {
  auto held = held_.find(start);
  // The match is exact: after locking 100 with count 10, unlocking 100 with count 5 fails with
  // ENOLCK and leaves the whole range locked.
  if (held == held_.end() || held->second != count) {
    SetFileError(error, ENOLCK, "unlock", file_.path());
    return false;
  }
  // The qualifier picks the free function, which the member of the same name hides. The record is
  // dropped only after the kernel's lock is released.
  if (!platform::UnlockBytes(file_.fd(), start, count, error)) return false;
  held_.erase(held);
  return true;
}

bool SharedFile::IsRegionLocked(std::int64_t start, std::int64_t count) const {
  if (count <= 0 || start < 0 || start > INT64_MAX - count) return false;
  return OverlapsHeld(start, count) || IsRegionLockedElsewhere(start, count);
}

bool SharedFile::IsRegionLockedElsewhere(std::int64_t start, std::int64_t count) const {
  if (count <= 0 || start < 0 || start > INT64_MAX - count) return false;
  return AreBytesLockedElsewhere(file_.fd(), start, count);
}

bool SharedFile::IsRegionLockedBesides(std::int64_t start, std::int64_t count,
                                       const std::vector<std::int64_t>& skipped) const {
  if (count <= 0 || start < 0 || start > INT64_MAX - count) return false;
  const std::int64_t end = start + count;
  // The range without the skipped bytes, as [start, end) pieces.
  std::vector<LockedRange> pieces;
  // For start 100, count 10 and skipped {103, 104} this yields {100, 3} and {105, 5}: 103 closes
  // the first piece, 104 only moves from on. Duplicates and positions outside the range are
  // ignored; so is a position that follows a larger one, which would then still be checked.
  std::int64_t from = start;
  for (const std::int64_t byte : skipped) {
    if (byte < from || byte >= end) continue;
    if (byte > from) pieces.push_back({from, byte - from});
    from = byte + 1;
  }
  if (from < end) pieces.push_back({from, end - from});
  for (const LockedRange& piece : pieces) {
    if (OverlapsHeld(piece.start, piece.count)) return true;
  }
  LockedRange found;
  if (!FindLockElsewhere(file_.fd(), start, count, &found)) return false;
  // A count of 0 is read as a lock without an end, so it reaches every piece that ends after its
  // start.
  const std::int64_t found_end = found.count == 0 ? INT64_MAX : found.start + found.count;
  for (const LockedRange& piece : pieces) {
    if (found.start < piece.start + piece.count && found_end > piece.start) return true;
  }
  // The kernel named a lock on a skipped byte only: ask piece by piece.
  for (const LockedRange& piece : pieces) {
    // found names a single lock, so one on a skipped byte can hide another that lies in a piece.
    if (AreBytesLockedElsewhere(file_.fd(), piece.start, piece.count)) return true;
  }
  return false;
}

}  // namespace platform
