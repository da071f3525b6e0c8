// A table component walking a database file while another process commits
// to it: the other process's change shows at the very next step, however
// the steps before it were read.
#include <string>

#include <gtest/gtest.h>

#include "engine/dataset/components/engine_startup.h"
#include "tests/engine/dataset/table/process_connection.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::table_testing {
namespace {

constexpr int kRows = 700;
constexpr int kStepsBefore = 300;

TEST(TableTwoProcessesTest, AWalkSeesAnotherProcesssCommitAtItsNextStep) {
  test::ScratchFolder folder;
  const std::string path = folder.path() + "/walk.qbd";
  const int changed_id = kStepsBefore + 1;
  // Forked before this process opens the file, so that the child's file
  // handles and locks are its own.
  test::ProcessSignal go;
  test::ProcessSignal done;
  test::ForkedChild child([&] {
    if (!go.Wait(std::chrono::seconds(20))) return 3;
    StartEngine();
    const int result = RenameThroughOwnConnection(path, changed_id, "changed");
    done.Notify();
    return result;
  });
  ASSERT_TRUE(child.Started());

  StartEngine();
  ProcessConnection ours("OURS", path, "ByID");
  ours.database.CreateDatabase();
  ours.database.Open();
  ours.table.FieldDefs().Add("ID", host::ftInteger);
  ours.table.FieldDefs().Add("Name", host::ftString, 10);
  ours.table.IndexDefs().Add("ByID", "ID", host::ixPrimary);
  ours.table.CreateTable();
  ours.table.Open();
  for (int id = 0; id < kRows; ++id) {
    ours.table.AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id))});
  }
  ours.table.First();
  for (int step = 0; step < kStepsBefore; ++step) ours.table.Next();
  ASSERT_EQ(ours.table.FieldByName("ID")->AsInteger(), kStepsBefore);

  go.Notify();
  ASSERT_TRUE(done.Wait(std::chrono::seconds(20)));
  EXPECT_EQ(child.Wait(), 0);
  ours.table.Next();
  EXPECT_EQ(ours.table.FieldByName("ID")->AsInteger(), changed_id);
  EXPECT_EQ(ours.table.FieldByName("Name")->AsString(), "changed");
}

}  // namespace
}  // namespace qbx::table_testing
