// TQBXSystemDirectory: the first internal file of a database, always at page
// 3, naming the first pages of the database-wide files. Its content is a
// packed list of 5-byte entries:
//
//   offset  width  field
//   0       1      kind         uint8: 1 table list, 2 active sessions file
//   1       4      first page   int32
//
// A new database stores the sessions entry first, then the table list's.
//
// Thread safety: none; used while the database is opened or created.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_db_file.h"

namespace qbx {

enum class TQBXSystemFileKind : std::uint8_t {
  kTableList = 1,
  kActiveSessions = 2,
};

class TQBXSystemDirectory {
 public:
  static constexpr std::int32_t kDirectoryPage = kSystemDirectoryPage;
  static constexpr std::int32_t kEntrySize = 5;

  explicit TQBXSystemDirectory(TQBXPageManager& pages);

  // A new empty directory for session -2. Raises 30392 unless it landed on page 3.
  void CreateFile();
  // Opens page 3 kept loaded and reads the entries. Raises 10633 for fewer than 2.
  void Load();
  // Writes the entries for session -2.
  void Save();
  void AddEntry(TQBXSystemFileKind kind, std::int32_t first_page);
  // The first page of the first entry of that kind, -1 when absent.
  std::int32_t FindEntry(TQBXSystemFileKind kind) const;

 private:
  struct Entry {
    TQBXSystemFileKind kind;
    std::int32_t first_page;
  };

  TQBXInternalDBFile file_;
  std::vector<Entry> entries_;  // in stored order
};

}  // namespace qbx
