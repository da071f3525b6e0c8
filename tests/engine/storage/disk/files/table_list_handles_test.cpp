// The table list on a database file, read again and again by one handle
// while another handle (as another process has) or another list of the
// same handle changes it: every question answers from the list as it stands.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/files/table_list_file.h"
#include "tests/engine/support/disk_files_test_support.h"

namespace qbx {
namespace {

// Checks that a table list never answers from an outdated copy. Two page managers open the same
// database file, each with its own list, and changes go in through one list while another is asked
// about them. Changes of another handle count once they are committed; those of the same handle
// count at once and vanish on rollback. The locks page is derived from the ID, so a found record
// can be checked in full.
TQBXTableListRecord Record(const std::string& name, std::int32_t id) {
  TQBXTableListRecord record;
  record.SetTableName(name);
  record.TableID = id;
  record.LocksFirstPage = 100 + id;
  return record;
}

class TableListHandlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = test::CreateDatabaseWithSystemFiles(path_, 8).table_list;
    mine_ = test::OpenDatabase(path_);
    theirs_ = test::OpenDatabase(path_);
    list_ = std::make_unique<TQBXTableListFile>(*mine_);
    their_list_ = std::make_unique<TQBXTableListFile>(*theirs_);
    list_->OpenFile(first_);
    their_list_->OpenFile(first_);
    // Added through the other handle and committed, so that list_ has to get its first table from
    // the file.
    their_list_->AddTable(Record("Players", 1));
    theirs_->CommitSessionPages(kSystemSession);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    list_->GetTableNames(names);
    return names;
  }

  // The folder is declared before the path because the path is built from it. The lists come after
  // the page managers they refer to, so they are destroyed first.
  test::ScratchFolder folder_;
  std::string path_ = folder_.File("list.qbd");
  std::int32_t first_ = -1;
  std::unique_ptr<TQBXDiskPageManager> mine_;
  std::unique_ptr<TQBXDiskPageManager> theirs_;
  std::unique_ptr<TQBXTableListFile> list_;
  std::unique_ptr<TQBXTableListFile> their_list_;
};

TEST_F(TableListHandlesTest, ChangesAnotherHandleCommitsAreSeenAtTheNextQuestion) {
  struct Case {
    const char* what;
    std::function<void(TQBXTableListFile&)> change;
    std::vector<std::string> names;
  };
  // The cases build on one another: each starts from the names the one before it left, so their
  // order matters.
  const Case cases[] = {
      {"add", [](TQBXTableListFile& list) { list.AddTable(Record("Maps", 2)); }, {"Players", "Maps"}},
      {"rename", [](TQBXTableListFile& list) { list.RenameTable("Maps", "Arenas"); },
       {"Players", "Arenas"}},
      {"delete", [](TQBXTableListFile& list) { list.DeleteTable("Players"); }, {"Arenas"}},
      {"delete and add again",
       [](TQBXTableListFile& list) {
         // The names end as they began and only the ID changes, from 2 to 7. The name check cannot
         // see that, so the lookup after the loop does.
         list.DeleteTable("Arenas");
         list.AddTable(Record("Arenas", 7));
       },
       {"Arenas"}},
  };
  for (const Case& c : cases) {
    TQBXTableListRecord before;
    // The result is ignored, as Players is gone in the last case; the reads only give the list a
    // chance to hold on to old content.
    list_->FindTable("Players", before);  // read, and read again, before the change
    Names();
    c.change(*their_list_);
    theirs_->CommitSessionPages(kSystemSession);
    EXPECT_EQ(Names(), c.names) << c.what;
  }
  TQBXTableListRecord found;
  ASSERT_TRUE(list_->FindTable("ARENAS", found));
  EXPECT_EQ(found.TableID, 7);
  EXPECT_EQ(found.LocksFirstPage, 107);
  // The only table left has ID 7, so the next is 8, although the list holds a single record.
  EXPECT_EQ(list_->GetNewTableID(), 8);
}

TEST_F(TableListHandlesTest, AChangeOfThisHandleCountsUntilItIsRolledBack) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"Players"}));
  TQBXTableListFile other(*mine_);  // another list of the same handle
  other.OpenFile(first_);
  other.AddTable(Record("Maps", 2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Players", "Maps"})) << "session -2 sees its change";
  // The change came from the other list, but list_ has already read it and must drop it too.
  mine_->RollbackSessionPages(kSystemSession);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Players"}));

  list_->AddTable(Record("Bans", 3));
  mine_->RollbackSessionPages(kSystemSession);
  EXPECT_FALSE(list_->TableExists("Bans")) << "its own change, rolled back";
  list_->DeleteTable("Players");
  mine_->CommitSessionPages(kSystemSession);
  EXPECT_TRUE(Names().empty());
  TQBXTableListRecord found;
  // The other handle added this table itself, yet must see that it was deleted here.
  EXPECT_FALSE(their_list_->FindTable("Players", found));
}

}  // namespace
}  // namespace qbx
