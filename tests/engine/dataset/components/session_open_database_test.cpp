// A session finding, making, opening and releasing database components for
// the datasets that name them, and counting their users.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/components/components_test_support.h"
#include "tests/engine/dataset/session/holding_child.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::components_testing {
namespace {

using testing_support::RaisedCode;

TEST_F(ComponentsTest, MemoryGetsATemporaryComponentThatKeepConnectionsKeepsOpen) {
  struct Case {
    bool keep_connections;
    bool stays_after_last_close;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    // The session is declared before the datasets, so they are destroyed first and can still close
    // through it. It goes at the end of each round, which frees the name Mine for the next.
    TQBXSession session;
    session.SetSessionName("Mine");
    session.SetKeepConnections(c.keep_connections);
    StandInDataSet first("MEMORY");
    StandInDataSet second("MEMORY");
    first.SetDataSetSessionName("Mine");
    second.SetDataSetSessionName("Mine");
    first.Open();
    second.Open();
    TQBXDatabase* memory = first.Database();
    // The second dataset finds the component made for the first, so there is one component with
    // two users.
    ASSERT_EQ(memory, second.Database());
    EXPECT_TRUE(memory->Temporary());
    EXPECT_TRUE(memory->Connected());
    EXPECT_EQ(memory->Owner(), &session);
    // A component the session makes takes over the session's KeepConnections setting, and that
    // decides what happens when its last user closes.
    EXPECT_EQ(memory->KeepConnection(), c.keep_connections);
    EXPECT_EQ(memory->RefCount(), 2);
    EXPECT_EQ(memory->Handle()->GetDatabaseData()->DatabaseName(), "MEMORY");

    first.Close();
    EXPECT_EQ(session.FindDatabase("memory"), memory) << "still used by the second";
    EXPECT_EQ(memory->RefCount(), 1);
    second.Close();
    // The component is looked up again because without KeepConnections the last Close has freed
    // it, and the old pointer must not be used. The count went from 2 to 1 to 0; with
    // KeepConnections the component stays connected at 0.
    TQBXDatabase* left = session.FindDatabase("MEMORY");
    EXPECT_EQ(left != nullptr, c.stays_after_last_close);
    if (left != nullptr) {
      EXPECT_TRUE(left->Connected());
      EXPECT_EQ(left->RefCount(), 0);
    }
  }
}

TEST_F(ComponentsTest, NothingToOpenGivesNoComponentAndLeavesNoneBehind) {
  auto missing_file = NewDatabase("Missing", "nowhere.qbd");
  int connects = 0;
  missing_file->BeforeConnect = [&](TQBXDatabase&) { ++connects; };
  struct Case {
    std::string database_name;
  };
  // There are two ways to find nothing: no component has the name, or a component has it but its
  // file is missing. Both give null instead of an exception.
  for (const Case& c : {Case{"NoSuchComponent"}, Case{"Missing"}}) {
    EXPECT_EQ(DefaultSession().OpenDatabase(c.database_name), nullptr) << c.database_name;
  }
  EXPECT_EQ(connects, 0) << "a missing file is not opened";
  // No temporary component may remain for the unknown name, while the component the test made
  // itself stays registered.
  EXPECT_EQ(DefaultSession().FindDatabase("NoSuchComponent"), nullptr);
  EXPECT_EQ(DefaultSession().FindDatabase("Missing"), missing_file.get());

  StandInDataSet dataset("NoSuchComponent");
  const auto refused = testing_support::Raised([&] { dataset.Open(); });
  EXPECT_EQ(refused.message, "Cannot open database 'NoSuchComponent' - Native error: 11245");
}

TEST_F(ComponentsTest, UsersAreCountedAndTheLastOneClosesWithoutKeepConnection) {
  CreateFile("a.qbd");
  auto database = NewDatabase("Players", "a.qbd");
  database->SetKeepConnection(false);
  // The two spellings differ from each other and from the component's name, yet both must reach
  // that same component.
  StandInDataSet first("players");
  StandInDataSet second("PLAYERS");
  first.Open();
  second.Open();
  EXPECT_EQ(first.Database(), database.get());
  EXPECT_EQ(database->RefCount(), 2);
  first.Close();
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->RefCount(), 1);
  // The count falls to 0 with KeepConnection off, so the connection closes. Unlike a temporary
  // component, this one stays in the session.
  second.Close();
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(DefaultSession().FindDatabase("Players"), database.get()) << "not temporary: kept";

  // Turning KeepConnection off while nobody uses the database closes it.
  database->SetKeepConnection(true);
  first.Open();
  first.Close();
  EXPECT_TRUE(database->Connected());
  database->SetKeepConnection(false);
  EXPECT_FALSE(database->Connected());
}

TEST_F(ComponentsTest, ClosingADatabaseClosesItsDatasetsFirst) {
  CreateFile("a.qbd");
  std::vector<std::string> log;
  auto database = NewDatabase("Players", "a.qbd");
  database->BeforeDisconnect = [&](TQBXDatabase&) { log.push_back("BeforeDisconnect"); };
  database->AfterDisconnect = [&](TQBXDatabase& sender) {
    log.push_back(std::string("AfterDisconnect") + (sender.Connected() ? " (connected)" : ""));
  };
  StandInDataSet one("Players", &log);
  StandInDataSet two("Players", &log);
  one.SetName("One");
  two.SetName("Two");
  one.Open();
  two.Open();
  database->Close();
  // The dataset attached last is disconnected first, and both still see an open connection. Each
  // Disconnect detaches its dataset and releases the database through the session while Close is
  // still running; the single AfterDisconnect shows that this does not start a second close.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeDisconnect", "Disconnect Two (connected)",
                                           "Disconnect One (connected)", "AfterDisconnect"}));
  EXPECT_FALSE(one.Active());
  EXPECT_FALSE(two.Active());
  EXPECT_EQ(database->GetDataSetCount(), 0);
  EXPECT_EQ(database->RefCount(), 0);
}

TEST_F(ComponentsTest, AFileInUseIsReportedAsItsOwnCauseAndTheMadeComponentGoes) {
  CreateFile("a.qbd");
  session_testing::HoldingChild child("a.qbd", nullptr, session_testing::ChildOpen::kExclusive);
  ASSERT_TRUE(child.Ready());
  auto database = NewDatabase("Players", "a.qbd");
  StandInDataSet dataset("Players");
  // The file exists but cannot be opened, so the session passes the cause on instead of returning
  // null, which would have become 11245. The failed attempt must not count as a user.
  EXPECT_EQ(RaisedCode([&] { dataset.Open(); }), 30364);
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->RefCount(), 0);
  EXPECT_EQ(child.Finish(), 0);
  // The failed attempt left the dataset closed, so the same dataset can try again once the child
  // has let go of the file.
  dataset.Open();
  EXPECT_TRUE(database->Connected());
}

TEST_F(ComponentsTest, ADatasetOfAnotherOwnerFindsOnlyTheSharedComponentOfItsOwner) {
  CreateFile("a.qbd");
  host::TComponent form;
  auto* shared = form.MakeOwned<TQBXDatabase>(&form);
  shared->SetDatabaseName("Players");
  shared->SetDatabaseFileName("a.qbd");
  shared->SetHandleShared(true);
  // The shared component is found both for its owner and for a caller without one, again without
  // regard to case.
  EXPECT_EQ(DefaultSession().FindDatabaseFor("players", &form), shared);
  EXPECT_EQ(DefaultSession().FindDatabaseFor("players", nullptr), shared);
  // A component has no session object to lend until it is open, so the same name gives null before
  // Open and the component after it.
  EXPECT_EQ(DefaultSession().FindSharedHandle("players"), nullptr) << "not connected";
  shared->Open();
  EXPECT_EQ(DefaultSession().FindSharedHandle("players"), shared);
}

}  // namespace
}  // namespace qbx::components_testing
