// The timer: switch and interval, real ticks, the re-entry guard and the
// exception display of its handler.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "host/gui/exception.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "host/gui/timer.h"
#include "tests/host/gui/test_application.h"

namespace host {
namespace {

// Lets the event loop run until done() or the time is up.
template <typename Done>
bool RunEventsUntil(Done done, int limit_ms = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

TEST(TimerTest, KeepsSwitchAndInterval) {
  testing::TestApplication();
  Timer timer(1000, false);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  timer.SetEnabled(true);
  timer.SetInterval(10);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 10);
}

TEST(TimerTest, EnabledTimerTicksAndDisabledOneDoesNot) {
  testing::TestApplication();
  int ticks = 0;
  Timer timer(5, true);
  timer.OnTimer = [&] { ++ticks; };
  EXPECT_TRUE(RunEventsUntil([&] { return ticks >= 3; }));
  timer.SetEnabled(false);
  const int stopped_at = ticks;
  RunEventsUntil([] { return false; }, 50);
  EXPECT_EQ(ticks, stopped_at);
}

TEST(TimerTest, TickDuringNestedEventLoopOfItsOwnHandlerIsSkipped) {
  testing::TestApplication();
  Timer timer(5, true);
  int entered = 0;
  int depth = 0;
  int deepest = 0;
  timer.OnTimer = [&] {
    ++entered;
    ++depth;
    deepest = std::max(deepest, depth);
    if (entered == 1) {
      // Like a message box opened by the handler: other events go on meanwhile.
      QEventLoop nested;
      QTimer::singleShot(60, &nested, &QEventLoop::quit);
      nested.exec();
    }
    --depth;
  };
  EXPECT_TRUE(RunEventsUntil([&] { return entered >= 3; }));
  EXPECT_EQ(deepest, 1);
}

TEST(TimerTest, FailingHandlerIsShownAndTheTimerGoesOn) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  Timer timer(1000, false);
  int runs = 0;
  timer.OnTimer = [&] {
    ++runs;
    throw Exception("tick failed");
  };
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(presenter.messages.size(), 2u);
  EXPECT_EQ(presenter.messages[0].text, "tick failed");
  EXPECT_FALSE(timer.InTick());
}

}  // namespace
}  // namespace host
