// What exists once the engine has started, and what its shutdown closes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/local_cursor_factory.h"
#include "engine/core/tables/database_data.h"
#include "tests/engine/dataset/components/components_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx::components_testing {
namespace {

TEST_F(ComponentsTest, StartUpMakesTheRegistryTheDefaultSessionAndLocalCursors) {
  // The fixture's constructor has already started the engine. The built-in databases come first
  // and in this order; further entries may follow them.
  const std::vector<TQBXDatabaseData*> registry = DatabaseDataList().Items();
  ASSERT_GE(registry.size(), 2u);
  EXPECT_EQ(registry[0]->DatabaseName(), "MEMORY");
  EXPECT_EQ(registry[1]->DatabaseName(), "TEMP");

  ASSERT_EQ(Sessions().Count(), 1);
  TQBXSession& only = *Sessions().List().front();
  EXPECT_EQ(only.SessionName(), "Default");
  EXPECT_TRUE(only.IsDefault());
  EXPECT_FALSE(only.AutoSessionName());
  EXPECT_TRUE(only.KeepConnections());
  EXPECT_EQ(only.Owner(), nullptr);

  EXPECT_NE(NewLocalCursor(), nullptr);
  StartEngine();  // a second start makes nothing new
  EXPECT_EQ(Sessions().Count(), 1);
}

TEST_F(ComponentsTest, DesignTimeFlagIsSetByADatabaseMadeForADesigner) {
  // The flag belongs to the whole process, so it is set in a child where other tests cannot see
  // it. The exit code names the step that failed: 1 at the start, 2 after a plain component, 3
  // after one made for a designing owner.
  test::ForkedChild child([] {
    if (DesignTimeFlag()) return 1;
    TQBXDatabase plain;
    if (DesignTimeFlag()) return 2;
    host::TComponent form;
    form.SetDesigning(true);
    form.MakeOwned<TQBXDatabase>(&form);
    return DesignTimeFlag() ? 0 : 3;
  });
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ComponentsTest, ShutdownFreesTheSessionsAndClosesTheirDatabases) {
  CreateFile("a.qbd");
  // Shutdown frees the sessions of the whole process, so it runs in a child.
  test::ForkedChild child([] {
    // This component belongs to the test, not to a session, so it is still there after shutdown
    // and can be asked whether it was disconnected.
    auto kept = NewDatabase("Kept", "a.qbd");
    kept->Open();
    TQBXSession& default_session = Sessions().GetSession("");
    if (default_session.OpenDatabase("MEMORY") == nullptr) return 1;
    ShutdownEngine();
    if (kept->Connected()) return 2;
    if (Sessions().Count() != 0 || Sessions().FindSession("") != nullptr) return 3;
    // A database on disk is registered under its file name; finding it here would mean that it was
    // never released.
    for (TQBXDatabaseData* database : DatabaseDataList().Items()) {
      if (database->DatabaseName().find("a.qbd") != std::string::npos) return 4;
    }
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace qbx::components_testing
