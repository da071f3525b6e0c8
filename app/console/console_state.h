// The supervisor's shared state: the flags, counters and last-seen values the
// parser, the scheduler, the main window and the player statistics read and
// write. One instance lives in the Supervisor; everything runs on the GUI
// thread, so nothing here is guarded.
#pragma once

#include <cstdint>
#include <string>

#include "app/console/token_table.h"
#include "platform/clock.h"

namespace app {

struct ConsoleState {
  static constexpr int kAutoMessageCount = 6;

  // Server life.
  std::int32_t ServerRunning = 0;        // 1 from a launch until the stop button
  std::int32_t ServerDown = 1;           // 1 while no live server process is known
  std::int32_t RestartCount = 0;         // shown after "Number of Re-Starts: "
  std::int32_t RestartPending = 0;       // crash found; the next restart check relaunches
  std::int32_t MapQueryPending = 0;      // 1 while a freeze-probe query is unanswered
  std::int32_t MidnightPending = 0;      // set in hour 23; next other hour saves the log
  std::int32_t WeekRolloverPending = 0;  // set on Sunday; next midnight step rolls over
  std::int32_t MapQueriesLeft = 0;       // map-name queries still to send

  // Parser.
  std::int32_t ParseIndex = 0;         // next log line to parse
  std::int32_t ScoreStatsPending = 0;  // next listing is a score listing
  std::int32_t LastPeerId = 0;         // PeerId of the last client-join line
  std::string LastPlayerIp;            // address of the last accepted connection
  std::string LastAccountNumber;       // account of the last client-join line
  std::int32_t MatchSeconds = 0;       // seconds since the last match start
  app::TokenTable TokenTable;          // the line being parsed

  // Scheduler tick counters (see the period rule in scheduler.cpp).
  std::int32_t MapQueryTicks = 0;
  std::int32_t ProbeTicks = 0;
  std::int32_t RestartCheckTicks = 0;
  std::int32_t HourlyTicks = 0;
  std::int32_t RestartLabelTicks = 0;  // zeroed by Timer1Timer while the server lives
  std::int32_t AutoMessageTicks[kAutoMessageCount] = {};

  platform::TickTime TickTime;  // local time of the current tick
  std::string BaseDirectory;    // folder of the database, logs and server files
};

}  // namespace app
