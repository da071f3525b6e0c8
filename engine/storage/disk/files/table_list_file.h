// TQBXTableListFile: the catalogue of a database's tables, one
// TQBXTableListRecord per table in creation order, kept in a cached internal
// file for session -2. Every query and change first re-reads the list, so
// another process's changes are seen; on a database file the records read
// last serve again while its state counter has not moved since and session
// -2 holds no change. Names compare case-insensitively, by the first 255
// bytes a record keeps of them.
//
// Thread safety: none of its own; callers hold the database's Tables lock
// (between processes) around every use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/disk/files/internal_db_file.h"
#include "engine/storage/disk/files/table_list_record.h"

namespace qbx {

class TQBXDiskPageManager;

class TQBXTableListFile {
 public:
  explicit TQBXTableListFile(TQBXPageManager& pages);

  // A new empty list for session -2; answers its first page.
  std::int32_t CreateFile();
  void OpenFile(std::int32_t first_page);
  // Reads the records (unless those read last are still current). Raises
  // 40002 for a size that is not a multiple of 544.
  void Load();
  // Writes the records (an empty file when there are none).
  void Save();

  bool TableExists(std::string_view name);
  // Appends the record and saves; answers the number of records. Raises
  // 30394 when the name exists.
  std::int32_t AddTable(const TQBXTableListRecord& record);
  // Removes the table's record. Raises 40003 when there is none.
  void DeleteTable(std::string_view name);
  // Gives the table the new name (cut to 255 bytes on a character boundary).
  // Raises 40003 when the old name is missing, 11490 when another table has
  // the new name.
  void RenameTable(std::string_view old_name, std::string_view new_name);
  void GetTableNames(std::vector<std::string>& names);
  // An ID no table has: the highest ID + 1 (1 for an empty list).
  std::int32_t GetNewTableID();
  // Copies the table's record; false when there is none.
  bool FindTable(std::string_view name, TQBXTableListRecord& record);

 private:
  // Index of the first record with the name, -1 when none. REQUIRES: loaded.
  std::int32_t IndexOf(std::string_view name) const;
  // Whether records_ still hold what the file holds: every commit raises the
  // state counter before it writes a page, and session -2's own changes
  // wait in the cache until their commit.
  bool StillCurrent();
  // The state counter when no change of session -2 is pending; false without one.
  bool CommittedStateCounter(std::int32_t& counter);

  TQBXDiskPageManager* disk_pages_;  // null over another page manager: always re-read
  TQBXInternalDBFile file_;
  std::vector<TQBXTableListRecord> records_;  // as last loaded or changed
  bool loaded_current_ = false;               // records_ were read at loaded_counter_
  std::int32_t loaded_counter_ = 0;
};

}  // namespace qbx
