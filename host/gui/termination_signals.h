// SIGTERM and SIGINT (a logout, a service stop, Ctrl+C) turned into an event
// of the message loop, so the program can end the way closing its main
// window ends it instead of dying where it stands.
//
// The handler only writes the signal's number into a pipe; a socket notifier
// on the pipe's other end calls back inside the message loop, where any code
// may run.
//
// Thread safety: one instance per process, made and destroyed on the GUI thread.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace host {

class TerminationSignals {
 public:
  // Catches SIGTERM and SIGINT from now on; on_signal runs in the message
  // loop after signals were caught, once for the signals caught together;
  // signals caught while it runs are dropped. Raises std::runtime_error
  // when the pipe cannot be made.
  explicit TerminationSignals(std::function<void()> on_signal);
  // Gives both signals their default action back.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  // Empties the pipe and calls on_signal_ when it held a signal.
  void DeliverSignals();

  std::function<void()> on_signal_;
  int read_fd_ = -1;                          // the pipe's end the notifier watches
  int write_fd_ = -1;                         // the end the handler writes to
  bool delivering_ = false;                   // inside on_signal_
  std::unique_ptr<QSocketNotifier> notifier_;  // calls DeliverSignals in the loop
};

}  // namespace host
