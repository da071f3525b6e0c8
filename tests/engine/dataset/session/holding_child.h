// A child process that holds a database file open through a local session
// of its own while the test works on the file from this process.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/core/tables/transaction.h"
#include "engine/dataset/session/local_session.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx::session_testing {

// How the child opens the file.
enum class ChildOpen { kShared, kExclusive };

// A child that connects a session of its own to the file, runs hold while
// connected, tells the parent, and leaves once the parent says so.
class HoldingChild {
 public:
  HoldingChild(const std::string& file_name,
               const std::function<void(TQBXLocalSession&)>& hold = nullptr,
               ChildOpen open = ChildOpen::kShared)
      : child_([this, file_name, hold, open] {
          TQBXLocalSession session;
          session.DatabaseName = "DB";
          session.DatabaseFileName = file_name;
          session.Exclusive = open == ChildOpen::kExclusive;
          disk_testing::QuickLocks(session);
          session.SetConnected(true);
          if (hold) hold(session);
          ready_.Notify();
          return done_.Wait(std::chrono::seconds(20)) ? 0 : 3;
        }) {}

  bool Ready() { return child_.Started() && ready_.Wait(); }
  // Lets the child go; its exit code (0 when all went well).
  int Finish() {
    done_.Notify();
    return child_.Wait();
  }

 private:
  test::ProcessSignal ready_;
  test::ProcessSignal done_;
  test::ForkedChild child_;  // last: the signals exist before the fork
};

}  // namespace qbx::session_testing
