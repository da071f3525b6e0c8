#include "host/gui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <QSocketNotifier>

namespace host {

namespace {

constexpr int kCaughtSignals[] = {SIGTERM, SIGINT};

// The pipe end the handler writes to; -1 while no instance catches.
std::atomic<int> signal_write_fd{-1};

extern "C" void WriteSignalNumber(int signal_number) {
  const int saved_errno = errno;
  const int fd = signal_write_fd.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(signal_number);
    // A full pipe already holds a signal to deliver; losing this one loses nothing.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kCaughtSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("Cannot make the signal pipe: ") + std::strerror(errno));
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { DeliverSignals(); });
  signal_write_fd.store(write_fd_);
  SetHandler(WriteSignalNumber);
}

TerminationSignals::~TerminationSignals() {
  SetHandler(SIG_DFL);
  signal_write_fd.store(-1);
  notifier_.reset();
  close(read_fd_);
  close(write_fd_);
}

void TerminationSignals::DeliverSignals() {
  char bytes[16];
  bool caught = false;
  while (read(read_fd_, bytes, sizeof bytes) > 0) caught = true;
  // A close that shows a message box runs a nested loop, where this is
  // called again: a repeated Ctrl+C must not start a second close.
  if (!caught || delivering_) return;
  delivering_ = true;
  try {
    on_signal_();
  } catch (...) {
    delivering_ = false;
    throw;
  }
  delivering_ = false;
}

}  // namespace host
