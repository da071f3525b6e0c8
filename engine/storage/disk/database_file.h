// TQBXDatabaseFile: the operating-system file that holds a disk database.
// Offers create and open with an access and share mode, reads and writes of
// byte ranges at 64-bit positions, size and position, flushing, and the
// byte-range locks through which processes sharing the file coordinate.
// Every failure raises EQBXException naming the file, with errno and its
// strerror text; a refused lock only answers false.
//
// Locks are exclusive and never wait; a request for bytes any handle holds
// fails at once, this handle included; locks may lie beyond the end of the
// file and last until released or the file is closed. A handle opened
// exclusively (and the creating handle) takes no lock at all: every lock
// answers true and no byte reads as locked.
//
// Thread safety: none. The position is one shared file pointer, so callers
// serialise every use (the page manager's critical section).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/shared_file.h"

namespace qbx {

// Told of every change to a database file just before it is made, while the
// bytes about to change can still be read (the rollback journal saves them).
class TQBXFileChangeObserver {
 public:
  virtual ~TQBXFileChangeObserver() = default;
  // count bytes at position are about to become bytes.
  virtual void BeforeWrite(std::int64_t position, const void* bytes, std::int64_t count) = 0;
  // The file is about to become size bytes long.
  virtual void BeforeResize(std::int64_t size) = 0;
};

class TQBXDatabaseFile {
 public:
  static constexpr std::uint8_t kAccessReadOnly = 0;
  static constexpr std::uint8_t kAccessReadWrite = 1;
  static constexpr std::uint8_t kShareExclusive = 0;
  static constexpr std::uint8_t kShareReadWrite = 1;

  TQBXDatabaseFile() = default;
  ~TQBXDatabaseFile();  // closes an open file; never throws
  TQBXDatabaseFile(const TQBXDatabaseFile&) = delete;
  TQBXDatabaseFile& operator=(const TQBXDatabaseFile&) = delete;

  // Creates the file, replacing an existing one that no other handle has
  // open; read-write and exclusive until closed. Raises 30377 when open,
  // 30374 for an empty name, 30361 when it cannot be created.
  void CreateFile(const std::string& file_name);
  // Opens an existing file; on return access and share hold the modes used
  // (a file without write permission opens read-only). Raises 30377 when
  // open, 30366/30367 for unknown modes, 11351 when missing, 30364 on failure
  // (also when another handle's share mode conflicts).
  void OpenFile(const std::string& file_name, std::uint8_t& access, std::uint8_t& share);
  // Raises 30376 when closed, 30365 when the close fails.
  void CloseFile();

  // Moves the file pointer; a position that cannot be reached raises code
  // (30372 for code 0).
  void Seek(std::int32_t code, std::int64_t position);
  void SetPosition(std::int64_t position) { Seek(0, position); }
  std::int64_t GetPosition();
  // Grows or truncates the file (30370 on failure).
  void SetSize(std::int64_t size);
  std::int64_t GetSize();  // 30371 on failure

  // Reads count bytes at position; fewer only at the end of the file, the
  // rest of buffer untouched. Returns the bytes read. Raises code on failure.
  std::int64_t ReadBuffer(void* buffer, std::int32_t code, std::int64_t position,
                          std::int64_t count);
  // As ReadBuffer, but fewer bytes than count raise code too: for callers
  // that must never go on with stale bytes (pages, headers).
  void ReadBufferFully(void* buffer, std::int32_t code, std::int64_t position,
                       std::int64_t count);
  // Writes count bytes at position; raises code on failure, and on a file
  // opened read-only.
  void WriteBuffer(const void* buffer, std::int32_t code, std::int64_t position,
                   std::int64_t count);
  // Writes the pieces one after the other from position in one gathered
  // write; the observer hears of each piece on its own, in order, before
  // any of them is written. Raises code as WriteBuffer; a failure may leave
  // the pieces before the failing one written.
  void WriteBuffers(std::span<const platform::WritePiece> pieces, std::int32_t code,
                    std::int64_t position);
  void FlushFileBuffers();  // 30379 on failure

  // Exclusive non-blocking lock of count bytes at position; true when taken.
  // A negative count raises ERangeError.
  bool LockByte(std::int64_t count, std::int64_t position);
  // Releases exactly a range taken by LockByte; true when released.
  bool UnlockByte(std::int64_t count, std::int64_t position);
  // Whether someone (this handle included) holds the byte.
  bool IsByteLocked(std::int64_t position);
  bool IsRegionLocked(std::int64_t count, std::int64_t position);
  // Whether any byte of the region but the skipped ones (file positions in
  // it, ascending) is held, asking the system once in the common case.
  bool IsRegionLockedBesides(std::int64_t count, std::int64_t position,
                             const std::vector<std::int64_t>& skipped);
  // Whether another handle holds any byte of the region (this handle's
  // bytes left out), in one question to the system.
  bool IsRegionLockedElsewhere(std::int64_t count, std::int64_t position);

  // Tells observer (nullptr: nobody) of every later WriteBuffer and SetSize
  // before it changes the file; a raise from the observer stops the change.
  void SetChangeObserver(TQBXFileChangeObserver* observer) { observer_ = observer; }

  bool IsOpen() const { return file_.IsOpen(); }
  // Counts every write, resize, open and close through this object: bytes
  // read while it stood still are what the file holds, but for the writes
  // of other handles.
  std::uint64_t ChangeCount() const { return changes_; }
  // The open file's descriptor (-1 when closed), for a mapping of its bytes.
  int Descriptor() const { return file_.fd(); }
  const std::string& GetFileName() const { return file_name_; }
  std::uint8_t GetAccessMode() const { return access_; }
  std::uint8_t GetShareMode() const { return share_; }

 private:
  void CheckOpen(const char* operation) const;
  void CheckClosed(const char* operation) const;
  [[noreturn]] void RaiseTransfer(const char* verb, std::int32_t code, std::int64_t position,
                                  std::int64_t count, int error_code,
                                  const std::string& error_message);

  platform::SharedFile file_;
  std::string file_name_;
  std::uint8_t access_ = kAccessReadWrite;  // 0 read only, 1 read-write
  std::uint8_t share_ = kShareReadWrite;    // 0 exclusive, 1 shared
  std::int64_t position_ = 0;               // the file pointer Seek moves
  TQBXFileChangeObserver* observer_ = nullptr;  // told before each change; not owned
  std::uint64_t changes_ = 0;                   // see ChangeCount
};

}  // namespace qbx
