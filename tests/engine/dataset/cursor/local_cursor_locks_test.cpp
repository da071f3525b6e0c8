// Table locks of the local cursor inside and outside a transaction (against
// the table object's answers, and between two sessions on every storage
// engine), and failures of the database or session that the cursor passes
// on unchanged.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::MakeFieldDefs;
using testing_support::Raised;
using testing_support::RaisedCode;
using testing_support::ScriptedTable;
using testing_support::TestDatabase;
using testing_support::TestSession;

// A table whose lock hooks refuse (or grant) and count their calls.
class LockingTable : public ScriptedTable {
 public:
  using ScriptedTable::ScriptedTable;
  // All six hooks share one answer and one counter. A test can therefore tell whether the table
  // was asked, but not through which hook; the mode shows only in the cursor's error message.
  bool LockShared() override { return Answer(); }
  bool UnlockShared() override { return Answer(); }
  bool LockIntentReadWrite() override { return Answer(); }
  bool UnlockIntentReadWrite() override { return Answer(); }
  bool LockReadWrite() override { return Answer(); }
  bool UnlockReadWrite() override { return Answer(); }

  // Refusal is the starting state, so a test has to switch this on before a lock can be granted.
  bool grant = false;
  int calls = 0;

 private:
  // Refused calls count too, so a count of zero proves that the cursor never reached the table.
  bool Answer() {
    ++calls;
    return grant;
  }
};

// A session on a database of the test's own, in a transaction when told.
class SwitchSession : public TestSession {
 public:
  // Only a reference to the database is kept, so the database must outlive the session.
  explicit SwitchSession(TQBXDatabaseData& database) : TestSession(1), database_(database) {}
  // The flag is read on each call, so a test can enter or leave the transaction while a cursor is
  // already attached.
  bool InTransaction() override { return in_transaction; }
  TQBXDatabaseData* GetDatabaseData() override { return &database_; }
  bool TableExists(const std::string& name) override {
    // Throwing instead of answering false keeps "could not look" apart from "no such table"; the
    // failure tests expect exactly this code to come through the cursor.
    if (table_exists_fails) throw EQBXException::Create(10612, "Error - cannot lock the table list");
    return database_.TableExists(name);
  }

  bool in_transaction = false;
  bool table_exists_fails = false;

 private:
  TQBXDatabaseData& database_;
};

// One scripted table "T" in a test database, with a cursor attached straight to the table object
// instead of opened through the session. The lock tests can so steer the table's answers and count
// its calls.
class LocalCursorLockTest : public ::testing::Test {
 protected:
  LocalCursorLockTest() {
    auto table = std::make_unique<LockingTable>(&database_);
    table->SetTableName("T");
    table->SetFieldDefs(*MakeFieldDefs({{"A", kAdvInteger}}));
    // The database takes ownership and returns a reference to the base type. The cast gets back
    // the LockingTable, whose grant and calls the tests need.
    table_ = static_cast<LockingTable*>(&database_.AddTableData(std::move(table)));
    cursor_.Session = &session_;
    cursor_.TableName = "T";
    cursor_.AttachTableData(*table_);
  }

  // The order of these members matters: the session refers to the database, and the cursor to the
  // session and the table. Destruction runs backwards, so the cursor goes first and the database,
  // with its table, last.
  TestDatabase database_;
  SwitchSession session_{database_};
  LockingTable* table_ = nullptr;  // owned by database_
  TQBXLocalCursor cursor_;
};

// One locking call of the cursor. The callable receives the error code the caller wants raised,
// and the expected message ends with that code.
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
    // Each case sets all three switches itself, because the table and the session are shared and
    // keep what the case before left in them.
    session_.in_transaction = false;
    table_->grant = false;
    table_->calls = 0;
    // The table says only no; the cursor turns that into an error with the code passed in. A count
    // of one shows that it asked once and did not retry.
    EXPECT_EQ(Raised([&] { c.lock(cursor_, 12345); }).message, c.message);
    EXPECT_EQ(table_->calls, 1);
    table_->grant = true;
    // A code of 0 means that nothing was raised.
    EXPECT_EQ(RaisedCode([&] { c.lock(cursor_, 12345); }), 0);

    session_.in_transaction = true;
    // The table would refuse, so the absence of an error can only mean that the cursor did not ask
    // it.
    table_->grant = false;
    table_->calls = 0;
    EXPECT_EQ(RaisedCode([&] { c.lock(cursor_, 12345); }), 0);
    EXPECT_EQ(table_->calls, 0);  // the transaction holds its own locks
  }
}

// The Try forms never raise here: outside a transaction they hand back the table's own answer,
// inside one they answer true without a call.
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
    // Refusing here makes the test sharp: a true answer can come only from the cursor, not from
    // the table.
    table_->grant = false;
    table_->calls = 0;
    EXPECT_TRUE(tries[i](cursor_)) << i;
    EXPECT_EQ(table_->calls, 0) << i;
  }
}

TEST_F(LocalCursorLockTest, AnAttachedCursorLeavesTheTableObjectAlone) {
  EXPECT_TRUE(cursor_.Attached());
  EXPECT_TRUE(cursor_.TableOpen);
  // Attaching does not enter the cursor in the table's list of cursors, and closing the cursor
  // leaves the table in its database.
  EXPECT_TRUE(table_->AttachedCursors().empty());
  cursor_.CloseTable();
  EXPECT_EQ(database_.FindTableByName("T"), table_);
}

TEST_F(LocalCursorLockTest, FileTableOperationsInsideATransactionAreRefused) {
  session_.in_transaction = true;
  // A fresh cursor, neither opened nor attached. Each operation refuses with a code of its own,
  // and the table is still there under its old name afterwards.
  TQBXLocalCursor file_cursor;
  file_cursor.Session = &session_;
  file_cursor.TableName = "T";
  EXPECT_EQ(Raised([&] { file_cursor.DeleteTable(false); }).message,
            "Cannot perform this operation inside a transaction - Native error: 10838");
  EXPECT_EQ(RaisedCode([&] { file_cursor.RenameTable("U"); }), 10839);
  EXPECT_EQ(RaisedCode([&] { file_cursor.RenameField("A", "B"); }), 11165);
  EXPECT_EQ(database_.FindTableByName("T"), table_);
}

// Two sessions' cursors on one table of each storage engine.
class LocalCursorSessionLockTest : public local_cursor_testing::LocalCursorEngineTest {
 protected:
  // The initializers depend on their order: Table creates "T" with records 1 and 2 before the
  // other cursor opens it, and the second session must exist before a cursor is made on it.
  LocalCursorSessionLockTest()
      : mine_(Table({1, 2})),
        other_session_(engine_->Connect()),
        others_(Cursor("T", other_session_.get())) {
    others_->Open();
  }

  // Members are destroyed in reverse, so the other session's cursor is gone before that session
  // is.
  std::unique_ptr<local_cursor_testing::TestLocalCursor> mine_;
  std::unique_ptr<engine_testing::EngineTestSession> other_session_;
  std::unique_ptr<local_cursor_testing::TestLocalCursor> others_;
};
INSTANTIATE_TEST_SUITE_P(Engines, LocalCursorSessionLockTest,
                         ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

// One table lock mode as the cursor takes and releases it.
struct CursorLockMode {
  const char* name;
  // The first two forms raise the code they are given when refused; the Try forms below report the
  // same refusal as false.
  std::function<void(TQBXLocalCursor&, std::int32_t)> lock;
  std::function<void(TQBXLocalCursor&, std::int32_t)> unlock;
  std::function<bool(TQBXLocalCursor&)> try_lock;
  std::function<bool(TQBXLocalCursor&)> try_unlock;
};

// The name is the mode as the cursor's messages spell it between quotes; the conflict test builds
// its expected text from it.
const CursorLockMode kShared = {
    "S", [](TQBXLocalCursor& c, std::int32_t code) { c.LockTableShared(code); },
    [](TQBXLocalCursor& c, std::int32_t code) { c.UnlockTableShared(code); },
    [](TQBXLocalCursor& c) { return c.TryLockTableShared(); },
    [](TQBXLocalCursor& c) { return c.TryUnlockTableShared(); }};
const CursorLockMode kIntentReadWrite = {
    "IRW", [](TQBXLocalCursor& c, std::int32_t code) { c.LockTableIRW(code); },
    [](TQBXLocalCursor& c, std::int32_t code) { c.UnlockTableIRW(code); },
    [](TQBXLocalCursor& c) { return c.TryLockTableIRW(); },
    [](TQBXLocalCursor& c) { return c.TryUnlockTableIRW(); }};
const CursorLockMode kReadWrite = {
    "RW", [](TQBXLocalCursor& c, std::int32_t code) { c.LockTableRW(code); },
    [](TQBXLocalCursor& c, std::int32_t code) { c.UnlockTableRW(code); },
    [](TQBXLocalCursor& c) { return c.TryLockTableRW(); },
    [](TQBXLocalCursor& c) { return c.TryUnlockTableRW(); }};

// Goes through every pair of modes in both orders. S goes together with S and IRW, IRW only with
// S, and RW with nothing.
TEST_P(LocalCursorSessionLockTest, AnotherSessionsConflictingLockRefusesTheCursorsWithItsCode) {
  struct Case {
    const CursorLockMode& held;       // by the other session
    const CursorLockMode& requested;  // by this cursor
    bool conflicts;                   // where sessions' locks are kept apart
  };
  const std::vector<Case> cases = {
      {kShared, kShared, false},
      {kShared, kIntentReadWrite, false},
      {kShared, kReadWrite, true},
      {kIntentReadWrite, kShared, false},
      {kIntentReadWrite, kIntentReadWrite, true},
      {kIntentReadWrite, kReadWrite, true},
      {kReadWrite, kShared, true},
      {kReadWrite, kIntentReadWrite, true},
      {kReadWrite, kReadWrite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requested.name) + " while the other session holds " + c.held.name);
    c.held.lock(*others_, 1);
    // On an engine that does not keep the locks of sessions apart, even a conflicting pair is
    // granted, so no refusal is expected there.
    const bool refused = c.conflicts && LocksBetweenSessions();
    const std::string message = "Error - cannot lock table in '" + std::string(c.requested.name) +
                                "' mode, table name = 'T' - Native error: 12345";
    // When nothing is raised the message is empty, so one comparison covers both the granted and
    // the refused case.
    EXPECT_EQ(Raised([&] { c.requested.lock(*mine_, 12345); }).message, refused ? message : "");
    // Only a granted lock is released. Otherwise this cursor would either unlock what it does not
    // hold or carry a lock into the next step.
    if (!refused) c.requested.unlock(*mine_, 2);
    EXPECT_EQ(c.requested.try_lock(*mine_), !refused);
    if (!refused) { EXPECT_TRUE(c.requested.try_unlock(*mine_)); }
    // Each call in the round passes a different code, 1 to 5 besides 12345, so an unexpected error
    // tells which step raised it.
    c.held.unlock(*others_, 3);
    // Once the other session let go, the lock is granted.
    c.requested.lock(*mine_, 4);
    // All cases share the two cursors and the table, so every round has to end with no lock held.
    c.requested.unlock(*mine_, 5);
  }
}

TEST_P(LocalCursorSessionLockTest, InsideATransactionTheCursorsLocksDoNothingAndTheTransactionsHold) {
  session_->StartTransaction();
  // The transaction holds the table shared: another session cannot write.
  const std::int32_t other_rw = RaisedCode([&] { others_->LockTableRW(77); });
  // The caller's code 77 comes back where sessions' locks are kept apart. Elsewhere the lock is
  // granted and has to be given back at once.
  EXPECT_EQ(other_rw, LocksBetweenSessions() ? 77 : 0);
  if (other_rw == 0) others_->UnlockTableRW(78);
  // IRW is compatible with the shared lock of the transaction, so this is granted on every engine
  // and gives the loop below a real conflict to ignore.
  others_->LockTableIRW(79);
  for (const CursorLockMode* mode : {&kShared, &kIntentReadWrite, &kReadWrite}) {
    SCOPED_TRACE(mode->name);
    // Even RW against the other session's IRW: the cursor takes nothing.
    EXPECT_EQ(RaisedCode([&] { mode->lock(*mine_, 12345); }), 0);
    EXPECT_EQ(RaisedCode([&] { mode->unlock(*mine_, 12346); }), 0);
    EXPECT_TRUE(mode->try_lock(*mine_));
    EXPECT_TRUE(mode->try_unlock(*mine_));
  }
  others_->UnlockTableIRW(80);
  session_->Commit(false);
  // The commit ended the transaction's shared hold, so the RW lock that could be refused before is
  // now granted; an error here would end the test.
  others_->LockTableRW(81);
  others_->UnlockTableRW(82);
}

// A database that cannot reach its tables (a busy or unreadable file).
class UnreachableDatabase : public TestDatabase {
 public:
  TQBXTableData* GetTableData(TQBXCursor&) override {
    throw EQBXException::Create(10613, "Error - cannot read the table list");
  }
};

// Each step makes a different lookup fail and expects the code of that failure, not a general one
// the cursor might put in its place.
TEST(LocalCursorFailureTest, TheRealCauseOfAFailurePassesOn) {
  UnreachableDatabase database;
  SwitchSession session(database);
  TQBXLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = "T";
  // Not "table not found": the table list could not be read.
  EXPECT_EQ(RaisedCode([&] { cursor.OpenTable(nullptr, nullptr, nullptr); }), 10613);
  // The definitions are empty on purpose: the error reported is the failed lookup, not a complaint
  // about them.
  TQBXFieldDefs fields;
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  EXPECT_EQ(RaisedCode([&] { cursor.CreateTable(fields, indexes, constraints); }), 10613);

  // From here the name check in the session fails as well. The stream is empty, yet it is the
  // failed check that is reported.
  session.table_exists_fails = true;
  TQBXMemoryStream stream;
  EXPECT_EQ(RaisedCode([&] { cursor.LoadTableFromStream(stream); }), 10612);
  // The failed load must not leave this flag set on the cursor.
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
  // An in-memory table is answered with true at once, although the cursor is not exclusive and no
  // table "T" exists yet.
  cursor.InMemory = true;
  EXPECT_TRUE(cursor.RepairTable(log, nullptr));  // memory tables need no repair
  cursor.InMemory = false;
  // The database still has no table "T", but what is reported is the missing exclusive mode, so
  // that check comes before any lookup.
  EXPECT_EQ(Raised([&] { cursor.RepairTable(log, nullptr); }).message,
            "Error - table 'T' is not opened in exclusive mode - Native error: 11165");
  cursor.Exclusive = true;
  // With the table in place and the cursor exclusive, the switched-on failure of the name check is
  // the only thing left that can stop the repair.
  auto table = std::make_unique<ScriptedTable>(&database);
  table->SetTableName("T");
  table->SetFieldDefs(*MakeFieldDefs({{"A", kAdvInteger}}));
  database.AddTableData(std::move(table));
  session.table_exists_fails = true;
  EXPECT_EQ(RaisedCode([&] { cursor.RepairTable(log, nullptr); }), 10612);
  // The failure travels as an exception only; nothing is written to the log.
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace qbx
