// Session slots between processes: forked children connect to one database
// file; slot numbers, the refusal when every slot is taken, and a killed
// child's slot coming free.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "engine/storage/disk/files/active_sessions_file.h"
#include "tests/engine/support/disk_files_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using test::ForkedChild;
using test::ProcessSignal;

constexpr std::int32_t kSlots = 3;

class ActiveSessionsProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override { first_page_ = test::CreateDatabaseWithSystemFiles(path_, kSlots).sessions; }

  // A process's own view: its own handle on the file and its sessions file.
  struct Connection {
    std::unique_ptr<TQBXDiskPageManager> pages;
    std::unique_ptr<TQBXActiveSessionsFile> sessions;
  };
  Connection Connect() const {
    Connection connection{test::OpenDatabase(path_), nullptr};
    connection.sessions = std::make_unique<TQBXActiveSessionsFile>(*connection.pages,
                                                                   test::QuickLockParams());
    connection.sessions->OpenFile(first_page_);
    return connection;
  }

  test::ScratchFolder folder_;
  std::string path_ = folder_.File("sessions.qbd");
  std::int32_t first_page_ = -1;
};

TEST_F(ActiveSessionsProcessesTest, SlotsAreNumberedAcrossProcessesAndRefusedWhenAllAreTaken) {
  Connection mine = Connect();
  EXPECT_EQ(mine.sessions->SlotCount(), kSlots);
  EXPECT_EQ(mine.sessions->ConnectSession(), 0);
  EXPECT_EQ(mine.sessions->ConnectSession(), 1);

  ProcessSignal connected, finish;
  ForkedChild child([&] {
    Connection theirs = Connect();
    const std::int32_t id = theirs.sessions->ConnectSession();
    const int refused = testing_support::RaisedCode([&] { theirs.sessions->ConnectSession(); });
    connected.Notify();
    if (!finish.Wait()) return 99;
    return id == 2 && refused == 10842 ? 0 : 1;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(connected.Wait());
  EXPECT_EQ(testing_support::RaisedCode([&] { mine.sessions->ConnectSession(); }), 10842);
  finish.Notify();
  EXPECT_EQ(child.Wait(), 0);
  // The child ended: its slot is free again; a disconnected slot too.
  mine.sessions->DisconnectSession(0);
  EXPECT_EQ(mine.sessions->ConnectSession(), 0);
  EXPECT_EQ(mine.sessions->ConnectSession(), 2);
}

TEST_F(ActiveSessionsProcessesTest, AKilledProcessesSlotComesFree) {
  ProcessSignal connected;
  ForkedChild child([&] {
    Connection theirs = Connect();
    if (theirs.sessions->ConnectSession() != 0 || theirs.sessions->ConnectSession() != 1) return 1;
    connected.Notify();
    ::pause();  // until SIGKILL
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(connected.Wait());
  Connection mine = Connect();
  EXPECT_EQ(mine.sessions->ConnectSession(), 2);
  child.Kill();
  EXPECT_EQ(mine.sessions->ConnectSession(), 0);
  EXPECT_EQ(mine.sessions->ConnectSession(), 1);
}

}  // namespace
}  // namespace qbx
