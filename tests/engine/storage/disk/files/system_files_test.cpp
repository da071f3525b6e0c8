// The cached system files over a page cache with disk page headers: the
// directory, the table list, a table's metadata and page-map files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_db_file.h"
#include "engine/storage/disk/files/system_directory.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_list_file.h"
#include "engine/storage/disk/files/table_metadata_file.h"
#include "engine/storage/disk/files/table_pfs_map_file.h"
#include "tests/engine/support/page_fake_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

// Puts system files through one fake page manager and checks what they keep and what they refuse.
// Where a test checks stored content, it reads it back through a second object or from the raw
// page, so the answer cannot come from the writer's memory. The directory and the page map need
// Save before Commit, while an added table needs only Commit. Refusals are checked by their error
// codes.
class SystemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes pages 0 to 2, so that the next page added is number 3, where the directory has to
    // land.
    for (int i = 0; i < 3; ++i) pages_.PutPage(pages_.AddNewPage(kSystemSession));
    pages_.CommitSessionPages(kSystemSession);
  }
  void Commit() { pages_.CommitSessionPages(kSystemSession); }

  static TQBXTableListRecord Record(const std::string& name, std::int32_t id) {
    TQBXTableListRecord record;
    record.SetTableName(name);
    record.TableID = id;
    record.LocksFirstPage = 100 + id;
    return record;
  }

  FakePageManager pages_{512, 40};
};

TEST_F(SystemFilesTest, TheDirectoryLandsOnPageThreeAndNamesItsFiles) {
  TQBXSystemDirectory directory(pages_);
  directory.CreateFile();
  directory.AddEntry(TQBXSystemFileKind::kActiveSessions, 4);
  directory.AddEntry(TQBXSystemFileKind::kTableList, 5);
  directory.Save();
  Commit();

  TQBXSystemDirectory loaded(pages_);
  loaded.Load();
  EXPECT_EQ(loaded.FindEntry(TQBXSystemFileKind::kActiveSessions), 4);
  EXPECT_EQ(loaded.FindEntry(TQBXSystemFileKind::kTableList), 5);
  // A kind that was never entered answers -1 instead of raising.
  EXPECT_EQ(loaded.FindEntry(static_cast<TQBXSystemFileKind>(9)), -1);

  // Stored: sessions entry first, {kind, int32 first page} packed.
  const std::uint8_t* content = pages_.StoredPage(3).data() + 40 + 12;
  // The raw bytes are compared because a changed order or padding would go unnoticed if the same
  // code both saved and loaded them. The first five read as kind 2 and page 4, low byte first.
  EXPECT_EQ(std::vector<std::uint8_t>(content, content + 10),
            (std::vector<std::uint8_t>{2, 4, 0, 0, 0, 1, 5, 0, 0, 0}));
}

TEST_F(SystemFilesTest, ADirectoryOffPageThreeOrWithOneEntryIsRefused) {
  TQBXSystemDirectory directory(pages_);
  directory.CreateFile();
  directory.AddEntry(TQBXSystemFileKind::kTableList, 5);
  directory.Save();
  Commit();
  // Saving a directory with one entry raised nothing; the missing entry is refused when the
  // directory is loaded.
  EXPECT_EQ(testing_support::RaisedCode([&] { TQBXSystemDirectory(pages_).Load(); }), 10633);
  // The first directory already holds page 3, so a second one would land on a later page.
  EXPECT_EQ(testing_support::RaisedCode([&] { TQBXSystemDirectory(pages_).CreateFile(); }), 30392);
  pages_.RollbackSessionPages(kSystemSession);
}

TEST_F(SystemFilesTest, TheTableListFindsNamesInAnyCaseAndKeepsThemApart) {
  TQBXTableListFile list(pages_);
  const std::int32_t first = list.CreateFile();
  EXPECT_EQ(list.GetNewTableID(), 1);
  EXPECT_EQ(list.AddTable(Record("Players", 1)), 1);
  EXPECT_EQ(list.AddTable(Record("Bans", 2)), 2);
  EXPECT_EQ(list.AddTable(Record("Maps", 3)), 3);
  // Both the case and the ID differ from the stored record, so the name alone causes the refusal.
  EXPECT_EQ(testing_support::RaisedCode([&] { list.AddTable(Record("PLAYERS", 9)); }), 30394);
  Commit();

  TQBXTableListFile other(pages_);  // as another process sees it
  other.OpenFile(first);
  TQBXTableListRecord found;
  ASSERT_TRUE(other.FindTable("bans", found));
  EXPECT_EQ(found.TableID, 2);
  EXPECT_EQ(found.LocksFirstPage, 102);
  EXPECT_TRUE(other.TableExists("MAPS"));
  // A name must match whole: the start of "Maps" is not enough.
  EXPECT_FALSE(other.TableExists("Map"));

  // After a deletion the next ID still differs from every remaining one.
  other.DeleteTable("BANS");
  // IDs 1 and 3 remain, so the answer is 4. Counting the tables and adding one would give 3, which
  // Maps still holds.
  EXPECT_EQ(other.GetNewTableID(), 4);
  EXPECT_EQ(testing_support::RaisedCode([&] { other.DeleteTable("Bans"); }), 40003);
  std::vector<std::string> names;
  other.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Players", "Maps"}));
}

TEST_F(SystemFilesTest, ARenameIsCutToTheFieldAndRefusesATakenName) {
  TQBXTableListFile list(pages_);
  list.CreateFile();
  list.AddTable(Record("Players", 1));
  list.AddTable(Record("Maps", 2));

  // Renaming to a taken name raises 11490, not the 30394 that AddTable raises for the same clash.
  EXPECT_EQ(testing_support::RaisedCode([&] { list.RenameTable("Players", "maps"); }), 11490);
  EXPECT_EQ(testing_support::RaisedCode([&] { list.RenameTable("Nobody", "Somebody"); }), 40003);
  list.RenameTable("Players", "players");  // its own name in another case
  EXPECT_TRUE(list.TableExists("PLAYERS"));

  // 300 characters keep their first 255 bytes; a two-byte character that
  // would cross the end is left out whole.
  list.RenameTable("Maps", std::string(300, 'm'));
  std::vector<std::string> names;
  list.GetTableNames(names);
  // The renamed table is still at index 1, so a rename keeps the record's place in the list.
  EXPECT_EQ(names[1], std::string(255, 'm'));
  // The new name has 254 + 2 = 256 bytes. Cutting at 255 would keep half of the last character, so
  // the stored name ends after the 254 letters.
  list.RenameTable(std::string(255, 'm'), std::string(254, 'q') + "\xC3\xA9");
  EXPECT_TRUE(list.TableExists(std::string(254, 'q')));
  // Two long names equal in their first 255 bytes clash once cut.
  list.RenameTable("players", std::string(255, 'x') + "1");
  // The stored name is already cut to 255 letters, so the wanted 256 bytes differ from it until
  // they are cut too. The check for a taken name has to use the cut form.
  EXPECT_EQ(testing_support::RaisedCode([&] { list.RenameTable(std::string(254, 'q'), std::string(255, 'x') + "2"); }),
            11490);
}

TEST_F(SystemFilesTest, ATableListOfAnOddSizeIsRefused) {
  TQBXInternalDBFile raw(pages_, nullptr, PageTypeIDTableList);
  raw.CreateFile(kSystemSession, kOwnerTableList);
  // The size is set first, so that the content has room for the 545 bytes filled in next.
  raw.SetBufferSize(545);
  std::memset(raw.Content(), 0, 545);
  raw.WriteFile(kSystemSession);
  Commit();
  TQBXTableListFile list(pages_);
  list.OpenFile(raw.FirstPage());
  // Opening the file does not raise; the size is refused when the records are loaded.
  EXPECT_EQ(testing_support::RaisedCode([&] { list.Load(); }), 40002);
}

TEST_F(SystemFilesTest, MetadataGoesThroughAStreamWhole) {
  TQBXTableMetadataFile metadata(pages_);
  const std::int32_t first = metadata.CreateFile(kSystemSession, 7);
  TQBXMemoryStream empty;
  // An empty stream is refused before anything is stored, so the load that follows finds no
  // metadata and is refused as well.
  EXPECT_EQ(testing_support::RaisedCode([&] { metadata.SaveFromStream(kSystemSession, first, empty); }), 10668);
  EXPECT_EQ(testing_support::RaisedCode([&] { metadata.LoadToStream(kSystemSession, first, empty); }), 10667);

  std::string text(2000, 'd');
  // The running alphabet makes a misplaced piece of text visible, unless it moved by a multiple of
  // 26 bytes.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  TQBXMemoryStream saved;
  saved.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
  metadata.SaveFromStream(kSystemSession, first, saved);
  // The stream is not rewound by the test before saving, and it comes back at position 0.
  EXPECT_EQ(saved.GetPosition(), 0);
  Commit();

  TQBXMemoryStream loaded;
  // Loading must replace what the stream held: appending to these 24 bytes would give a size of
  // 2024 instead of 2000.
  loaded.WriteBuffer("stale bytes that must go", 24);
  TQBXTableMetadataFile(pages_).LoadToStream(kSystemSession, first, loaded);
  EXPECT_EQ(loaded.GetPosition(), 0);
  ASSERT_EQ(loaded.GetSize(), 2000);
  std::string back(2000, '\0');
  loaded.ReadBuffer(back.data(), 2000);
  EXPECT_EQ(back, text);
}

TEST_F(SystemFilesTest, ThePageMapListStaysInPageOrderAndRoundTrips) {
  TQBXTablePFSMapFile map(pages_, nullptr);
  const std::int32_t first = map.CreateFile(7);
  map.OpenFile(first, false);
  // Added out of order on purpose: the entries must come out as 10, 25, 40.
  for (std::int32_t page : {40, 10, 25}) map.AddMapPage(page);
  EXPECT_EQ(testing_support::RaisedCode([&] { map.AddMapPage(25); }), 10480);
  // Indexes follow page order, not the order of adding, so these counts go to pages 10 and 40.
  // Page 25 adds nothing to the total of 3 + 4 = 7.
  map.Entries()[0].RowCount = 3;
  map.Entries()[2].RowCount = 4;
  map.SetCoveredPageCount(41);
  auto state = map.GetState();
  map.Save(kSystemSession);
  Commit();

  TQBXTablePFSMapFile loaded(pages_, nullptr);
  loaded.OpenFile(first, false);
  loaded.Load(kSystemSession);
  ASSERT_EQ(loaded.Entries().size(), 3u);
  EXPECT_EQ(loaded.Entries()[0].PageNo, 10);
  EXPECT_EQ(loaded.Entries()[1].PageNo, 25);
  EXPECT_EQ(loaded.Entries()[2].PageNo, 40);
  EXPECT_EQ(loaded.CoveredPageCount(), 41);
  EXPECT_EQ(loaded.GetTotalRowCount(), 7);

  loaded.Clear(kSystemSession);
  EXPECT_EQ(loaded.GetTotalRowCount(), 0);
  // The state was taken from the other map object before it was saved, and it brings back the
  // three entries that Clear removed. The test keeps ownership and passes only a plain pointer.
  loaded.SetState(state.get());
  EXPECT_EQ(loaded.Entries().size(), 3u);
  EXPECT_EQ(testing_support::RaisedCode([&] { loaded.SetState(nullptr); }), 10840);
  Commit();
}

}  // namespace
}  // namespace qbx::testing
