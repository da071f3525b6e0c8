// A table open whose read begins at once: the open's IS and the read's S are
// decided together (with nothing in the way, ahead of the locks file's file
// lock), the read takes that S over, and an open left unread, or refused S
// by another process, ends with the locks an open and a read apart would
// have left.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/locks/table_locks_manager.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace {

// The byte-lock calls made while a trace is on: "take", "free" or "test".
// A decision under the file lock shows as a take and a free of one byte
// around its own calls.
std::vector<std::string>* byte_lock_trace = nullptr;

void NoteByteLockCall(int cmd, const struct flock& range) {
  if (cmd == F_OFD_GETLK) {
    byte_lock_trace->push_back("test");
    return;
  }
  byte_lock_trace->push_back(range.l_type == F_UNLCK ? "free" : "take");
}

}  // namespace

// Stands in for the C library's fcntl in this test program, to see the
// byte-lock calls a lock decision costs; everything is passed on unchanged.
extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* argument = va_arg(args, void*);
  va_end(args);
  using Fcntl = int (*)(int, int, ...);
  static const auto next = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl"));
  if (byte_lock_trace != nullptr && (cmd == F_OFD_SETLK || cmd == F_OFD_GETLK)) {
    NoteByteLockCall(cmd, *static_cast<const struct flock*>(argument));
  }
  return next(fd, cmd, argument);
}

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::CreatePeople;
using disk_testing::DiskDatabaseFile;
using disk_testing::InsertPerson;
using disk_testing::OpenTable;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;
using Calls = std::vector<std::string>;

class ByteLockTrace {
 public:
  ByteLockTrace() { byte_lock_trace = &calls_; }
  ~ByteLockTrace() { byte_lock_trace = nullptr; }
  Calls Stop() {
    byte_lock_trace = nullptr;
    return calls_;
  }

 private:
  Calls calls_;
};

struct HeldLocks {
  std::int32_t is = 0, s = 0;
  bool operator==(const HeldLocks&) const = default;
};

HeldLocks Held(EngineTestSession& session) {
  std::vector<TQBXTableLockEntry> entries;
  static_cast<TQBXDiskDatabaseData&>(session.Database())
      .LocksManager()
      .GetSessionTableLocks(session.SessionID, entries);
  if (entries.empty()) return {};
  return {entries[0].ISCount, entries[0].SCount};
}

std::ostream& operator<<(std::ostream& out, const HeldLocks& held) {
  return out << "IS " << held.is << ", S " << held.s;
}

class DiskTableOpenReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = Connect(file_.Database());
    CreatePeople(*session_);
    InsertPerson(*OpenTable(*session_), 1, "p1");
  }

  std::unique_ptr<EngineTestCursor> NewCursor(bool read_follows) {
    auto cursor = std::make_unique<EngineTestCursor>(*session_, "people");
    cursor->ReadFollowsOpen = read_follows;
    return cursor;
  }

  engine_testing::ScopedTestCursorFactory factory_;
  DiskDatabaseFile file_;
  std::unique_ptr<EngineTestSession> session_;
};

TEST_F(DiskTableOpenReadTest, IntentSharedAndTheReadsSharedAreTakenAheadOfTheFileLockTogether) {
  struct Case {
    bool read_follows;
    Calls open_and_begin_read;
    HeldLocks after_open;
  };
  // With no other process in the way each byte is taken, and the file lock
  // and the rows up to RW are tested once after.
  const Case cases[] = {
      {false, {"take", "test", "take", "test"}, {1, 0}},  // IS at the open, S at the read
      {true, {"take", "take", "test"}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_follows ? "read follows" : "open alone");
    OpenTable(*session_).reset();  // as a statement before: the table parked, its locks file kept
    auto cursor = NewCursor(c.read_follows);
    ByteLockTrace trace;
    cursor->Open();
    const HeldLocks after_open = Held(*session_);
    cursor->BeginRead();
    EXPECT_EQ(trace.Stop(), c.open_and_begin_read);
    EXPECT_EQ(after_open, c.after_open);
    EXPECT_EQ(Held(*session_), (HeldLocks{1, 1}));
    EXPECT_EQ(cursor->Table()->ReadDepth(), 1);
    EXPECT_EQ(disk_testing::People(*cursor), std::vector<std::string>{"1=p1"});
    cursor->EndRead();
    EXPECT_EQ(Held(*session_), (HeldLocks{1, 0})) << "the read's S goes with its end";
    cursor->CloseTable();
    EXPECT_EQ(Held(*session_), HeldLocks{});
  }
}

TEST_F(DiskTableOpenReadTest, AnOpenLeftUnreadGivesItsSharedLockBack) {
  auto cursor = NewCursor(true);
  cursor->Open();
  ASSERT_EQ(Held(*session_), (HeldLocks{1, 1}));
  cursor->CloseTable();
  EXPECT_EQ(Held(*session_), HeldLocks{});
  // Another process writes to the table at once: no byte was left either.
  TQBXDiskDatabaseData other(file_.Path(), TQBXCryptoInfo{});
  auto writer = Connect(other);
  InsertPerson(*OpenTable(*writer), 2, "p2");
}

TEST_F(DiskTableOpenReadTest, ASharedLockRefusedAtTheOpenIsAskedForAgainByTheRead) {
  // A session of this process keeps the table loaded: the open reads no
  // structures under an S of its own.
  auto keeper_session = Connect(file_.Database());
  auto keeper = OpenTable(*keeper_session);
  TQBXDiskDatabaseData other(file_.Path(), TQBXCryptoInfo{});
  auto writer = Connect(other);
  auto writing = OpenTable(*writer);
  TQBXTableData& their_table = *writing->Table();
  their_table.CurrentSessionID = writer->SessionID;
  ASSERT_TRUE(their_table.LockReadWrite());

  auto cursor = NewCursor(true);
  cursor->Open();
  EXPECT_EQ(Held(*session_), (HeldLocks{1, 0})) << "the open is granted as alone";
  EXPECT_EQ(testing_support::RaisedCode([&] { cursor->BeginRead(); }), 11281);
  EXPECT_EQ(Held(*session_), (HeldLocks{1, 0}));
  their_table.CurrentSessionID = writer->SessionID;
  ASSERT_TRUE(their_table.UnlockReadWrite());
  cursor->BeginRead();
  EXPECT_EQ(Held(*session_), (HeldLocks{1, 1}));
  cursor->EndRead();
  cursor->CloseTable();
  EXPECT_EQ(Held(*session_), HeldLocks{});
}

TEST_F(DiskTableOpenReadTest, InsideATransactionOrAnExclusiveOpenTheOpenLocksAsAlone) {
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive open" : "in a transaction");
    HeldLocks after_open[2];
    for (bool read_follows : {false, true}) {
      auto cursor = NewCursor(read_follows);
      cursor->Exclusive = exclusive;
      if (!exclusive) session_->StartTransaction();
      cursor->Open();
      after_open[read_follows] = Held(*session_);
      cursor->CloseTable();
      if (!exclusive) session_->Commit(false);
      EXPECT_EQ(Held(*session_), HeldLocks{});
    }
    EXPECT_EQ(after_open[true], after_open[false]);
  }
}

}  // namespace
}  // namespace qbx
