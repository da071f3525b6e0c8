// A process-wide look at every change the engine's file handles make to a
// file (writes, resizes, data syncs, creation, removal), just before it is
// made. Tests hang recorders and fault injectors here: a power-cut recorder
// keeps the writes and syncs to rebuild what a disk could hold after a cut,
// a fault injector fails an operation with a chosen errno (a full disk) or
// ends the process before it (a kill at operation N).
//
// A gathered write (FileHandle::WriteGatheredAt) is told piece by piece,
// each piece at its own offset, all before any of them is written: a
// recorder sees the pages of one system call as writes of their own, and a
// cut can land between them.
//
// Without a hook the cost is one atomic load per operation.
//
// Thread safety: the hook is set and read atomically; the hook itself is
// called from whatever thread does the operation and must guard its own
// state. Set it while no file operation runs, and remove it before it dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class FileOperation {
  kWrite,   // count bytes at offset become bytes
  kResize,  // the file becomes size bytes long
  kSync,    // what was written so far reaches the disk
  kCreate,  // the file is created or emptied (opened with O_TRUNC)
  kRemove,  // the name is unlinked
};

struct FileOperationEvent {
  FileOperation operation;
  const std::string& path;
  std::int64_t offset = 0;         // kWrite
  const void* bytes = nullptr;     // kWrite
  std::size_t count = 0;           // kWrite
  std::int64_t size = 0;           // kResize
};

class FileOperationHook {
 public:
  virtual ~FileOperationHook() = default;
  // Called before the operation; an answer other than 0 fails it with that
  // errno, without touching the file.
  virtual int Before(const FileOperationEvent& event) = 0;
};

// Installs hook (nullptr: none); answers the one it replaces.
FileOperationHook* SetFileOperationHook(FileOperationHook* hook);

// For the file handles: tells the hook, if any; the errno to fail with or 0.
int NotifyFileOperation(const FileOperationEvent& event);

}  // namespace platform
