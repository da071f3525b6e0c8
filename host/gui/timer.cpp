// The timer on a QTimer, with the re-entry guard.
#include "host/gui/timer.h"

#include <QTimer>

#include "host/gui/exception_display.h"

namespace host {

// Wraps a QTimer whose timeouts go to Tick, which runs OnTimer unless a tick is already running.
// The constructor starts from disabled and leaves the starting to SetEnabled. Enabling a timer
// that already runs does not restart its period, and a direct call of Tick works even while
// disabled.
Timer::Timer(int interval_ms, bool enabled)
    : timer_(std::make_unique<QTimer>()), interval_ms_(interval_ms), enabled_(false) {
  timer_->setInterval(interval_ms);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
  SetEnabled(enabled);
}

Timer::~Timer() { timer_->stop(); }

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    if (!timer_->isActive()) timer_->start();
  } else {
    timer_->stop();
  }
}

void Timer::SetInterval(int interval_ms) {
  interval_ms_ = interval_ms;
  timer_->setInterval(interval_ms);
  if (enabled_) timer_->start();
}

void Timer::Tick() {
  if (in_tick_) return;
  in_tick_ = true;
  RunHandler(OnTimer);
  in_tick_ = false;
}

}  // namespace host
