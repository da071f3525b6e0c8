// TQBXInternalLockedDBFile: a fixed-size internal file (internal_file_layout.h)
// read and written straight in the database file, bypassing the page cache,
// whose bytes exist to be locked by the processes sharing the database. The
// active sessions file and the tables' locks files are such files.
//
// LockFile takes the first byte of the first page's header: the file lock
// that users hold for a short read-modify-write of the lock bytes (a table's
// X lock holds it for longer). LockByte takes the file byte that stores one
// content byte, never a header byte. On an exclusively opened database every
// lock succeeds and nothing reads as locked.
//
// Thread safety: the page manager's critical section is held around every
// file access and byte lock, since the database file is shared with the
// page cache; callers serialise their own decisions (the sessions list lock,
// the table locks manager). Lock order: the caller's lock, then the page
// manager's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/base/integer_array.h"
#include "engine/storage/disk/disk_page_manager.h"

namespace qbx {

class TQBXInternalLockedDBFile {
 public:
  TQBXInternalLockedDBFile(TQBXDiskPageManager& pages, std::uint16_t page_type);
  TQBXInternalLockedDBFile(const TQBXInternalLockedDBFile&) = delete;
  TQBXInternalLockedDBFile& operator=(const TQBXInternalLockedDBFile&) = delete;

  // Writes a new zero-filled chain for a file of size bytes, its pages taken
  // from the free-space bitmaps at once (outside any session). Answers the
  // chain's first page; the object stays closed.
  std::int32_t CreateFile(std::int64_t size, std::int32_t owner);
  // Reads the chain. Waits, as long as the lock parameters allow, while
  // another holds the file lock; then raises 10697, as for a damaged chain.
  // Raises 10643 for a page of another type, 10644 without "QBSF", 10645 for
  // a size the database cannot hold.
  void OpenFile(std::int32_t first_page);
  // OpenFile that answers false instead of raising when the file lock stays
  // held through the wait.
  //
  // Opening again on the first page the object is open on keeps the chain
  // while the file's state counter stands where it stood before the chain
  // was read: its pages are given up and taken again only by commits, and
  // each commit raises the counter first. A kept chain is not read again,
  // so it does not wait for the file lock either: whoever takes that lock
  // next meets the holder.
  bool TryOpenFile(std::int32_t first_page);
  void CloseFile();
  // Gives every page up for session -2 (released at its next commit); closes.
  void DeleteFile();

  // Count content bytes at position, straight from / to the file (through
  // the page cipher of an encrypted database, which rewrites each page
  // touched whole: hold the file lock while writing). Raise 10647-10649 /
  // 10651-10653 when the range leaves the file.
  void DirectReadBuffer(void* buffer, std::int32_t count, std::int64_t position);
  void DirectWriteBuffer(const void* buffer, std::int32_t count, std::int64_t position);

  bool LockFile();
  bool UnlockFile();
  // Whether another handle holds the file lock (this handle's left out).
  bool IsFileLockedElsewhere();
  // Lock, unlock or test the file byte storing content byte position (10655,
  // 10656, 10657 out of range).
  bool LockByte(std::int64_t position);
  bool UnlockByte(std::int64_t position);
  bool IsByteLocked(std::int64_t position);
  // Whether any file byte storing content bytes position .. position + count
  // - 1 is locked. Raises 10729 for count <= 0, 10658-10660 out of range.
  bool IsRegionLocked(std::int64_t position, std::int32_t count);
  // IsRegionLocked leaving out the content bytes at skipped (ascending,
  // inside the region); one question to the system when the region lies
  // on one page.
  bool IsRegionLockedBesides(std::int64_t position, std::int32_t count,
                             const std::vector<std::int64_t>& skipped);
  // Whether another handle may hold the file lock or the file byte of any
  // content byte 0 .. count - 1, this handle's locks left out. One question
  // to the system when those bytes follow the file lock on the first page
  // side by side (then false means none is held); true, not asked, when
  // they do not. Raises 10729 for count <= 0, 10658-10660 out of range.
  bool MayBeLockedElsewhereFromFileLock(std::int32_t count);

  bool IsOpen() const { return first_page_ != -1; }
  std::int32_t FirstPage() const { return first_page_; }
  std::int64_t Size() const { return size_; }
  const TQBXIntegerArray& PageList() const { return page_list_; }

 private:
  enum class OpenResult { kOpened, kFileLocked };
  // What a byte position must lie in: the chain's pages, or the content too.
  enum class ByteRange { kPageList, kContent };

  OpenResult ReadChain(std::int32_t first_page);
  // Whether no commit can have touched the chain since it was read.
  bool ChainStillCurrent();
  void CheckOpen(std::string_view operation) const;
  // Raises code with the range message unless content bytes position ..
  // position + count - 1 lie in the file (codes for first page, last page, size).
  void CheckRange(std::int64_t position, std::int32_t count, const std::int32_t codes[3]) const;
  // Raises code with the byte message unless position lies in range.
  void CheckBytePosition(std::int32_t code, std::int64_t position, ByteRange range) const;
  // Calls part(page number, data offset, length, bytes done) for each page's
  // share of the range.
  template <typename Part>
  void ForEachPart(std::int64_t position, std::int32_t count, Part part) const;
  // The file position of content byte position. REQUIRES: in range.
  std::int64_t FilePositionOf(std::int64_t position) const;
  std::int32_t PageIndexOf(std::int64_t position) const;

  TQBXDiskPageManager& pages_;
  std::uint16_t page_type_;
  std::int32_t first_page_ = -1;          // -1 while closed
  std::int64_t size_ = 0;                 // content bytes
  TQBXIntegerArray page_list_{0, 100, 10};  // chain pages, in order
  bool chain_counter_known_ = false;        // chain_counter_ was read from the file
  std::int32_t chain_counter_ = 0;          // the state counter before the chain was read
};

}  // namespace qbx
