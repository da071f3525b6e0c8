// A child process whose standard input, output and error are pipes.
//
// The game server runs as one such child. The manager writes command lines to
// its standard input and reads its standard output a byte at a time; standard
// error is drained and discarded so that a chatty server never blocks on it.
//
// Thread safety: none; every call comes from the GUI thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class WriteStatus {
  kWritten,      // every byte went into the pipe
  kNoPipe,       // no input pipe: never started, or Terminate() closed it
  kTimedOut,     // the child stopped reading; part of the text may be written
  kBrokenPipe,   // the child closed its input (EPIPE); never raises SIGPIPE
  kFailed,       // any other write error
};

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // terminates a running child and closes every pipe
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Creates the three pipes and starts argv[0] with posix_spawnp and the given
  // argv (no shell). The manager's ends are close-on-exec and non-blocking.
  // An earlier child still running is terminated and its pipes are closed
  // first. The child gets SIGPIPE's default action back and an empty signal
  // mask. On failure returns false and sets *error (when not null) to what
  // went wrong, with strerror text.
  bool Start(const std::vector<std::string>& argv, std::string* error);

  // True while the child has not ended; reaps it (waitpid WNOHANG) when it has.
  // False when no child was ever started or after Terminate().
  bool IsRunning();

  // Exit status of a reaped child (its exit code, or 128 + signal number).
  std::optional<int> ExitStatus() const;

  // Bytes waiting in the child's standard output pipe (FIONREAD); 0 when
  // there is no pipe or the query fails. Output stays readable after the
  // child ends, until the next Start().
  std::size_t StdoutBytesAvailable() const;

  // Reads at most max bytes of waiting output without blocking. Returns the
  // count read (0 when nothing is waiting or there is no pipe).
  std::size_t ReadStdout(char* buffer, std::size_t max);

  // Reads and discards whatever waits on standard error.
  void DrainStderr();

  // Writes all of text to the child's standard input, waiting at most budget
  // for the pipe to take it.
  WriteStatus WriteStdin(std::string_view text,
                         std::chrono::milliseconds budget = std::chrono::milliseconds(500));

  // Kills the child (SIGKILL) and reaps it. The output pipe stays open so that
  // output still waiting can be read; the input pipe is closed.
  void Terminate();

  pid_t Pid() const { return pid_; }

 private:
  void ClosePipes();

  pid_t pid_ = -1;               // -1 when no child is known
  bool reaped_ = true;           // true once waitpid has collected the child
  std::optional<int> exit_status_;
  int stdin_write_fd_ = -1;      // our end of the child's standard input
  int stdout_read_fd_ = -1;      // our end of the child's standard output
  int stderr_read_fd_ = -1;      // our end of the child's standard error
};

}  // namespace platform
