// A timer with the switch, interval and tick handler the windows use.
//
// A tick whose handler is still running (because it opened a message box or
// another nested event loop) is skipped, not run inside itself; ticks missed
// that way are not made up. An exception from the handler goes to the
// exception display.
#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace host {

class Timer {
 public:
  Timer(int interval_ms, bool enabled);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  // Changing the interval of a running timer starts its period anew.
  void SetInterval(int interval_ms);
  int Interval() const { return interval_ms_; }

  // Runs one tick now, exactly as the timer would.
  void Tick();
  // True while the tick handler runs.
  bool InTick() const { return in_tick_; }

  std::function<void()> OnTimer;

 private:
  std::unique_ptr<QTimer> timer_;
  int interval_ms_;
  bool enabled_;
  bool in_tick_ = false;  // guards the handler against running inside itself
};

}  // namespace host
