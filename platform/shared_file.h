// A file several processes open at once and coordinate through byte locks:
// the database file's operating-system side.
//
// Share modes are emulated with an OFD lock on one sentinel byte far beyond
// any data (kShareSentinel): a shared handle holds a read lock on it, an
// exclusive handle a write lock, so an exclusive open fails while any other
// handle is open and vice versa. Creating a file takes the exclusive lock
// before it empties an existing file, so a file another handle has open is
// never truncated under it.
//
// Byte locks are exclusive OFD locks plus this handle's own record of held
// ranges: a second request through the same handle for a byte it holds
// fails (the kernel alone would grant it again), and unlocking a range that
// is not held answers false. Locks end when the handle is closed.
//
// A read-only handle still writes no byte, but its descriptor is opened for
// reading and writing when the file allows it, because exclusive byte locks
// need a writable descriptor; a file nobody may write falls back to read
// locks, which keep writers out but not other readers.
//
// Thread safety: none; one handle is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_handle.h"

namespace platform {

enum class FileAccess { kReadOnly, kReadWrite };
enum class FileShare { kExclusive, kShared };

class SharedFile {
 public:
  // The byte whose lock stands for the share mode: 2^62, beyond any page.
  static constexpr std::int64_t kShareSentinel = std::int64_t{1} << 62;

  SharedFile() = default;
  ~SharedFile();  // closes; errors of close are ignored here
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Creates path, or takes over and empties an existing file once no other
  // handle has it open. The handle is read-write and exclusive.
  // REQUIRES: !IsOpen().
  bool Create(const std::string& path, FileError* error = nullptr);
  // Opens an existing file. Fails when the share mode conflicts with another
  // open handle. Read-only access is forced when the file has no write
  // permission bit (*access is set to what was used).
  // REQUIRES: !IsOpen().
  bool Open(const std::string& path, FileAccess* access, FileShare share,
            FileError* error = nullptr);
  // Releases every lock and closes; true when nothing was open.
  bool Close(FileError* error = nullptr);

  bool IsOpen() const { return file_.IsOpen(); }
  FileAccess access() const { return access_; }
  FileShare share() const { return share_; }
  const std::string& path() const { return file_.path(); }

  // As FileHandle: reads fewer bytes only at the end of the file.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                      FileError* error = nullptr) const;
  // Refused with EBADF on a read-only handle.
  std::int64_t WriteAt(std::int64_t offset, const void* buffer, std::size_t count,
                       FileError* error = nullptr);
  // As FileHandle; refused with EBADF on a read-only handle.
  std::int64_t WriteGatheredAt(std::int64_t offset, std::span<const WritePiece> pieces,
                               FileError* error = nullptr);
  std::int64_t Size(FileError* error = nullptr) const;
  // Grows or shrinks the file; refused with EBADF on a read-only handle.
  bool Truncate(std::int64_t size, FileError* error = nullptr);
  bool Sync(FileError* error = nullptr);  // fdatasync

  // Locks count bytes at start exclusively. False when any of them is held
  // through this handle or by another handle. REQUIRES: count > 0.
  bool LockBytes(std::int64_t start, std::int64_t count, FileError* error = nullptr);
  // Releases a range taken by LockBytes with the same start and count;
  // false for a range this handle does not hold.
  bool UnlockBytes(std::int64_t start, std::int64_t count, FileError* error = nullptr);
  // Whether any of count bytes at start is held by this or another handle.
  bool IsRegionLocked(std::int64_t start, std::int64_t count) const;
  // The same for the bytes of the range but the skipped ones (positions in
  // the range, ascending), with one question to the kernel for the whole
  // range unless the lock it names is on a skipped byte.
  bool IsRegionLockedBesides(std::int64_t start, std::int64_t count,
                             const std::vector<std::int64_t>& skipped) const;
  // Whether another handle holds any of count bytes at start; what this
  // handle holds is not asked about. One question to the kernel.
  bool IsRegionLockedElsewhere(std::int64_t start, std::int64_t count) const;

  int fd() const { return file_.fd(); }

 private:
  bool OverlapsHeld(std::int64_t start, std::int64_t count) const;
  bool TakeSentinel(FileShare share, FileError* error);

  FileHandle file_;
  FileAccess access_ = FileAccess::kReadOnly;
  FileShare share_ = FileShare::kShared;
  bool writable_descriptor_ = false;      // exclusive locks possible
  std::map<std::int64_t, std::int64_t> held_;  // start -> count of ranges this handle locked
};

}  // namespace platform
