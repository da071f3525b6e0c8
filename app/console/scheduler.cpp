// The one-second tick (Timer2Timer) and the relaunch after a freeze or a crash.
//
// The period rule, used by every tick counter: when the counter is greater
// than its limit, the step acts and the counter becomes 0; otherwise the
// counter grows by 1. A step therefore acts every limit + 2 ticks, and a
// fractional limit v acts every floor(v) + 2 ticks. No counter is reset by a
// launch, a stop or a relaunch.
//
// The launch job, the hourly job and the weekly rollover walk every player
// record, which at 100,000 players takes minutes: they run in slices
// (StatisticsJobs), a share of each tick, so the console is read and the
// window answers meanwhile; so do the report slots of the hourly job
// (ReportSlotRun), whose preparing, exporting and uploading go on across
// ticks. Timer2 therefore keeps ticking through the hourly job.
#include <chrono>
#include <exception>
#include <string>

#include "app/console/console_parser.h"
#include "app/console/log_document.h"
#include "app/console/services/configuration_services.h"
#include "app/console/services/player_statistics.h"
#include "app/console/services/player_tables.h"
#include "app/console/supervisor.h"
#include "app/console/supervisor_ui.h"
#include "platform/clock.h"

namespace app {

namespace {

constexpr int kMapQueryLimit = 30;
constexpr int kProbeLimit = 60;
constexpr int kHourlyLimit = 3600;
constexpr int kSunday = 0;
// The statistics jobs' share of a tick, counted from its start, so that a
// tick returns to the event loop within about 100 ms while a job runs.
constexpr std::chrono::milliseconds kJobTimePerTick{50};

bool PeriodElapsed(std::int32_t& counter, double limit) {
  if (counter > limit) {
    counter = 0;
    return true;
  }
  ++counter;
  return false;
}

}  // namespace

void Supervisor::Timer2Timer() {
  const auto tick_start = std::chrono::steady_clock::now();
  // 1. The tick's time.
  state_.TickTime = clock_.ToLocal(clock_.Now());

  // 2. Match clock.
  ++state_.MatchSeconds;
  ui_.SetMatchTimeCaption("MatchTime: " + std::to_string(state_.MatchSeconds / 60) + ":" +
                          std::to_string(state_.MatchSeconds % 60));

  // 3, 4. Console lines, then the queues.
  parser_->ParseStep();
  stats_.ProcessWelcomeQueue();
  stats_.ProcessBanQueue();

  // 5. Map-name queries after a launch.
  if (PeriodElapsed(state_.MapQueryTicks, kMapQueryLimit) && state_.MapQueriesLeft > 0) {
    host_.SendServerCommand("net_GetCurrentMapName\n");
    --state_.MapQueriesLeft;
  }

  // 6. Freeze probe: a query still unanswered a whole period later while the
  // process lives means the server froze.
  if (state_.RestartPending == 0 && PeriodElapsed(state_.ProbeTicks, kProbeLimit)) {
    if (state_.MapQueryPending == 0) {
      host_.SendServerCommand("net_GetCurrentMapName\n");
      state_.MapQueryPending = 1;
    } else if (state_.ServerDown == 0) {
      RelaunchServer("TVNServerLauncher Froze.  ");
    }
  }

  // 7. Restart check: arm on a down server, relaunch one period later.
  if (PeriodElapsed(state_.RestartCheckTicks, ui_.RestartTimeSeconds())) {
    if (state_.RestartPending == 0) {
      if (state_.ServerDown == 1 && ui_.AnyRestartEventTicked()) state_.RestartPending = 1;
    } else {
      RelaunchServer("TVNServerLauncher Crashed.  ");
    }
  }

  // 8. Hourly job, run in slices (step 12). Its period counts only while
  // no hourly job is running, as it would with the job held in one tick,
  // so a job that outlasts the hour does not start again.
  if (!jobs_.HourlyJobRunning() && PeriodElapsed(state_.HourlyTicks, kHourlyLimit)) {
    jobs_.QueueHourlyJob();
  }

  // 9. Re-start label: counts restart periods of uninterrupted downtime.
  if (PeriodElapsed(state_.RestartLabelTicks, ui_.RestartTimeSeconds()) &&
      state_.ServerDown == 1) {
    ++state_.RestartCount;
    ui_.SetRestartCountCaption("Number of Re-Starts: " + std::to_string(state_.RestartCount));
  }

  // 10. Timed messages.
  for (int k = 0; k < ConsoleState::kAutoMessageCount; ++k) {
    std::int32_t period = config_.AutoMessageSeconds(k);
    if (PeriodElapsed(state_.AutoMessageTicks[k], period) && period != 0) {
      host_.SendServerCommand("say " + config_.AutoMessageText(k) + "\n");
    }
  }

  // 11. Midnight: save and clear the log in the first tick after hour 23;
  // after a Sunday, also roll the weekly statistics over.
  if (state_.MidnightPending == 1 && state_.TickTime.hour != 23) {
    host_.DrainOutput(false);
    std::string failure_note;
    bool saved = SaveLogBeforeClear(state_.TickTime.seconds, &failure_note);
    ClearLogWindow();
    if (!saved) log_.AppendLine(failure_note);
    state_.MidnightPending = 0;
    // Queued once: a rollover that fails half-way is not started again at
    // the next midnight, which would shift the records it did twice.
    if (state_.WeekRolloverPending == 1 && state_.TickTime.weekday != kSunday) {
      jobs_.QueueRollover();
      state_.WeekRolloverPending = 0;
    }
  }
  if (state_.TickTime.hour == 23) state_.MidnightPending = 1;
  if (state_.TickTime.weekday == kSunday) state_.WeekRolloverPending = 1;

  // 12. A slice of the queued statistics jobs.
  RunStatisticsJobs(tick_start);
}

void Supervisor::RunStatisticsJobs(std::chrono::steady_clock::time_point tick_start) {
  if (jobs_.Idle()) return;
  const auto deadline = tick_start + kJobTimePerTick;
  jobs_.RunSlice([deadline](std::chrono::steady_clock::duration next) {
    return std::chrono::steady_clock::now() + next >= deadline;
  });
}

void Supervisor::RelaunchServer(const std::string& prefix) {
  // Output still in the pipe belongs before the relaunch line.
  host_.DrainOutput(true);
  log_.AppendText(prefix + platform::FormatFixedTime(state_.TickTime) + "\n");
  std::string failure_note;
  bool saved = SaveLogBeforeClear(state_.TickTime.seconds, &failure_note);
  ClearLogWindow();
  host_.KillServer();
  state_.LastPeerId = 0;
  state_.ServerDown = 1;
  state_.RestartPending = 0;
  state_.MidnightPending = 0;
  state_.WeekRolloverPending = 0;
  state_.MapQueriesLeft = 0;
  ResetOnlineView();
  ClearLogWindow();
  if (!saved) log_.AppendLine(failure_note);
  StartServer();
  state_.RestartPending = 0;
}

}  // namespace app
