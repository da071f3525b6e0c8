// Database components: their defaults, connecting, creating files, names,
// shared session objects and the events around connecting.
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/components/components_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::components_testing {
namespace {

using testing_support::Raised;
using testing_support::RaisedCode;

TEST_F(ComponentsTest, ANewDatabaseHasItsDefaults) {
  TQBXDatabase database;
  // The whole name has to match, so a generated name is the prefix followed by digits and nothing
  // else.
  EXPECT_TRUE(std::regex_match(database.DatabaseName(), std::regex("QuillbaseDB_[0-9]+")))
      << database.DatabaseName();
  EXPECT_TRUE(database.LocalDatabase());
  EXPECT_TRUE(database.KeepConnection());
  EXPECT_FALSE(database.Exclusive());
  EXPECT_FALSE(database.ReadOnly());
  EXPECT_FALSE(database.HandleShared());
  EXPECT_FALSE(database.Connected());
  EXPECT_FALSE(database.Temporary());
  EXPECT_EQ(database.SessionName(), "Default");
  // A component without an owner joins the default session and can be found there by its generated
  // name at once.
  EXPECT_EQ(&database.Session(), &DefaultSession());
  EXPECT_EQ(DefaultSession().FindDatabase(database.DatabaseName()), &database);
  EXPECT_DOUBLE_EQ(database.FormatVersion(), 4.2);
  EXPECT_EQ(database.LockParams().RetryCount(), 10);
  EXPECT_EQ(database.Options().PageSize(), 4096);

  // The first component is still alive, so two generated names must differ within one session.
  TQBXDatabase other;
  EXPECT_NE(other.DatabaseName(), database.DatabaseName());
}

TEST_F(ComponentsTest, ADatabaseOwnedByASessionBelongsToIt) {
  TQBXSession session;
  session.SetSessionName("Mine");
  // The owner decides the session: a component owned by a session joins that one and is not listed
  // in the default session as well.
  auto* database = session.MakeOwned<TQBXDatabase>(&session);
  EXPECT_EQ(&database->Session(), &session);
  EXPECT_EQ(database->SessionName(), "Mine");
  EXPECT_EQ(DefaultSession().FindDatabase(database->DatabaseName()), nullptr);
}

TEST_F(ComponentsTest, OpeningTakesTheFilesOwnOptionsAndVersion) {
  auto creator = NewDatabase("Creator", "big.qbd");
  creator->Options().SetPageSize(8192);
  creator->CreateDatabase();
  EXPECT_FALSE(creator->Connected()) << "creating leaves the component closed";

  auto database = NewDatabase("Big", "big.qbd");
  // The page size set on a component counts when a file is created. On opening, the file's own
  // value replaces it: 1024 is asked for here, but the file was made with 8192, so 8192 is what
  // the component reports.
  database->Options().SetPageSize(1024);
  database->Open();
  EXPECT_EQ(database->Options().PageSize(), 8192);
  EXPECT_EQ(database->Options().MaxSessionCount(), 8);
  EXPECT_GT(database->FormatVersion(), 0.0);
  EXPECT_EQ(database->Handle()->GetDatabaseData()->DatabaseName(), "big.qbd");
  database->Close();
  // The version read from the file lasts only as long as the connection; a closed component
  // reports 4.2 again.
  EXPECT_DOUBLE_EQ(database->FormatVersion(), 4.2);
}

TEST_F(ComponentsTest, CreatingRefusesAnOpenComponentAndAFileInUse) {
  CreateFile("a.qbd");
  auto database = NewDatabase("Players", "a.qbd");
  database->Open();
  // The component's own state is checked first and gives a host error. The refused call must not
  // disturb the connection that is already there.
  EXPECT_EQ(HostError([&] { database->CreateDatabase(); }),
            "Cannot perform this operation on an open database");
  EXPECT_TRUE(database->Connected());

  // This component is closed, so the refusal comes from the engine: the first component still has
  // the file open, and creating would replace it. The memory database, registered since start-up,
  // gets the same code.
  auto second = NewDatabase("Second", "a.qbd");
  EXPECT_EQ(RaisedCode([&] { second->CreateDatabase(); }), 20092);
  EXPECT_FALSE(second->Connected());
  auto memory = NewDatabase("MEMORY", "");
  EXPECT_EQ(RaisedCode([&] { memory->CreateDatabase(); }), 20092);
}

TEST_F(ComponentsTest, AFailedOpenPassesTheCauseOnAndLeavesTheComponentClosed) {
  auto database = NewDatabase("Missing", "nowhere.qbd");
  std::vector<std::string> log;
  // AfterConnect may fire only once a connection exists, so a failed open must leave the log
  // empty.
  database->AfterConnect = [&](TQBXDatabase&) { log.push_back("AfterConnect"); };
  const auto raised = Raised([&] { database->Open(); });
  EXPECT_NE(raised.code, 0) << "the file layer's own error";
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->Handle(), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(ComponentsTest, ChecksRefuseWhatTheStateForbids) {
  struct Case {
    std::string what;
    std::function<void(TQBXDatabase&)> action;
    std::string error;
  };
  // Transaction calls need an open database, and both Open and CreateDatabase need a name. The
  // file a.qbd is never created in this test, so the missing name has to be noticed before the
  // missing file.
  const std::vector<Case> closed_cases = {
      {"InTransaction", [](TQBXDatabase& d) { d.InTransaction(); }, "Database is not opened"},
      {"StartTransaction", [](TQBXDatabase& d) { d.StartTransaction(); },
       "Database is not opened"},
      {"Commit", [](TQBXDatabase& d) { d.Commit(true); }, "Database is not opened"},
      {"Rollback", [](TQBXDatabase& d) { d.Rollback(); }, "Database is not opened"},
      {"unnamed Open", [](TQBXDatabase& d) { d.SetDatabaseName(""); d.Open(); },
       "Database name missing"},
      {"unnamed CreateDatabase", [](TQBXDatabase& d) { d.SetDatabaseName(""); d.CreateDatabase(); },
       "Database name missing"},
  };
  for (const Case& c : closed_cases) {
    auto database = NewDatabase("Closed", "a.qbd");
    EXPECT_EQ(HostError([&] { c.action(*database); }), c.error) << c.what;
  }
  TQBXDatabase named;
  // A component with a Name puts it in front of the message; the unnamed ones above give the bare
  // text.
  named.SetName("PlayerDB");
  EXPECT_EQ(HostError([&] { named.Commit(false); }), "PlayerDB: Database is not opened");
}

TEST_F(ComponentsTest, AChangedFileNameDisconnectsTheSameNameChangesNothing) {
  CreateFile("a.qbd");
  auto database = NewDatabase("Players", "a.qbd");
  StandInDataSet dataset("Players");
  dataset.Open();
  // Setting the name it already has must not cost the connection, or the attached dataset would be
  // closed for nothing.
  database->SetDatabaseFileName("a.qbd");
  EXPECT_TRUE(database->Connected());
  EXPECT_TRUE(dataset.Active());
  // A new name ends the connection to the old file and closes the attached dataset with it. The
  // new file does not exist, so setting the name cannot depend on opening it.
  database->SetDatabaseFileName("b.qbd");
  EXPECT_FALSE(database->Connected());
  EXPECT_FALSE(dataset.Active());
  EXPECT_EQ(database->DatabaseFileName(), "b.qbd");
}

TEST_F(ComponentsTest, ANameInUseIsRefusedAnUnusedTemporaryOneGivesWay) {
  CreateFile("a.qbd");
  auto open = NewDatabase("Players", "a.qbd");
  open->Open();
  auto other = NewDatabase("Other", "a.qbd");
  // Names are compared without regard to case, so PLAYERS collides with the open Players. The
  // refused component keeps its old name.
  EXPECT_EQ(HostError([&] { other->SetDatabaseName("PLAYERS"); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(other->DatabaseName(), "Other");
  // An open component cannot be renamed either, even to a name nobody uses.
  EXPECT_EQ(HostError([&] { open->SetDatabaseName("Renamed"); }),
            "Cannot perform this operation on an open database");

  StandInDataSet dataset("MEMORY");
  dataset.Open();
  dataset.Close();
  ASSERT_NE(DefaultSession().FindDatabase("MEMORY"), nullptr) << "kept: KeepConnections";
  // With no users left, the temporary component gives up its name, although its own connection was
  // being kept. The lookup then finds the renamed component in its place.
  other->SetDatabaseName("memory");
  EXPECT_EQ(DefaultSession().FindDatabase("MEMORY"), other.get());
}

TEST_F(ComponentsTest, SharedHandlesAreBorrowedAndGoWithTheirOwner) {
  CreateFile("a.qbd");
  host::TComponent form_a;
  host::TComponent form_b;
  // Both components carry the same name and file and are marked as shared, but each belongs to a
  // form of its own.
  auto make = [](host::TComponent& form) {
    auto* database = form.MakeOwned<TQBXDatabase>(&form);
    database->SetHandleShared(true);
    database->SetDatabaseName("Players");
    database->SetDatabaseFileName("a.qbd");
    return database;
  };
  TQBXDatabase* owner = make(form_a);
  TQBXDatabase* borrower = make(form_b);
  // The order of opening decides the roles: the first to open makes the session object, and the
  // second takes the same pointer instead of connecting again.
  owner->Open();
  borrower->Open();
  EXPECT_EQ(borrower->Handle(), owner->Handle());
  borrower->Close();
  EXPECT_TRUE(owner->Handle()->GetConnected()) << "the borrower only drops it";
  borrower->Open();
  // Closing is not symmetrical. The borrower above could close without touching the connection,
  // but when the owner closes, the borrower has to be closed too, or its handle would point to a
  // session object that is gone.
  owner->Close();
  EXPECT_FALSE(borrower->Connected()) << "a borrowed session object never outlives its owner";
}

TEST_F(ComponentsTest, ANetworkDatabaseIsRefusedWithAClearError) {
  auto database = NewDatabase("Remote", "");
  database->SetLocalDatabase(false);
  // Opening and creating must both be refused, with the same code and the same text.
  const std::vector<std::function<void()>> actions = {[&] { database->Open(); },
                                                      [&] { database->CreateDatabase(); }};
  for (const auto& action : actions) {
    const auto raised = Raised(action);
    EXPECT_EQ(raised.code, 20003);
    EXPECT_EQ(raised.message,
              "Cannot open database 'Remote': only local databases are supported - Native "
              "error: 20003");
  }
  EXPECT_FALSE(database->Connected());
  StandInDataSet dataset("Remote");
  // Opening through the session passes on the same 20003. It does not become the 11245 a dataset
  // raises when the session finds nothing to open.
  EXPECT_EQ(RaisedCode([&] { dataset.Open(); }), 20003);
}

TEST_F(ComponentsTest, ConnectEventsSurroundOpenAndClose) {
  CreateFile("a.qbd");
  std::vector<std::string> log;
  auto database = NewDatabase("Players", "a.qbd");
  auto note = [&](const std::string& name) {
    // The name is captured by value because the parameter is gone by the time the event fires; the
    // log outlives the handlers' use and is captured by reference.
    return [&log, name](TQBXDatabase& sender) {
      log.push_back(name + (sender.Connected() ? " connected" : " closed"));
    };
  };
  database->BeforeConnect = note("BeforeConnect");
  database->AfterConnect = note("AfterConnect");
  database->BeforeDisconnect = note("BeforeDisconnect");
  database->AfterDisconnect = note("AfterDisconnect");
  // Setting Connected is the same as opening or closing, so the Open and Close that follow each
  // find nothing to do. Four log entries instead of eight show that they fire no events. The
  // Before events still see the old state, the After events the new one.
  database->SetConnected(true);
  database->Open();
  database->SetConnected(false);
  database->Close();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeConnect closed", "AfterConnect connected",
                                           "BeforeDisconnect connected",
                                           "AfterDisconnect closed"}));
}

TEST_F(ComponentsTest, AReadOnlyOpenStaysReadOnly) {
  CreateFile("a.qbd");
  auto database = NewDatabase("Players", "a.qbd");
  // The flag is set before opening so that the session object made by Open receives it.
  database->SetReadOnly(true);
  database->Open();
  EXPECT_TRUE(database->ReadOnly());
  EXPECT_TRUE(database->Handle()->ReadOnly);
}

}  // namespace
}  // namespace qbx::components_testing
