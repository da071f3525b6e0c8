// The child process with piped standard handles, driven through /bin/sh.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/child_process.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The whole script is one argument to -c, so the shell alone splits and expands it.
std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Reads standard output until it holds `wanted` bytes or five seconds passed.
std::string ReadUntil(ChildProcess& child, std::size_t wanted) {
  // A count of 0 is taken as nothing waiting yet, not as the end, so polling goes on. On a
  // time-out the text so far is returned and the caller's comparison fails. The result can be
  // longer than wanted, since a read takes up to 256 bytes.
  std::string text;
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  char buffer[256];
  while (text.size() < wanted && steady_clock::now() < deadline) {
    std::size_t count = child.ReadStdout(buffer, sizeof buffer);
    if (count == 0) {
      std::this_thread::sleep_for(milliseconds(5));
      continue;
    }
    text.append(buffer, count);
  }
  return text;
}

// Polls IsRunning until the child ended or five seconds passed.
bool WaitForExit(ChildProcess& child) {
  // The limit turns a child that hangs into a failed assertion instead of a test run that never
  // ends.
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  while (child.IsRunning()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(ProcessTest, MissingExecutableFailsWithAMessage) {
  ChildProcess child;
  std::string error;
  // The failure to execute the program must come back from Start itself, with the path and the
  // system's reason, and not show up later as a child that exited early.
  EXPECT_FALSE(child.Start({"/nonexistent/tvn-no-such-server", "-dedicated", "x.cfg"}, &error));
  EXPECT_NE(error.find("/nonexistent/tvn-no-such-server"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(child.IsRunning());
  // A failed start leaves the object as if nothing had been started, with no input pipe to write
  // to.
  EXPECT_EQ(child.WriteStdin("net_GetCurrentMapName\n"), WriteStatus::kNoPipe);
}

TEST(ProcessTest, EmptyArgumentListFails) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start({}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ProcessTest, NothingStartedMeansNoPipeAndNothingToRead) {
  ChildProcess child;
  char buffer[8];
  EXPECT_FALSE(child.IsRunning());
  EXPECT_FALSE(child.ExitStatus().has_value());
  EXPECT_EQ(child.StdoutBytesAvailable(), 0u);
  EXPECT_EQ(child.ReadStdout(buffer, sizeof buffer), 0u);
  EXPECT_EQ(child.WriteStdin("say hello\n"), WriteStatus::kNoPipe);
  // These two return nothing to check; the test is that they can be called with no child.
  child.DrainStderr();
  child.Terminate();
}

TEST(ProcessTest, ArgumentsReachTheChildWithoutAShell) {
  ChildProcess child;
  std::string error;
  // A blank and shell characters in one argument stay one argument.
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "printf '[%s]' \"$1\"", "sh", "a b;$(x)"}, &error)) << error;
  // The shell takes "sh" as $0 and the next argument as $1. The brackets printed around it show
  // that it arrived as one piece, and $(x) unexpanded.
  EXPECT_EQ(ReadUntil(child, 10), "[a b;$(x)]");
}

TEST(ProcessTest, ReadsTheChildsOutput) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("printf 'hello\\nworld\\n'"), &error)) << error;
  EXPECT_EQ(ReadUntil(child, 12), "hello\nworld\n");
}

TEST(ProcessTest, ReportsTheBytesWaiting) {
  ChildProcess child;
  std::string error;
  // The exec turns the shell into the sleep, so the child's process ID is the sleeper's and ending
  // the child leaves no sleeper behind. It also keeps the child alive for the IsRunning check.
  ASSERT_TRUE(child.Start(Shell("printf abc; exec sleep 10"), &error)) << error;
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  while (child.StdoutBytesAvailable() < 3 && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(child.StdoutBytesAvailable(), 3u);
  char buffer[2];
  // Two of the three bytes fit the buffer; the third must stay in the pipe and still be counted.
  EXPECT_EQ(child.ReadStdout(buffer, 2), 2u);
  EXPECT_EQ(child.StdoutBytesAvailable(), 1u);
  EXPECT_TRUE(child.IsRunning());
}

TEST(ProcessTest, ReadingAnEmptyPipeDoesNotBlock) {
  ChildProcess child;
  std::string error;
  // The sleeper keeps its end of the pipe open and prints nothing, so a blocking read would wait
  // out the 10 seconds.
  ASSERT_TRUE(child.Start(Shell("exec sleep 10"), &error)) << error;
  char buffer[16];
  const auto start = steady_clock::now();
  EXPECT_EQ(child.ReadStdout(buffer, sizeof buffer), 0u);
  EXPECT_EQ(child.StdoutBytesAvailable(), 0u);
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

TEST(ProcessTest, WritesReachTheChildsInput) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("read line; echo \"got $line\""), &error)) << error;
  EXPECT_EQ(child.WriteStdin("net_GetCurrentMapName\n"), WriteStatus::kWritten);
  // "got " is 4 bytes, the command 21 and the newline 1, which makes 26.
  EXPECT_EQ(ReadUntil(child, 26), "got net_GetCurrentMapName\n");
}

TEST(ProcessTest, EmptyWriteSucceedsWithoutWriting) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("exec sleep 10"), &error)) << error;
  EXPECT_EQ(child.WriteStdin(""), WriteStatus::kWritten);
}

TEST(ProcessTest, WriteToAChildThatNeverReadsTimesOutWithinTheBudget) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("exec sleep 30"), &error)) << error;
  // The sleeper never reads, so the pipe fills after a small part of these 4194304 bytes and the
  // rest has nowhere to go.
  const std::string lots(4 * 1024 * 1024, 'x');  // far more than any pipe holds
  const auto start = steady_clock::now();
  EXPECT_EQ(child.WriteStdin(lots, milliseconds(200)), WriteStatus::kTimedOut);
  const auto elapsed = steady_clock::now() - start;
  // The lower limit shows that the write waited for room before giving up, the upper one that it
  // kept near its 200 ms budget.
  EXPECT_GE(elapsed, milliseconds(150));
  EXPECT_LT(elapsed, milliseconds(2000));
  // The pipe is still full: a second write gives up just as surely.
  EXPECT_EQ(child.WriteStdin("say hi\n", milliseconds(50)), WriteStatus::kTimedOut);
  EXPECT_TRUE(child.IsRunning());
}

TEST(ProcessTest, WriteAfterTheChildExitedIsABrokenPipeWithoutSigpipe) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("exit 0"), &error)) << error;
  // Needed before writing: while the child lives, its end of the pipe is open and a short write
  // could succeed.
  ASSERT_TRUE(WaitForExit(child));
  // Were SIGPIPE raised, this test process would die here.
  EXPECT_EQ(child.WriteStdin("say hello\n"), WriteStatus::kBrokenPipe);
  // The status stays kBrokenPipe on a repeated write, and for a text larger than the usual 64 KB
  // pipe.
  EXPECT_EQ(child.WriteStdin(std::string(100000, 'y')), WriteStatus::kBrokenPipe);
  struct sigaction current {};
  // With a null new action, sigaction only reports the current one.
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(ProcessTest, ChildGetsTheDefaultSigpipeAction) {
  // An ignored signal would survive exec; the child must get the default back.
  ChildProcess child;
  std::string error;
  // $$ is the shell's own process ID, so grep prints the status of the child that was started, not
  // of itself.
  ASSERT_TRUE(child.Start(Shell("grep '^SigIgn' /proc/$$/status"), &error)) << error;
  ASSERT_TRUE(WaitForExit(child));
  // "SigIgn:" and a tab are 8 bytes, then come 16 hex digits and a newline: 25.
  std::string line = ReadUntil(child, 25);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // Skips the 7 characters of "SigIgn:"; strtoull passes over the tab itself.
  unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGPIPE, 13, is bit 12, or 0x1000.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST(ProcessTest, ReportsTheExitCode) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("exit 7"), &error)) << error;
  ASSERT_TRUE(WaitForExit(child));
  ASSERT_TRUE(child.ExitStatus().has_value());
  EXPECT_EQ(*child.ExitStatus(), 7);
  EXPECT_FALSE(child.IsRunning());
}

TEST(ProcessTest, OutputStaysReadableAfterTheChildEnded) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("printf 'last words\\n'"), &error)) << error;
  ASSERT_TRUE(WaitForExit(child));
  // The pipe keeps its bytes after the writer has gone, so reaping the child must not close the
  // reading end.
  EXPECT_EQ(child.StdoutBytesAvailable(), 11u);
  EXPECT_EQ(ReadUntil(child, 11), "last words\n");
}

TEST(ProcessTest, TerminateKillsAndReapsAndKeepsTheOutput) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("echo ready; exec sleep 30"), &error)) << error;
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  // Waits for the 6 bytes of "ready\n" to be in the pipe, so that the kill cannot come before the
  // output this test reads afterwards.
  while (child.StdoutBytesAvailable() < 6 && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_TRUE(child.IsRunning());
  const auto start = steady_clock::now();
  child.Terminate();
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(child.IsRunning());
  ASSERT_TRUE(child.ExitStatus().has_value());
  // The shell's convention for death by a signal: 128 + 9 is 137.
  EXPECT_EQ(*child.ExitStatus(), 128 + SIGKILL);
  // Unlike a child that exited by itself, where a write gives kBrokenPipe, a terminated one has no
  // input pipe left.
  EXPECT_EQ(child.WriteStdin("say hi\n"), WriteStatus::kNoPipe);
  EXPECT_EQ(ReadUntil(child, 6), "ready\n");
  child.Terminate();  // a second call changes nothing
  EXPECT_EQ(*child.ExitStatus(), 128 + SIGKILL);
}

TEST(ProcessTest, StandardErrorIsDrainedAndKeptApart) {
  ChildProcess child;
  std::string error;
  // 200 KB on standard error would fill its pipe and stall the child if
  // nobody drained it; the output line comes only after it.
  ASSERT_TRUE(child.Start(Shell("i=0; while [ $i -lt 2000 ]; do "
                                "printf '%0100d\\n' 0 >&2; i=$((i+1)); done; echo out"),
                          &error))
      << error;
  std::string text;
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  char buffer[64];
  // Each error line is 100 digits and a newline, so 2000 of them come to 202000 bytes. The loop
  // ends at the first newline on standard output, which only the last echo writes.
  while (text.find('\n') == std::string::npos && steady_clock::now() < deadline) {
    child.DrainStderr();
    std::size_t count = child.ReadStdout(buffer, sizeof buffer);
    if (count == 0) std::this_thread::sleep_for(milliseconds(2));
    text.append(buffer, count);
  }
  EXPECT_EQ(text, "out\n");
}

TEST(ProcessTest, StartingAgainReplacesTheEarlierChild) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Shell("echo first; exec sleep 30"), &error)) << error;
  // Taken now because the second Start replaces it.
  const pid_t first = child.Pid();
  ASSERT_TRUE(child.Start(Shell("echo second"), &error)) << error;
  EXPECT_NE(child.Pid(), first);
  // The end of the first child must not be reported as the exit status of the second.
  EXPECT_FALSE(child.ExitStatus().has_value());
  // The earlier child was ended and reaped; only the new output is read.
  EXPECT_NE(kill(first, 0), 0);
  EXPECT_EQ(ReadUntil(child, 7), "second\n");
}

}  // namespace
}  // namespace platform
