// An open file for the engine: POSIX descriptors opened close-on-exec,
// positioned reads and writes looped over short transfers, size, truncation
// and data sync. Failures answer false (or -1) and fill a FileError with the
// errno and its strerror text; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

struct FileError {
  int code = 0;         // errno of the failed call
  std::string message;  // "<call> <path>: <strerror>"
};

// One stretch of a gathered write: count bytes from bytes.
struct WritePiece {
  const void* bytes = nullptr;
  std::size_t count = 0;
};

enum class FileOpenMode {
  kReadOnly,        // existing file, read
  kWriteOnly,       // existing file, write
  kReadWrite,       // existing file, read and write
  kCreateTruncate,  // read and write; created when missing, emptied when present (0644 less umask)
};

class FileHandle {
 public:
  FileHandle() = default;
  // Adopts an open descriptor; path is kept for messages only.
  FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();  // closes; errors of close are ignored here

  // Opens path; an open handle is closed first.
  bool Open(const std::string& path, FileOpenMode mode, FileError* error = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Reads up to count bytes at offset; fewer only at the end of the file.
  // Returns the bytes read, or -1 on error.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                      FileError* error = nullptr) const;
  // Writes count bytes at offset; returns count, or -1 on error.
  std::int64_t WriteAt(std::int64_t offset, const void* buffer, std::size_t count,
                       FileError* error = nullptr);
  // Writes the pieces one after the other from offset, in one system call
  // where the system allows (pwritev). The file operation hook hears of
  // each piece on its own, in order, before any of them is written; a piece
  // it refuses ends the write after the pieces before it, which are
  // written, as a write torn there would leave them. Returns the bytes of
  // all pieces, or -1 on error.
  std::int64_t WriteGatheredAt(std::int64_t offset, std::span<const WritePiece> pieces,
                               FileError* error = nullptr);
  // File size in bytes, or -1 on error.
  std::int64_t Size(FileError* error = nullptr) const;
  bool Truncate(std::int64_t size, FileError* error = nullptr);
  bool Sync(FileError* error = nullptr);  // fdatasync
  bool Close(FileError* error = nullptr);  // true when nothing was open
  int Release();                           // gives up the descriptor without closing

 private:
  int fd_ = -1;       // owned descriptor, -1 when closed
  std::string path_;  // for messages
};

// Deletes a file; false with *error when it cannot.
bool RemoveFile(const std::string& path, FileError* error = nullptr);

// Flushes the directory that holds path, so a file just created there keeps
// its name through a power cut; false with *error when it cannot.
bool SyncParentDirectory(const std::string& path, FileError* error = nullptr);

// Fills *error from errno for the call on path.
void SetFileError(FileError* error, int code, const char* call, const std::string& path);

}  // namespace platform
