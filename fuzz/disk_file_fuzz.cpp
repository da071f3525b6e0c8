// Fuzz target: the input is a database file on disk. It is opened
// exclusively read-write and read the way the engine reads it: the header,
// every page the file holds, the free-space bitmaps, the system directory,
// the sessions file, the table list and each table's metadata, most-updated,
// page-map and locks files; then a page is allocated and freed again.
// Encrypted seeds carry the key every input is opened with, so their
// mutations reach the page cipher and the readers behind it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/files/active_sessions_file.h"
#include "engine/storage/disk/files/system_directory.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_list_file.h"
#include "engine/storage/disk/files/table_metadata_file.h"
#include "engine/storage/disk/files/table_most_updated_file.h"
#include "engine/storage/disk/files/table_pfs_map_file.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/locks/table_locks_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/disk_files_test_support.h"
#include "tests/engine/support/disk_test_support.h"

using namespace qbx;

namespace {

// Seeds use small pages so that mutations reach every page of a short input.
constexpr std::uint16_t kSeedPageSize = 512;

// The raw key of the encrypted seeds (the algorithm and mode come from the
// file); a plain file ignores it.
TQBXCryptoInfo FuzzKey() { return test::KeySettings(craNone, 0); }

// Reads each page the file can hold, whatever the header claims.
void ReadEveryPage(TQBXDiskPageManager& pages, std::int64_t file_size) {
  const std::int64_t page_size = std::max<std::int64_t>(pages.GetPageSize(), 1);
  const std::int64_t fits = file_size / page_size + 1;
  const std::int64_t count = std::min<std::int64_t>(pages.GetPageCount(), fits);
  for (std::int32_t page_no = 0; page_no < count; ++page_no) {
    fuzzing::ReadRefusingDamage([&] {
      TQBXPage* page = pages.GetPage(kSystemSession, page_no);
      pages.PutPage(page);
    });
    fuzzing::ReadRefusingDamage([&] {
      std::uint8_t header[40];
      pages.ReadPageData(header, page_no, 40, -40);
    });
  }
}

void WalkTable(TQBXDiskPageManager& pages, const TQBXTableListRecord& record) {
  fuzzing::ReadRefusingDamage([&] {
    TQBXMemoryStream metadata;
    TQBXTableMetadataFile(pages).LoadToStream(kSystemSession, record.MetadataFirstPage, metadata);
  });
  fuzzing::ReadRefusingDamage([&] {
    TQBXTableMostUpdatedFile most_updated(pages, nullptr);
    most_updated.OpenFile(record.MostUpdatedFirstPage, false);
    most_updated.Read(kSystemSession);
  });
  fuzzing::ReadRefusingDamage([&] {
    TQBXTablePFSMapFile map(pages, nullptr);
    map.OpenFile(record.PageMapFirstPage, false);
    map.Load(kSystemSession);
    map.GetTotalRowCount();
  });
  fuzzing::ReadRefusingDamage([&] {
    TQBXTableLocksFile locks(pages, test::QuickLockParams());
    if (locks.OpenFile(record.LocksFirstPage) > 0) {
      const TQBXRecordID row{3, 1};
      if (locks.LockRecord(0, row)) locks.UnlockRecord(0, row);
    }
  });
}

void WalkSystemFiles(TQBXDiskPageManager& pages) {
  TQBXSystemDirectory directory(pages);
  fuzzing::ReadRefusingDamage([&] { directory.Load(); });
  fuzzing::ReadRefusingDamage([&] {
    TQBXActiveSessionsFile sessions(pages, test::QuickLockParams());
    sessions.OpenFile(directory.FindEntry(TQBXSystemFileKind::kActiveSessions));
    sessions.DisconnectSession(sessions.ConnectSession());
  });
  fuzzing::ReadRefusingDamage([&] {
    TQBXTableListFile list(pages);
    list.OpenFile(directory.FindEntry(TQBXSystemFileKind::kTableList));
    std::vector<std::string> names;
    list.GetTableNames(names);
    list.GetNewTableID();
    for (const std::string& name : names) {
      TQBXTableListRecord record;
      if (list.FindTable(name, record)) WalkTable(pages, record);
    }
  });
}

void AllocateAndFreeAPage(TQBXDiskPageManager& pages, std::int64_t file_size) {
  // Only a file whose header agrees with its length: a claimed page count
  // far beyond it would make the allocation grow the file by gigabytes.
  const std::int64_t claimed = std::int64_t{pages.GetPageCount()} * pages.GetPageSize();
  if (claimed > file_size) return;
  fuzzing::ReadRefusingDamage([&] {
    const std::int32_t page_no = pages.AllocatePageNumber();
    pages.FreePage(page_no);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchFile file("disk_file_fuzz", ".qbs");
  test::WriteWholeFile(file.Path(), std::vector<std::uint8_t>(data, data + size));
  const auto file_size = static_cast<std::int64_t>(size);

  TQBXDiskPageManager pages(test::QuickLockParams());
  pages.SetCryptoInfo(FuzzKey());
  fuzzing::ReadRefusingDamage([&] { pages.IsDatabaseFile(file.Path()); });
  bool opened = false;
  fuzzing::ReadRefusingDamage([&] {
    bool read_only = false;
    pages.OpenDatabaseFile(file.Path(), read_only, false, true);
    opened = true;
  });
  if (!opened) return 0;

  fuzzing::ReadRefusingDamage([&] {
    pages.ReadHeader();
    pages.GetStateCounter();
    pages.FindDatabaseOffset();
  });
  ReadEveryPage(pages, file_size);
  fuzzing::ReadRefusingDamage([&] { pages.GetFreeSpaceManager()->GetFreePageCount(); });
  WalkSystemFiles(pages);
  // What the walk left uncommitted would make the close refuse.
  fuzzing::ReadRefusingDamage([&] { pages.RollbackSessionPages(kSystemSession); });
  AllocateAndFreeAPage(pages, file_size);
  fuzzing::ReadRefusingDamage([&] { pages.CloseDatabaseFile(); });
  return 0;
}

namespace {

// Adds a table as database creation does: its four files and its record.
void AddSeedTable(TQBXDiskPageManager& pages, TQBXTableListFile& list, const std::string& name,
                  std::int32_t rows) {
  TQBXTableListRecord record;
  record.SetTableName(name);
  record.TableID = list.GetNewTableID();
  TQBXTableMetadataFile metadata(pages);
  record.MetadataFirstPage = metadata.CreateFile(kSystemSession, record.TableID);
  TQBXMemoryStream definitions;
  const std::string text = name + ": ID integer, Name varchar(40), Score float";
  definitions.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
  metadata.SaveFromStream(kSystemSession, record.MetadataFirstPage, definitions);

  TQBXTableMostUpdatedFile most_updated(pages, nullptr);
  record.MostUpdatedFirstPage = most_updated.CreateFile(kSystemSession, record.TableID);
  most_updated.File().SetBufferSize(16);
  std::fill_n(most_updated.File().Content(), 16, static_cast<std::uint8_t>(rows));
  most_updated.Write(kSystemSession);

  TQBXTablePFSMapFile map(pages, nullptr);
  record.PageMapFirstPage = map.CreateFile(record.TableID);
  if (rows > 0) {
    map.AddMapPage(pages.AllocatePageNumber());
    map.Entries()[0].RowCount = rows;
    map.SetCoveredPageCount(pages.GetPageCount());
  }
  map.Save(kSystemSession);

  record.LocksFirstPage = TQBXTableLocksFile(pages, test::QuickLockParams()).CreateFile(4, record.TableID);
  list.AddTable(record);
}

std::vector<std::uint8_t> DatabaseWithTables(const std::string& path,
                                             const TQBXCryptoInfo& crypto = {}) {
  const test::SystemFilePages system =
      test::CreateDatabaseWithSystemFiles(path, 4, kSeedPageSize, crypto);
  {
    auto pages = test::OpenDatabase(path, true, crypto);
    TQBXTableListFile list(*pages);
    list.OpenFile(system.table_list);
    AddSeedTable(*pages, list, "Players", 12);
    AddSeedTable(*pages, list, "Bans", 0);
    pages->CommitSessionPages(kSystemSession);
    pages->CloseDatabaseFile();
  }
  return test::ReadWholeFile(path);
}

}  // namespace

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  fuzzing::ScratchFile file("disk_file_seed", ".qbs");
  test::CreateDatabase(file.Path(), kSeedPageSize, 8);
  seeds.Add("fresh_database", test::ReadWholeFile(file.Path()));

  test::CreateDatabaseWithSystemFiles(file.Path(), 4, kSeedPageSize);
  seeds.Add("system_files", test::ReadWholeFile(file.Path()));

  const std::vector<std::uint8_t> with_tables = DatabaseWithTables(file.Path());
  seeds.Add("two_tables", with_tables);

  // A host file with filler (and a decoy signature) before the database.
  std::vector<std::uint8_t> host(700, 0x5A);
  const std::string decoy = "QBS2 looks like a header";
  std::copy(decoy.begin(), decoy.end(), host.begin() + 100);
  host.insert(host.end(), with_tables.begin(), with_tables.end());
  seeds.Add("embedded_at_700", host);

  // One encrypted database per mode, each with another cipher.
  const std::uint8_t algorithms[] = {craRijndael_128, craBlowfish, craDES_Triple_24, craTwofish_256};
  for (std::uint8_t mode = 0; mode <= kLastCryptoMode; ++mode) {
    const TQBXCryptoInfo crypto = test::KeySettings(algorithms[mode], mode);
    seeds.Add(std::string("encrypted_") + CryptoAlgorithmInfo(crypto.Algorithm).Name + "_" +
                  test::ModeName(mode),
              DatabaseWithTables(file.Path(), crypto));
  }
}
