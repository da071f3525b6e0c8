// A database with one table's locks file, opened by a process the way the
// disk database opens it: its own handle and its own table locks manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/disk/files/table_list_record.h"
#include "engine/storage/disk/locks/table_locks_manager.h"
#include "tests/engine/support/disk_files_test_support.h"

namespace qbx::test {

// Spins short enough that a refused attempt answers within a test's patience.
inline TQBXLocksFileSpins QuickSpins() { return TQBXLocksFileSpins{50, 50}; }

// Creates the database and the locks file of table "Players"; answers the
// table's record as the table list would hold it.
inline TQBXTableListRecord CreateDatabaseWithLockedTable(const std::string& path,
                                                         std::int32_t slots) {
  CreateDatabaseWithSystemFiles(path, slots);
  auto pages = OpenDatabase(path);
  TQBXTableListRecord record;
  record.SetTableName("Players");
  record.TableID = 1;
  record.LocksFirstPage = TQBXTableLocksFile(*pages, QuickLockParams()).CreateFile(slots, 1);
  return record;
}

// One process's view of the database: its handle and its locks manager.
struct LockingProcess {
  explicit LockingProcess(const std::string& path, bool exclusive = false,
                          const TQBXLockParams& params = QuickLockParams())
      : pages(OpenDatabase(path, exclusive)),
        locks(std::make_unique<TQBXTableLocksManager>(*pages, params, QuickSpins())) {}

  std::unique_ptr<TQBXDiskPageManager> pages;
  std::unique_ptr<TQBXTableLocksManager> locks;
};

}  // namespace qbx::test
