// Connecting and disconnecting local sessions, their errors, and the table
// questions that pass a database's failure on.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/memory/memory_database_data.h"
#include "tests/engine/dataset/session/local_session_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::session_testing {
namespace {

using testing_support::RaisedCode;

// Three sessions, so that one can leave before and one after the session that stays to the end.
TEST_F(LocalSessionTest, SessionsOfOneFileShareTheEntryUntilTheLastLeaves) {
  CreateFile("a.qbd");
  std::vector<std::unique_ptr<TQBXLocalSession>> sessions;
  for (int i = 0; i < 3; ++i) sessions.push_back(Connected("a.qbd"));
  // Compared by address only: equal pointers mean that the sessions work on the same database
  // object.
  TQBXDatabaseData* shared = sessions[0]->GetDatabaseData();
  EXPECT_EQ(sessions[1]->GetDatabaseData(), shared);
  EXPECT_EQ(sessions[2]->GetDatabaseData(), shared);
  EXPECT_NE(sessions[0]->SessionID, sessions[1]->SessionID);
  EXPECT_NE(sessions[1]->SessionID, sessions[2]->SessionID);
  EXPECT_EQ(sessions[0]->MaxSessionCount, 8);

  // The session that opened the file leaves first, which shows that the entry belongs to whichever
  // sessions remain and not to its first user.
  sessions[0]->SetConnected(false);
  sessions[2]->SetConnected(false);
  EXPECT_FALSE(sessions[0]->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 1u);
  EXPECT_TRUE(DatabaseDataList().Contains(shared));

  // The last session takes the entry away, so the pointer in shared must not be used from here on.
  sessions[1]->SetConnected(false);
  EXPECT_EQ(DiskEntryCount(), 0u);
  // The next connection opens the file afresh.
  sessions[1]->SetConnected(true);
  EXPECT_TRUE(sessions[1]->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 1u);
}

// Both directions are covered: a repeated connect must keep the same database object, and a
// repeated disconnect must not raise.
TEST_F(LocalSessionTest, SwitchingToTheCurrentStateDoesNothing) {
  CreateFile("a.qbd");
  auto session = Connected("a.qbd");
  TQBXDatabaseData* database = session->GetDatabaseData();
  session->SetConnected(true);
  EXPECT_EQ(session->GetDatabaseData(), database);
  session->SetConnected(false);
  session->SetConnected(false);
  EXPECT_FALSE(session->GetConnected());
}

// The file is never created, so the connect fails while opening it; neither a half-connected
// session nor a registry entry may remain.
TEST_F(LocalSessionTest, FailedConnectLeavesSessionOffAndRegistryAsItWas) {
  auto session = NewSession("missing.qbd");
  EXPECT_EQ(RaisedCode([&] { session->SetConnected(true); }), 11351);
  EXPECT_FALSE(session->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 0u);
}

// Each call has its own code for a session that is off. These differ from the codes for a
// connected session in the wrong transaction state: Commit raises 10815 here but 10816 when
// connected without a transaction.
TEST_F(LocalSessionTest, ErrorsOfSessionsNotConnected) {
  auto session = NewSession("a.qbd");
  EXPECT_EQ(RaisedCode([&] { session->FlushBuffers(); }), 11235);
  EXPECT_EQ(RaisedCode([&] { session->StartTransaction(); }), 10813);
  EXPECT_EQ(RaisedCode([&] { session->Commit(true); }), 10815);
  EXPECT_EQ(RaisedCode([&] { session->Rollback(); }), 10817);
  // Unlike the calls above, this one must pass quietly without a connection; an exception would
  // fail the test.
  session->ReleaseSessionLocks();
  EXPECT_FALSE(session->InTransaction());
}

TEST_F(LocalSessionTest, CreateDatabaseRefusesADatabaseOpenInTheProcess) {
  CreateFile("a.qbd");
  // Opened by a relative name while the creator uses the absolute path, so the refusal has to
  // recognise the file and not its spelling.
  auto open = Connected("./a.qbd");
  auto creator = NewSession(Path("a.qbd"));
  EXPECT_EQ(RaisedCode([&] { creator->CreateDatabase(); }), 20092);
  // The memory database has no file, yet creating it is refused with the same code as an open disk
  // database.
  auto memory = NewSession("", "MEMORY");
  EXPECT_EQ(RaisedCode([&] { memory->CreateDatabase(); }), 20092);
  EXPECT_FALSE(creator->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 1u);
  // The session that was already open must still answer after the refused attempt; the new file
  // holds no table, hence false.
  EXPECT_FALSE(open->TableExists("T"));
}

TEST_F(LocalSessionTest, CreateDatabaseLeavesSessionOffAndNoEntry) {
  auto creator = NewSession("new.qbd");
  EXPECT_FALSE(creator->DatabaseFileExists());
  creator->CreateDatabase();
  EXPECT_FALSE(creator->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 0u);
  EXPECT_TRUE(creator->DatabaseFileExists());
  EXPECT_TRUE(creator->IsDatabaseFile());
  // Checked again because the header queries above read the file of an unconnected session and
  // must not leave an entry behind.
  EXPECT_EQ(DiskEntryCount(), 0u);
}

TEST_F(LocalSessionTest, HeaderQueriesUseAnOpenEntryAndLeaveItAlone) {
  CreateFile("a.qbd");
  auto open = Connected("a.qbd");
  // Stays off throughout: its answers must come without connecting it, and the count of 1 below
  // shows that no second entry appeared for the absolute spelling.
  auto asker = NewSession(Path("a.qbd"));
  EXPECT_TRUE(asker->IsDatabaseFile());
  EXPECT_FALSE(asker->IsEncrypted());
  EXPECT_TRUE(asker->CheckPassword());
  EXPECT_GT(asker->GetPageCount(), 0);
  EXPECT_FALSE(asker->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 1u);
  EXPECT_EQ(open->GetPageCount(), asker->GetPageCount());
}

TEST_F(LocalSessionTest, TableQuestionsOnAFileNotOpenRaiseInsteadOfAnsweringNo) {
  CreateFile("a.qbd");
  auto session = NewSession("a.qbd");
  // The file is closed: "is there a table?" cannot be answered.
  EXPECT_EQ(RaisedCode([&] { session->TableExists("T"); }), 10459);
  std::vector<std::string> names;
  EXPECT_EQ(RaisedCode([&] { session->GetTableNames(names); }), 10459);
  EXPECT_FALSE(session->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 0u);
}

// Follows a disk session through its wrong states: ending a transaction that was not started, then
// starting one twice. The refused second start leaves the first transaction running, so the
// Rollback after it succeeds.
TEST_F(LocalSessionTest, TransactionErrors) {
  CreateFile("a.qbd");
  auto session = Connected("a.qbd");
  EXPECT_EQ(RaisedCode([&] { session->Commit(false); }), 10816);
  EXPECT_EQ(RaisedCode([&] { session->Rollback(); }), 10818);
  session->StartTransaction();
  EXPECT_TRUE(session->InTransaction());
  const testing_support::RaisedError twice =
      testing_support::Raised([&] { session->StartTransaction(); });
  EXPECT_EQ(twice.code, 10814);
  // The message must name the database by its file name, in quotes, and not by the session's "DB".
  EXPECT_NE(twice.message.find("'a.qbd'"), std::string::npos) << twice.message;
  session->Rollback();
  EXPECT_FALSE(session->InTransaction());

  // Memory and temporary databases refuse transactions even when connected, with a code of their
  // own, 10831, distinct from 10813 for a session that is off.
  auto memory = Connected("", "MEMORY");
  EXPECT_EQ(RaisedCode([&] { memory->StartTransaction(); }), 10831);
  auto temporary = Connected("", "TEMP");
  EXPECT_EQ(RaisedCode([&] { temporary->StartTransaction(); }), 10831);
}

// Counterpart of the refusal for the memory database: here "MEMORY" is only the file name and the
// database name is "DB", so the session is on disk and transactions work.
TEST_F(LocalSessionTest, AFileCalledMemoryTakesTransactions) {
  CreateFile("MEMORY");
  auto session = Connected("MEMORY");
  session->StartTransaction();
  session->Commit(true);
  EXPECT_FALSE(session->InTransaction());
}

// Disconnecting with a transaction open must not raise or keep the entry alive; the caller need
// not roll back first.
TEST_F(LocalSessionTest, SwitchingOffEndsTheTransaction) {
  CreateFile("a.qbd");
  auto session = Connected("a.qbd");
  session->StartTransaction();
  session->SetConnected(false);
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(DiskEntryCount(), 0u);
}

}  // namespace
}  // namespace qbx::session_testing
