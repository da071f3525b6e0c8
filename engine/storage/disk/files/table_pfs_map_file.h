// TQBXTablePFSMapFile: the list of a table's page-map pages, kept in a
// cached internal file owned by the table. Content (little-endian):
//
//   offset  width   field
//   0       4       covered page count   int32: one more than the highest
//                                        database page the table's maps cover
//   4       n x 8   entries              {int32 map page, int32 row count},
//                                        ascending by map page
//
// An empty file stands for no map pages and a covered count of 0.
// TQBXTablePFSMapState is a saved copy of the in-memory list, taken and put
// back around a transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/disk/files/internal_db_file.h"

namespace qbx {

struct TQBXTablePFSMapEntry {
  std::int32_t PageNo = 0;
  std::int32_t RowCount = 0;
};

struct TQBXTablePFSMapState {
  std::int32_t CoveredPageCount = 0;
  std::vector<TQBXTablePFSMapEntry> Entries;
};

class TQBXTablePFSMapFile {
 public:
  // reread_check is the table's NeedsPageReread (may be null); it must outlive the object.
  TQBXTablePFSMapFile(TQBXPageManager& pages, const TQBXPageRereadCheck* reread_check);

  // A new empty file for session -2, owned by the table; answers its first page.
  std::int32_t CreateFile(std::int32_t table_id);
  void OpenFile(std::int32_t first_page, bool keep_loaded) { file_.OpenFile(first_page, keep_loaded); }
  // Reads the list. Raises 10663 for content too short for the covered count.
  void Load(std::int32_t session);
  // Writes the list (an empty file when there are no entries).
  void Save(std::int32_t session);
  // Empties the file and the list.
  void Clear(std::int32_t session);
  void DeleteFile(std::int32_t session, std::int32_t first_page) {
    file_.DeleteFile(session, first_page);
  }
  // Inserts {p, 0} in page order; the file is written by Save only. Raises
  // 10480 when p is listed already.
  void AddMapPage(std::int32_t page_no);
  std::int64_t GetTotalRowCount() const;
  std::unique_ptr<TQBXTablePFSMapState> GetState() const;
  // Raises 10840 without a state.
  void SetState(const TQBXTablePFSMapState* state);

  std::int32_t CoveredPageCount() const { return covered_page_count_; }
  void SetCoveredPageCount(std::int32_t count) { covered_page_count_ = count; }
  std::vector<TQBXTablePFSMapEntry>& Entries() { return entries_; }
  const std::vector<TQBXTablePFSMapEntry>& Entries() const { return entries_; }

 private:
  TQBXInternalDBFile file_;
  std::int32_t covered_page_count_ = 0;
  std::vector<TQBXTablePFSMapEntry> entries_;  // ascending by PageNo
};

}  // namespace qbx
