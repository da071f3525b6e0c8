// Database files with their system files laid out as a new database has
// them (directory on page 3, active sessions file, table list), for
// the tests of the system files and the locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/files/active_sessions_file.h"
#include "engine/storage/disk/files/system_directory.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_list_file.h"
#include "tests/engine/support/disk_test_support.h"

namespace qbx::test {

struct SystemFilePages {
  std::int32_t sessions = -1;
  std::int32_t table_list = -1;
};

// Creates the database file with its system files, as database creation
// does: directory, sessions file of slots bytes, table list, the directory's
// two entries, session -2 committed and the file flushed, encrypted as
// crypto says. Answers where the sessions file and the table list start.
inline SystemFilePages CreateDatabaseWithSystemFiles(const std::string& path, std::int32_t slots,
                                                     std::uint16_t page_size = 4096,
                                                     const TQBXCryptoInfo& crypto = {}) {
  TQBXDiskPageManager pages(QuickLockParams());
  pages.SetCryptoInfo(crypto);
  pages.CreateDatabaseFile(path, page_size, 8);
  SystemFilePages created;
  TQBXSystemDirectory directory(pages);
  directory.CreateFile();
  created.sessions = TQBXActiveSessionsFile(pages, QuickLockParams()).CreateFile(slots);
  created.table_list = TQBXTableListFile(pages).CreateFile();
  directory.AddEntry(TQBXSystemFileKind::kActiveSessions, created.sessions);
  directory.AddEntry(TQBXSystemFileKind::kTableList, created.table_list);
  directory.Save();
  pages.CommitSessionPages(kSystemSession);
  pages.Flush();
  pages.CloseDatabaseFile();
  return created;
}

}  // namespace qbx::test
