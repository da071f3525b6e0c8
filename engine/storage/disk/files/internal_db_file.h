// TQBXInternalDBFile: an internal file (internal_file_layout.h) read and
// written whole through the page cache for one session, so its changes
// follow that session's commit or rollback. The directory, the table list and
// a table's metadata, most-updated and page-map files are such files.
//
// Users fill the content buffer after SetBufferSize and read it after
// ReadFile.
//
// Thread safety: none of its own; the page cache guards the pages, and the
// users' locks (the Tables lock for the table list, the table's locks for a
// table's files) keep two sessions from writing one file at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/base/integer_array.h"
#include "engine/core/base/memory_manager.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

class ChainGuard;

class TQBXInternalDBFile {
 public:
  // reread_check may be null; it is handed to GetPage (a table's
  // NeedsPageReread) and must outlive the object.
  TQBXInternalDBFile(TQBXPageManager& pages, const TQBXPageRereadCheck* reread_check,
                     std::uint16_t page_type);
  virtual ~TQBXInternalDBFile() = default;
  TQBXInternalDBFile(const TQBXInternalDBFile&) = delete;
  TQBXInternalDBFile& operator=(const TQBXInternalDBFile&) = delete;

  // A new one-page empty file for the session; the object is open on it.
  void CreateFile(std::int32_t session, std::int32_t owner);
  // Opens without reading. Raises 10698 for a first page below 3.
  void OpenFile(std::int32_t first_page, bool keep_loaded);
  // Loads the whole content (nothing when kept loaded and loaded). Raises
  // 10663 when the chain holds fewer bytes than the size says, 10644 for a
  // first page without "QBSF", 10698 for a damaged chain.
  void ReadFile(std::int32_t session);
  // Stores the content buffer as the file's content, growing or shrinking
  // the chain along the chain the session sees now.
  void WriteFile(std::int32_t session);
  // Makes the file empty (its first page alone, size 0); returns -1.
  std::int32_t EmptyFile(std::int32_t session);
  // Gives every page of the chain from first_page up; the object is closed.
  void DeleteFile(std::int32_t session, std::int32_t first_page);
  // A new uninitialised content buffer of n bytes (none for n <= 0).
  void SetBufferSize(std::int32_t n);
  // Page list := the first page alone; content freed, size 0.
  void ResetChain();

  std::uint8_t* Content() const { return content_.get(); }
  std::int32_t Size() const { return size_; }
  std::int32_t FirstPage() const { return first_page_; }
  bool IsOpen() const { return first_page_ != -1; }
  bool IsLoaded() const { return loaded_; }
  std::uint16_t PageType() const { return page_type_; }
  // The pages of the chain as the last read or write left it.
  const TQBXIntegerArray& PageList() const { return page_list_; }
  // The chain's pages with the content stamps the last ReadFile saw them
  // with: empty once the content or the chain changed since, or when a
  // page's stamp could not be trusted then.
  const std::vector<TQBXPageStamp>& ReadStamps() const { return read_stamps_; }

 protected:
  TQBXPageManager& Pages() const { return pages_; }

 private:
  // Raises 30389 naming the operation when the file is closed.
  void CheckOpen(std::string_view operation) const;
  // Gives up the chain's pages from page_no on, the guard continuing the walk.
  void FreeChainFrom(std::int32_t session, std::int32_t page_no, ChainGuard& guard);
  ChainGuard NewGuard() const;

  TQBXPageManager& pages_;                    // the cache the pages live in
  const TQBXPageRereadCheck* reread_check_;   // borrowed, may be null
  std::uint16_t page_type_;
  std::int32_t first_page_ = -1;              // -1 while closed
  bool loaded_ = false;                       // content_ holds the file's content
  bool keep_loaded_ = false;                  // ReadFile reads only once
  std::int32_t size_ = 0;                     // content bytes
  QBXMemPtr content_;                         // size_ bytes, or none
  TQBXIntegerArray page_list_{0, 10, 1};      // chain pages, in order
  std::vector<TQBXPageStamp> read_stamps_;    // see ReadStamps
};

}  // namespace qbx
