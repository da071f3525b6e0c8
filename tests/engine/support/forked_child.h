// Child processes for tests of what several processes do on one file: a
// forked child runs a body and exits with its result, never returning into
// the test framework; the parent waits for it with a bound, and a child still
// running when the test ends is killed and reaped, so no zombie is left.
// ProcessSignal is a pipe through which one side tells the other it may go on.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>

namespace qbx::test {

class ProcessSignal {
 public:
  ProcessSignal() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ProcessSignal() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  ProcessSignal(const ProcessSignal&) = delete;
  ProcessSignal& operator=(const ProcessSignal&) = delete;

  void Notify() {
    const char byte = 1;
    while (::write(fds_[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  // True when a notification came within timeout.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    pollfd entry{fds_[0], POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char byte;
    return ::read(fds_[0], &byte, 1) == 1;
  }

 private:
  int fds_[2];  // read end, write end
};

class ForkedChild {
 public:
  static constexpr int kTimedOut = -1;

  // Forks; the child runs body and _exits with its result (an escaping
  // exception exits with 125).
  explicit ForkedChild(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) {
      int code = 125;
      try {
        code = body();
      } catch (...) {
      }
      ::_exit(code);
    }
  }
  ~ForkedChild() { Kill(); }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  bool Started() const { return pid_ > 0; }

  // The child's exit code once it ended within timeout; kTimedOut otherwise
  // (the child is then killed). A child ended by a signal gives 128 + signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (done < 0 && errno != EINTR) {
        pid_ = -1;
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        Kill();
        status_ = kTimedOut;
        return status_;
      }
      ::usleep(2000);
    }
  }

  // Kills the child with SIGKILL and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = 128 + SIGKILL;
  }

 private:
  pid_t pid_ = -1;           // the running child, -1 once reaped
  int status_ = kTimedOut;   // what Wait answers after the child was reaped
};

}  // namespace qbx::test
