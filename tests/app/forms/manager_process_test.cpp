// The manager as a process: a termination signal ends it the way closing
// its window does, with the console log saved.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "tests/support/binary_folder.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

using namespace std::chrono_literals;

// Waits up to limit for done() to hold.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  if (!std::filesystem::is_directory(folder)) return 0;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

TEST(ManagerProcessTest, TerminationSignalsSaveTheLogAndEndCleanly) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    tvn::test_support::TemporaryFolder folder("tvn-manager");
    platform::ChildProcess manager;
    std::string error;
    ASSERT_TRUE(manager.Start({"/bin/sh", "-c", "cd \"$1\" && QT_QPA_PLATFORM=offscreen exec \"$2\"", "sh",
                               folder.Text(), tvn::test_support::BinaryPath("TorvaneServerManager")},
                              &error))
        << error;
    // The player database appears once the windows stand.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder.Path() / "Player.qbd"); }, 30s));
    // Give the message loop a moment to start; a signal caught before waits for it anyway.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(kill(manager.Pid(), signal_number), 0);

    ASSERT_TRUE(WaitFor([&] { return !manager.IsRunning(); }, 30s));
    EXPECT_EQ(manager.ExitStatus(), 0);
    EXPECT_EQ(FilesIn(folder.Path() / "logs"), 1u);
  }
}

}  // namespace
}  // namespace app::forms
