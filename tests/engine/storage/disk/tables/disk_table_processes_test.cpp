// Two processes on one database file: each sees the other's committed rows
// at its next operation; a transaction's rows stay invisible to the other
// process until the commit and are gone after a rollback; a read bracket
// keeps the other's writers off its table until it ends, and no longer; a
// record another process holds stops a bulk change that would touch it before
// anything changes, and only such a change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::GoToPerson;
using disk_testing::CreatePeople;
using disk_testing::DiskDatabaseFile;
using disk_testing::InsertPerson;
using disk_testing::OpenTable;
using disk_testing::PatientLocks;
using disk_testing::People;
using disk_testing::RenamePerson;
using testing_support::ExpectRaises;
using Rows = std::vector<std::string>;

TEST(DiskTableProcessesTest, EachProcessSeesTheOthersCommittedRowsOnly) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  {
    auto creator = Connect(file.Database());
    CreatePeople(*creator);
  }
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&file, &to_child, &to_parent]() -> int {
    // The child's own database object on the same file.
    TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
    auto session = Connect(database, PatientLocks);
    auto cursor = OpenTable(*session);
    if (!to_child.Wait()) return 10;
    if (People(*cursor) != Rows{"1=p1"}) return 11;
    InsertPerson(*cursor, 2, "c2");
    RenamePerson(*cursor, 1, "c1");
    to_parent.Notify();
    if (!to_child.Wait()) return 20;
    // The parent's transaction is open with row 3 in it.
    if (People(*cursor) != (Rows{"1=c1", "2=c2"})) return 21;
    to_parent.Notify();
    if (!to_child.Wait()) return 30;
    if (People(*cursor) != (Rows{"1=c1", "2=c2", "3=t3"})) return 31;
    to_parent.Notify();
    if (!to_child.Wait()) return 40;
    if (People(*cursor) != (Rows{"1=c1", "2=c2", "3=t3"})) return 41;
    if (cursor->GetRecordCount() != 3) return 42;
    return 0;
  });
  ASSERT_TRUE(child.Started());
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto cursor = OpenTable(*session);
  InsertPerson(*cursor, 1, "p1");
  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  EXPECT_EQ(People(*cursor), (Rows{"1=c1", "2=c2"}));
  session->StartTransaction();
  InsertPerson(*cursor, 3, "t3");
  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  session->Commit(false);
  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  session->StartTransaction();
  InsertPerson(*cursor, 4, "gone");
  session->Rollback();
  EXPECT_EQ(People(*cursor), (Rows{"1=c1", "2=c2", "3=t3"}));
  to_child.Notify();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(DiskTableProcessesTest, AReadBracketHoldsOffWritersOfItsTableOnlyAndOnlyWhileItLasts) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  {
    auto creator = Connect(file.Database());
    CreatePeople(*creator);
    CreatePeople(*creator, "others");
    auto people = OpenTable(*creator);
    InsertPerson(*people, 1, "p1");
    InsertPerson(*people, 2, "p2");
  }
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&file, &to_child, &to_parent]() -> int {
    TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
    auto session = Connect(database, PatientLocks);
    auto people = OpenTable(*session);
    auto others = OpenTable(*session, "others");
    if (!to_child.Wait()) return 10;
    // The parent's bracket is open: its table refuses this writer, the
    // other table does not.
    try {
      InsertPerson(*people, 3, "c3");
      return 11;
    } catch (const EQBXException&) {
    }
    InsertPerson(*others, 7, "o7");
    to_parent.Notify();
    if (!to_child.Wait()) return 20;
    InsertPerson(*people, 3, "c3");
    to_parent.Notify();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto people = OpenTable(*session);
  auto others = OpenTable(*session, "others");
  people->BeginRead();
  people->SetBOF();
  ASSERT_EQ(people->GetRecord(kGetNext), kGetRecordOk);
  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  // The rest of the scan is the state it began on; the other table's
  // commit is seen at once.
  ASSERT_EQ(people->GetRecord(kGetNext), kGetRecordOk);
  EXPECT_EQ(people->GetRecord(kGetNext), kGetRecordEOF);
  EXPECT_EQ(People(*others), Rows{"7=o7"});
  people->EndRead();
  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  // A bracket begun after the child's commit counts the child's row.
  people->BeginRead();
  EXPECT_EQ(people->GetRecordCount(), 3);
  people->EndRead();
  EXPECT_EQ(People(*people), (Rows{"1=p1", "2=p2", "3=c3"}));
  EXPECT_EQ(child.Wait(), 0);
}

TEST(DiskTableProcessesTest, ARecordLockedInAnotherProcessStopsOnlyTheBulkChangesThatTouchIt) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  {
    auto creator = Connect(file.Database());
    CreatePeople(*creator);
    auto people = OpenTable(*creator);
    for (int id = 1; id <= 5; ++id) InsertPerson(*people, id, "p" + std::to_string(id));
  }
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&file, &to_child, &to_parent]() -> int {
    TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
    auto session = Connect(database, PatientLocks);
    auto people = OpenTable(*session);
    if (!GoToPerson(*people, 3)) return 10;
    people->Table()->LockRecord(*people);  // an edit in progress
    to_parent.Notify();
    if (!to_child.Wait()) return 20;
    people->Table()->CancelEdit(*people, false);
    to_parent.Notify();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto people = OpenTable(*session);
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));

  TQBXVariant renamed;
  renamed.SetAsString("bulk");
  const Rows untouched{"1=p1", "2=p2", "3=p3", "4=p4", "5=p5"};
  struct Refused {
    const char* filter;  // empty: the whole table
    bool update;
  };
  for (const Refused& change : {Refused{"", false}, Refused{"", true}, Refused{"ID >= 3", true},
                                Refused{"ID = 3", false}}) {
    SCOPED_TRACE(std::string(change.update ? "update " : "delete ") + change.filter);
    if (*change.filter != '\0') people->SetFilter(change.filter, false, false);
    ExpectRaises(10562, [&] {
      if (change.update) {
        people->UpdateRecords({"NAME"}, 0, {&renamed});
      } else {
        people->DeleteRecords();
      }
    });
    people->ClearFilter();
    EXPECT_EQ(People(*people), untouched);
  }

  // Changes around the held record go through, and so does one over a
  // record this session holds itself.
  ASSERT_TRUE(GoToPerson(*people, 1));
  people->Table()->LockRecord(*people);
  people->SetFilter("ID < 3", false, false);
  people->UpdateRecords({"NAME"}, 0, {&renamed});
  people->SetFilter("ID > 3", false, false);
  people->DeleteRecords();
  people->ClearFilter();
  ASSERT_TRUE(GoToPerson(*people, 1));
  people->Table()->CancelEdit(*people, false);
  EXPECT_EQ(People(*people), (Rows{"1=bulk", "2=bulk", "3=p3"}));

  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  people->DeleteRecords();
  EXPECT_EQ(People(*people), Rows{});
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace qbx
