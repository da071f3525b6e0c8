// Byte-range locks between processes on one open file description: Linux
// open-file-description locks (F_OFD_SETLK), which belong to the open file
// rather than to the process, so two descriptors opened separately conflict
// even inside one process, and a lock ends when its file description is
// closed (also when the holder is killed). Never blocking, never l_len 0
// (which would mean "to the end of the file and beyond").
//
// A file description does not conflict with itself: taking bytes it already
// holds succeeds again. Callers that need a second request through the same
// handle to fail keep their own record of held bytes (SharedFile does).
#pragma once

#include <cstdint>

#include "platform/file_handle.h"

namespace platform {

enum class ByteLockKind {
  kShared,     // read lock: many holders, no exclusive one
  kExclusive,  // write lock: one holder; needs a descriptor open for writing
};

// Tries to lock count bytes at start. False when another file description
// holds a conflicting lock (error->code EAGAIN) or on any failure.
// REQUIRES: count > 0, start >= 0.
bool TryLockBytes(int fd, std::int64_t start, std::int64_t count, ByteLockKind kind,
                  FileError* error = nullptr);

// Releases count bytes at start held by this file description.
bool UnlockBytes(int fd, std::int64_t start, std::int64_t count, FileError* error = nullptr);

// Whether another file description holds a lock that conflicts with an
// exclusive lock on count bytes at start. Answers false on failure.
bool AreBytesLockedElsewhere(int fd, std::int64_t start, std::int64_t count,
                             FileError* error = nullptr);

// A range another file description holds that conflicts with an exclusive
// lock on count bytes at start (the kernel names one of them, not
// necessarily the lowest); count 0 means to the end of the file and beyond.
struct LockedRange {
  std::int64_t start = 0;
  std::int64_t count = 0;
};
// One such range in *found and true; false when there is none or on failure.
bool FindLockElsewhere(int fd, std::int64_t start, std::int64_t count, LockedRange* found,
                       FileError* error = nullptr);

}  // namespace platform
