// Table locks of the local cursor inside and outside a transaction, and
// failures of the database or session that the cursor passes on unchanged.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::MakeFieldDefs;
using testing_support::Raised;
using testing_support::RaisedCode;
using testing_support::TestDatabase;
using testing_support::TestSession;
using testing_support::TestTable;

// A table whose lock hooks refuse (or grant) and count their calls.
class LockingTable : public TestTable {
 public:
  using TestTable::TestTable;
  bool LockShared() override { return Answer(); }
  bool UnlockShared() override { return Answer(); }
  bool LockIntentReadWrite() override { return Answer(); }
  bool UnlockIntentReadWrite() override { return Answer(); }
  bool LockReadWrite() override { return Answer(); }
  bool UnlockReadWrite() override { return Answer(); }

  bool grant = false;
  int calls = 0;

 private:
  bool Answer() {
    ++calls;
    return grant;
  }
};

// A session on a database of the test's own, in a transaction when told.
class SwitchSession : public TestSession {
 public:
  explicit SwitchSession(TQBXDatabaseData& database) : TestSession(1), database_(database) {}
  bool InTransaction() override { return in_transaction; }
  TQBXDatabaseData* GetDatabaseData() override { return &database_; }
  bool TableExists(const std::string& name) override {
    if (table_exists_fails) throw EQBXException::Create(10612, "Error - cannot lock the table list");
    return database_.TableExists(name);
  }

  bool in_transaction = false;
  bool table_exists_fails = false;

 private:
  TQBXDatabaseData& database_;
};

class LocalCursorLockTest : public ::testing::Test {
 protected:
  LocalCursorLockTest() {
    auto table = std::make_unique<LockingTable>(&database_);
    table->SetTableName("T");
    table->SetFieldDefs(*MakeFieldDefs({{"A", kAdvInteger}}));
    table_ = static_cast<LockingTable*>(&database_.AddTableData(std::move(table)));
    cursor_.Session = &session_;
    cursor_.TableName = "T";
    cursor_.AttachTableData(*table_);
  }

  TestDatabase database_;
  SwitchSession session_{database_};
  LockingTable* table_ = nullptr;  // owned by database_
  TQBXLocalCursor cursor_;
};

struct LockCase {
  const char* name;
  std::function<void(TQBXLocalCursor&, std::int32_t)> lock;
  const char* message;  // of a refusal with code 12345
};

TEST_F(LocalCursorLockTest, ARefusedLockRaisesTheCallersCodeOutsideATransactionOnly) {
  const std::vector<LockCase> cases = {
      {"S lock", [](TQBXLocalCursor& c, std::int32_t code) { c.LockTableShared(code); },
       "Error - cannot lock table in 'S' mode, table name = 'T' - Native error: 12345"},
      {"S unlock", [](TQBXLocalCursor& c, std::int32_t code) { c.UnlockTableShared(code); },
       "Error - cannot unlock table in 'S' mode, table name = 'T' - Native error: 12345"},
      {"IRW lock", [](TQBXLocalCursor& c, std::int32_t code) { c.LockTableIRW(code); },
       "Error - cannot lock table in 'IRW' mode, table name = 'T' - Native error: 12345"},
      {"IRW unlock", [](TQBXLocalCursor& c, std::int32_t code) { c.UnlockTableIRW(code); },
       "Error - cannot unlock table in 'IRW' mode, table name = 'T' - Native error: 12345"},
      {"RW lock", [](TQBXLocalCursor& c, std::int32_t code) { c.LockTableRW(code); },
       "Error - cannot lock table in 'RW' mode, table name = 'T' - Native error: 12345"},
      {"RW unlock", [](TQBXLocalCursor& c, std::int32_t code) { c.UnlockTableRW(code); },
       "Error - cannot unlock table in 'RW' mode, table name = 'T' - Native error: 12345"},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    session_.in_transaction = false;
    table_->grant = false;
    table_->calls = 0;
    EXPECT_EQ(Raised([&] { c.lock(cursor_, 12345); }).message, c.message);
    EXPECT_EQ(table_->calls, 1);
    table_->grant = true;
    EXPECT_EQ(RaisedCode([&] { c.lock(cursor_, 12345); }), 0);

    session_.in_transaction = true;
    table_->grant = false;
    table_->calls = 0;
    EXPECT_EQ(RaisedCode([&] { c.lock(cursor_, 12345); }), 0);
    EXPECT_EQ(table_->calls, 0);  // the transaction holds its own locks
  }
}

TEST_F(LocalCursorLockTest, TryLocksAnswerTrueInsideATransactionAndTheTablesAnswerOutside) {
  const std::vector<std::function<bool(TQBXLocalCursor&)>> tries = {
      [](TQBXLocalCursor& c) { return c.TryLockTableShared(); },
      [](TQBXLocalCursor& c) { return c.TryUnlockTableShared(); },
      [](TQBXLocalCursor& c) { return c.TryLockTableIRW(); },
      [](TQBXLocalCursor& c) { return c.TryUnlockTableIRW(); },
      [](TQBXLocalCursor& c) { return c.TryLockTableRW(); },
      [](TQBXLocalCursor& c) { return c.TryUnlockTableRW(); },
  };
  for (std::size_t i = 0; i < tries.size(); ++i) {
    session_.in_transaction = false;
    table_->grant = false;
    EXPECT_FALSE(tries[i](cursor_)) << i;
    table_->grant = true;
    EXPECT_TRUE(tries[i](cursor_)) << i;
    session_.in_transaction = true;
    table_->grant = false;
    table_->calls = 0;
    EXPECT_TRUE(tries[i](cursor_)) << i;
    EXPECT_EQ(table_->calls, 0) << i;
  }
}

TEST_F(LocalCursorLockTest, AnAttachedCursorLeavesTheTableObjectAlone) {
  EXPECT_TRUE(cursor_.Attached());
  EXPECT_TRUE(cursor_.TableOpen);
  EXPECT_TRUE(table_->AttachedCursors().empty());
  cursor_.CloseTable();
  EXPECT_EQ(database_.FindTableByName("T"), table_);
}

TEST_F(LocalCursorLockTest, FileTableOperationsInsideATransactionAreRefused) {
  session_.in_transaction = true;
  TQBXLocalCursor file_cursor;
  file_cursor.Session = &session_;
  file_cursor.TableName = "T";
  EXPECT_EQ(Raised([&] { file_cursor.DeleteTable(false); }).message,
            "Cannot perform this operation inside a transaction - Native error: 10838");
  EXPECT_EQ(RaisedCode([&] { file_cursor.RenameTable("U"); }), 10839);
  EXPECT_EQ(RaisedCode([&] { file_cursor.RenameField("A", "B"); }), 11165);
  EXPECT_EQ(database_.FindTableByName("T"), table_);
}

// A database that cannot reach its tables (a busy or unreadable file).
class UnreachableDatabase : public TestDatabase {
 public:
  TQBXTableData* GetTableData(TQBXCursor&) override {
    throw EQBXException::Create(10613, "Error - cannot read the table list");
  }
};

TEST(LocalCursorFailureTest, TheRealCauseOfAFailurePassesOn) {
  UnreachableDatabase database;
  SwitchSession session(database);
  TQBXLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = "T";
  // Not "table not found": the table list could not be read.
  EXPECT_EQ(RaisedCode([&] { cursor.OpenTable(nullptr, nullptr, nullptr); }), 10613);
  TQBXFieldDefs fields;
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  EXPECT_EQ(RaisedCode([&] { cursor.CreateTable(fields, indexes, constraints); }), 10613);

  session.table_exists_fails = true;
  TQBXMemoryStream stream;
  EXPECT_EQ(RaisedCode([&] { cursor.LoadTableFromStream(stream); }), 10612);
  EXPECT_FALSE(cursor.KeepTemporaryTable);

  // A session without a database object.
  TestSession lone(2);
  TQBXLocalCursor orphan;
  orphan.Session = &lone;
  orphan.TableName = "T";
  EXPECT_EQ(RaisedCode([&] { orphan.OpenTable(nullptr, nullptr, nullptr); }), 10523);
}

TEST(LocalCursorFailureTest, RepairPassesOnAFailedTableNameCheck) {
  TestDatabase database;
  SwitchSession session(database);
  TQBXLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = "T";
  std::string log;
  cursor.InMemory = true;
  EXPECT_TRUE(cursor.RepairTable(log, nullptr));  // memory tables need no repair
  cursor.InMemory = false;
  EXPECT_EQ(Raised([&] { cursor.RepairTable(log, nullptr); }).message,
            "Error - table 'T' is not opened in exclusive mode - Native error: 11165");
  cursor.Exclusive = true;
  auto table = std::make_unique<TestTable>(&database);
  table->SetTableName("T");
  table->SetFieldDefs(*MakeFieldDefs({{"A", kAdvInteger}}));
  database.AddTableData(std::move(table));
  session.table_exists_fails = true;
  EXPECT_EQ(RaisedCode([&] { cursor.RepairTable(log, nullptr); }), 10612);
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace qbx
