// The child process with piped standard handles, on posix_spawnp.
//
// Every pipe is made with O_CLOEXEC, so the only descriptors the child keeps
// are the three that posix_spawn duplicates onto 0, 1 and 2. Our ends are
// non-blocking: reads never wait, and a write waits only through poll() and
// only for its budget. SIGPIPE is ignored process-wide, and the child gets
// the default disposition back, because an ignored signal survives exec.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace platform {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string ErrnoText(const std::string& what, int error_number) {
  return what + ": " + std::strerror(error_number) + " (errno " + std::to_string(error_number) + ")";
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// A pipe end that landed on 0, 1 or 2 (when this process was started with a
// standard handle closed) would be clobbered by the dup2 of another end; move
// it above 2, keeping close-on-exec.
bool MoveAboveStandardHandles(int& fd) {
  if (fd > 2) return true;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(fd);
  fd = moved;
  return true;
}

bool MakePipe(int ends[2], std::string* error, const char* which) {
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    SetError(error, ErrnoText(std::string("cannot create the ") + which + " pipe", errno));
    return false;
  }
  if (!MoveAboveStandardHandles(ends[0]) || !MoveAboveStandardHandles(ends[1])) {
    int saved = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    SetError(error, ErrnoText(std::string("cannot place the ") + which + " pipe", saved));
    return false;
  }
  return true;
}

bool SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void IgnoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
  Terminate();
  ClosePipes();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
  IgnoreSigpipeOnce();
  // At most one child at a time: an earlier one still alive is ended here
  // rather than left behind unreaped.
  Terminate();
  ClosePipes();
  pid_ = -1;
  reaped_ = true;
  exit_status_.reset();

  if (argv.empty() || argv[0].empty()) {
    SetError(error, "no program to start");
    return false;
  }

  int in[2], out[2], err[2];
  if (!MakePipe(in, error, "input")) return false;
  if (!MakePipe(out, error, "output")) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  if (!MakePipe(err, error, "error")) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return false;
  }
  auto close_all = [&] {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
  };
  if (!SetNonBlocking(in[1]) || !SetNonBlocking(out[0]) || !SetNonBlocking(err[0])) {
    SetError(error, ErrnoText("cannot make the pipes non-blocking", errno));
    close_all();
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int result = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (result != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    SetError(error, ErrnoText("cannot start \"" + argv[0] + "\"", result));
    return false;
  }

  pid_ = pid;
  reaped_ = false;
  stdin_write_fd_ = in[1];
  stdout_read_fd_ = out[0];
  stderr_read_fd_ = err[0];
  return true;
}

bool ChildProcess::IsRunning() {
  if (pid_ < 0 || reaped_) return false;
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return true;
  reaped_ = true;
  if (result == pid_) exit_status_ = DecodeWaitStatus(status);
  return false;
}

std::optional<int> ChildProcess::ExitStatus() const { return exit_status_; }

std::size_t ChildProcess::StdoutBytesAvailable() const {
  if (stdout_read_fd_ < 0) return 0;
  int count = 0;
  if (::ioctl(stdout_read_fd_, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

std::size_t ChildProcess::ReadStdout(char* buffer, std::size_t max) {
  if (stdout_read_fd_ < 0 || max == 0) return 0;
  ssize_t count;
  do {
    count = ::read(stdout_read_fd_, buffer, max);
  } while (count < 0 && errno == EINTR);
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void ChildProcess::DrainStderr() {
  if (stderr_read_fd_ < 0) return;
  char discard[4096];
  for (;;) {
    ssize_t count = ::read(stderr_read_fd_, discard, sizeof discard);
    if (count > 0) continue;
    if (count < 0 && errno == EINTR) continue;
    return;  // empty (EAGAIN), end of file or error
  }
}

WriteStatus ChildProcess::WriteStdin(std::string_view text, std::chrono::milliseconds budget) {
  if (stdin_write_fd_ < 0) return WriteStatus::kNoPipe;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (!text.empty()) {
    ssize_t count = ::write(stdin_write_fd_, text.data(), text.size());
    if (count > 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EPIPE) return WriteStatus::kBrokenPipe;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteStatus::kFailed;

    // The pipe is full: wait for room, but not past the budget.
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return WriteStatus::kTimedOut;
      pollfd watch{stdin_write_fd_, POLLOUT, 0};
      int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return WriteStatus::kFailed;
      if (ready == 0) return WriteStatus::kTimedOut;
      break;  // room, or POLLERR: the next write tells which
    }
  }
  return WriteStatus::kWritten;
}

void ChildProcess::Terminate() {
  if (pid_ >= 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t result;
    do {
      result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    reaped_ = true;
    if (result == pid_) exit_status_ = DecodeWaitStatus(status);
  }
  CloseDescriptor(stdin_write_fd_);
}

void ChildProcess::ClosePipes() {
  CloseDescriptor(stdin_write_fd_);
  CloseDescriptor(stdout_read_fd_);
  CloseDescriptor(stderr_read_fd_);
}

}  // namespace platform
