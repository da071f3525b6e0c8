// The game server's process as the host sees it: start, liveness, output
// reads, command writes, kill. The manager uses the child process with piped
// standard handles; tests may put a scripted stand-in in its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace app {

class ServerProcess {
 public:
  virtual ~ServerProcess() = default;
  // Starts argv (argv[0] is the program); false with *error set on failure.
  virtual bool Start(const std::vector<std::string>& argv, std::string* error) = 0;
  // True while the process lives.
  virtual bool IsRunning() = 0;
  // Reads at most max bytes of waiting output without blocking; 0 when none.
  // Output stays readable after the process ended, until the next Start.
  virtual std::size_t ReadStdout(char* buffer, std::size_t max) = 0;
  // Discards whatever waits on standard error.
  virtual void DrainStderr() = 0;
  // Writes text to the process's input, waiting at most budget for room.
  virtual platform::WriteStatus WriteStdin(std::string_view text,
                                           std::chrono::milliseconds budget) = 0;
  // Kills the process; its output stays readable.
  virtual void Terminate() = 0;
};

// The real one: a platform::ChildProcess.
std::unique_ptr<ServerProcess> MakeChildServerProcess();

}  // namespace app
