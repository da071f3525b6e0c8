// Local time conversion, the fixed time text and the replaceable clock.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace platform {
namespace {

// The time zone belongs to the whole process, so every test here sets the zone it needs, and
// TearDown puts UTC back for the tests that follow.
class ClockTest : public ::testing::Test {
 protected:
  void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    // The C library keeps the zone it has read; tzset makes it take up the changed variable.
    tzset();
  }
  void TearDown() override { SetZone("UTC"); }
};

TEST_F(ClockTest, ToLocalBreaksDownUtcSeconds) {
  SetZone("UTC");
  // 1000000000 seconds are 11574 whole days and 6400 seconds, which is 01:46:40.
  TickTime time = SystemClock().ToLocal(1000000000);
  EXPECT_EQ(time.seconds, 1000000000);
  EXPECT_EQ(time.year, 2001);
  EXPECT_EQ(time.month, 9);
  EXPECT_EQ(time.day, 9);
  EXPECT_EQ(time.hour, 1);
  EXPECT_EQ(time.minute, 46);
  EXPECT_EQ(time.second, 40);
  EXPECT_EQ(time.weekday, 0);  // Sunday
}

TEST_F(ClockTest, ToLocalFollowsTheTimeZone) {
  // A POSIX zone text counts hours west of UTC, so -2 lies to the east and 01:46 becomes 03:46 on
  // the same day.
  SetZone("XYZ-2");  // two hours east of UTC, no tz database needed
  TickTime time = SystemClock().ToLocal(1000000000);
  EXPECT_EQ(time.hour, 3);
  EXPECT_EQ(time.day, 9);
}

TEST_F(ClockTest, ToLocalOfTheEpoch) {
  SetZone("UTC");
  TickTime time = SystemClock().ToLocal(0);
  EXPECT_EQ(time.year, 1970);
  EXPECT_EQ(time.month, 1);
  EXPECT_EQ(time.day, 1);
  EXPECT_EQ(time.weekday, 4);  // Thursday
}

TEST_F(ClockTest, FormatFixedTimePadsDayAndTime) {
  SetZone("UTC");
  EXPECT_EQ(FormatFixedTime(SystemClock().ToLocal(1000000000)), "Sun Sep 09 01:46:40 2001");
  EXPECT_EQ(FormatFixedTime(SystemClock().ToLocal(0)), "Thu Jan 01 00:00:00 1970");
  // 2026-12-13 18:49:30 UTC, a Sunday with a two-digit day.
  EXPECT_EQ(FormatFixedTime(SystemClock().ToLocal(1797187770)), "Sun Dec 13 18:49:30 2026");
}

TEST_F(ClockTest, FormatFixedTimeOfOutOfRangeFieldsStaysDefined) {
  // The fields left alone keep their defaults, which the expected text shows to be the start of
  // 1970.
  TickTime time;
  time.weekday = 9;
  time.month = 13;
  EXPECT_EQ(FormatFixedTime(time), "??? ??? 01 00:00:00 1970");
}

TEST_F(ClockTest, SystemClockIsNow) {
  // Read before the clock under test, so it is a lower bound; two seconds allow for a slow run.
  std::int64_t before = std::time(nullptr);
  std::int64_t now = SystemClock().Now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
}

}  // namespace
}  // namespace platform
