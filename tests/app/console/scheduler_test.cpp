// The one-second tick driven tick by tick with a settable clock: the period
// rule, freeze and crash relaunches, timed messages, the hourly job, the
// midnight save with the weekly rollover, and the log files.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/console/rtf_writer.h"
#include "tests/app/console/supervisor_fixture.h"

namespace app::testing {
namespace {

// Counts one-second ticks on top of the shared fixture. The counter grows only in Tick(), so a
// test that calls Timer2Timer() directly has to keep its own count.
class SchedulerTest : public SupervisorFixture {
 protected:
  // One second passes: the 10 ms poll runs, then the tick.
  void Tick() {
    // The clock moves before the timers run, so a tick that starts at 23:59:59 already sees
    // midnight. The poll comes first so that waiting output can be parsed in the same tick.
    ++clock.now;
    supervisor->Timer1Timer();
    supervisor->Timer2Timer();
    ++ticks;
    // Replies are written after both timers, so a query sent in one tick is read by the poll of
    // the next. The index passes each recorded command once, which gives a query a single reply.
    if (answer_map_queries) {
      for (; answered < process->commands.size(); ++answered) {
        if (process->commands[answered] == "net_GetCurrentMapName\n") {
          process->Write(Stamped("Current map name is Forest Outpost\n"));
        }
      }
    }
  }
  void TickUntil(int tick) {
    while (ticks < tick) Tick();
  }
  std::string LogPath(const std::string& name) const { return base_directory + "/logs/" + name; }

  int ticks = 0;
  bool answer_map_queries = false;
  std::size_t answered = 0;
};

// The period is the whole part of the limit plus two: 2.5 gives 2 + 2 = 4 and 3.9 gives 3 + 2 = 5,
// so fractions are cut and not rounded. Nothing is launched, so the server counts as down.
TEST_F(SchedulerTest, PeriodRuleActsEveryLimitPlusTwoTicks) {
  // The re-start label counts restart periods while the server is down.
  const std::vector<std::pair<double, int>> cases = {{60, 62}, {2, 4}, {2.5, 4}, {3.9, 5}};
  for (const auto& [limit, period] : cases) {
    SCOPED_TRACE(limit);
    ui.restart_time = limit;
    state().RestartLabelTicks = 0;
    state().RestartCount = 0;
    // For a period of 4 the loop runs 11 ticks, which hold two periods, and the twelfth completes
    // the third. The clock stands still: the period counts ticks, not time.
    for (int tick = 1; tick < period * 3; ++tick) supervisor->Timer2Timer();
    EXPECT_EQ(state().RestartCount, 2);
    supervisor->Timer2Timer();
    EXPECT_EQ(state().RestartCount, 3);
    EXPECT_EQ(ui.restart_count, "Number of Re-Starts: 3");
  }
}

// 59 seconds plus two ticks is 61, or 1 minute and 1 second; the seconds get no leading zero.
TEST_F(SchedulerTest, MatchClockCaption) {
  state().MatchSeconds = 59;
  Tick();
  Tick();
  EXPECT_EQ(ui.match_time, "MatchTime: 1:1");
}

// The probe goes out at tick 62. The next one, at tick 2 * 62 = 124, finds it still unanswered,
// and that sets off the relaunch.
TEST_F(SchedulerTest, ServerThatNeverAnswersIsRelaunchedAtTheSecondProbe) {
  Launch();
  TickUntil(62);
  EXPECT_EQ(state().MapQueryPending, 1);
  EXPECT_EQ(process->starts.size(), 1u);
  TickUntil(123);
  EXPECT_EQ(process->starts.size(), 1u);
  // Output the poll has not moved yet still lands in the saved log.
  process->Write(Stamped("unread output\n"));
  // Tick() would poll first and move the line into the log, so the clock and the tick are driven
  // by hand. The relaunch itself has to read the waiting output.
  clock.now += 1;
  supervisor->Timer2Timer();  // tick 124, no poll before it
  EXPECT_EQ(process->starts.size(), 2u);
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(state().MapQueryPending, 1);  // left outstanding by the relaunch
  EXPECT_EQ(state().ServerDown, 0);
  EXPECT_EQ(state().MapQueriesLeft, 2);
  EXPECT_EQ(ui.launch_button, "Running...");
  EXPECT_EQ(log.LineCount(), 0u);

  const std::string name = std::to_string(clock.now) + ".log";
  ASSERT_EQ(LogFiles(), std::vector<std::string>{name});
  std::string saved = ReadFile(LogPath(name));
  std::string unread = saved.find("unread output") == std::string::npos ? "" : "found";
  EXPECT_EQ(unread, "found");
  std::string relaunch_line;
  AppendRtfText("TVNServerLauncher Froze.  " + platform::FormatFixedTime(clock.ToLocal(clock.now)),
                &relaunch_line);
  // The paragraph end and closing brace right behind the text show that the relaunch line is the
  // last in the file. The waiting output has to be read before that line is added.
  EXPECT_NE(saved.find(relaunch_line + "\\par\n}"), std::string::npos) << saved;
  EXPECT_LT(saved.find("unread output"), saved.find(relaunch_line));
}

TEST_F(SchedulerTest, ServerThatAnswersEveryProbeIsNeverRelaunched) {
  answer_map_queries = true;
  Launch();
  TickUntil(700);
  EXPECT_EQ(process->starts.size(), 1u);
  EXPECT_EQ(state().RestartCount, 0);
  EXPECT_EQ(ui.current_map, "Current Map: Forest Outpost    ");
}

// The crash comes after tick 10, yet the checks stay at ticks 62 and 124, so a crash does not
// restart the period. The first check marks the relaunch as pending and the second carries it out.
TEST_F(SchedulerTest, CrashedServerIsRelaunchedAtTheSecondRestartCheckWhenServerCrashIsTicked) {
  ui.restart_event_ticked = true;
  answer_map_queries = true;
  Launch();
  TickUntil(10);
  process->running = false;
  TickUntil(62);
  EXPECT_EQ(state().RestartPending, 1);
  EXPECT_EQ(process->starts.size(), 1u);
  TickUntil(123);
  EXPECT_EQ(process->starts.size(), 1u);
  Tick();
  EXPECT_EQ(process->starts.size(), 2u);
  EXPECT_EQ(state().RestartPending, 0);
  std::string saved = ReadFile(LogPath(std::to_string(clock.now) + ".log"));
  EXPECT_NE(saved.find("TVNServerLauncher Crashed.  "), std::string::npos);
  EXPECT_EQ(stats.CountOf("ClearOnlineList()"), 1u);
  EXPECT_EQ(tables.Table1FilterText(), stats.online_filter_text);
}

// The first tick's poll already sees the process gone, so the label counter runs from tick 1 and 3
// * 62 = 186 ticks hold three periods. The count rises without a process being started.
TEST_F(SchedulerTest, CrashedServerStaysDownWithoutEventsAndTheCounterRises) {
  Launch();
  process->running = false;
  TickUntil(62 * 3);
  EXPECT_EQ(process->starts.size(), 1u);
  EXPECT_EQ(state().RestartCount, 3);
}

// A message set to 5 seconds goes out every 5 + 2 = 7 ticks. A period of 0 switches the message
// off; taken as a limit it would mean every 2 ticks.
TEST_F(SchedulerTest, TimedMessagesFollowTheirPeriods) {
  record.AutoMessageSeconds[0] = 5;
  config::WriteFixedText(record.AutoMessageTexts[0], "visit our site");
  record.AutoMessageSeconds[1] = 0;
  config::WriteFixedText(record.AutoMessageTexts[1], "never");
  answer_map_queries = true;
  Launch();
  std::vector<int> sent_at;
  for (int tick = 1; tick <= 21; ++tick) {
    std::size_t before = process->commands.size();
    Tick();
    for (std::size_t i = before; i < process->commands.size(); ++i) {
      EXPECT_NE(process->commands[i], "say never\n");
      if (process->commands[i] == "say visit our site\n") sent_at.push_back(tick);
    }
  }
  EXPECT_EQ(sent_at, (std::vector<int>{7, 14, 21}));
}

// At 3600 the first tick only counts on, and the next one runs the job. With single-slice steps
// the whole job fits in that one tick.
TEST_F(SchedulerTest, HourlyJobExportsAndUploadsEachEnabledSlotInOrder) {
  record.ReportEnabled[1] = 1;
  config::WriteFixedText(record.ReportTemplatePath[1], "/r/one.fr4");
  record.ReportEnabled[3] = 1;
  record.ReportFtpUpload[3] = 1;
  config::WriteFixedText(record.ReportTemplatePath[3], "/r/three.fr4");
  record.ReportFtpUpload[5] = 1;  // not enabled: nothing
  state().HourlyTicks = 3600;
  supervisor->Timer2Timer();
  EXPECT_EQ(stats.CountNamed("CountDownBans"), 0u);
  supervisor->Timer2Timer();
  EXPECT_EQ(stats.CountOf("CountDownBans()"), 1u);
  // Slot 1 finishes its export before slot 3 begins, and slot 3 uploads after its own export. Slot
  // 5 has an upload set but is not enabled, so it appears nowhere.
  const std::vector<std::string> both_slots = {
      "ReportSortIndexName(1)", "LoadReportTemplate(/r/one.fr4)", "StartPreparingReport()",
      "ContinuePreparingReport()", "StartExportingReport(1)", "ContinueExportingReport()",
      "ReportSortIndexName(3)", "LoadReportTemplate(/r/three.fr4)", "StartPreparingReport()",
      "ContinuePreparingReport()", "StartExportingReport(3)", "ContinueExportingReport()",
      "ApplyFtpSettings(3)", "StartFtpUpload()", "ContinueFtpUpload()"};
  EXPECT_EQ(config.Calls(), both_slots);
  EXPECT_EQ(tables.Calls(), (std::vector<std::string>{"SetTable2IndexName(Slot1Index)",
                                                      "SetTable2IndexName(Slot3Index)"}));
  EXPECT_TRUE(ui.timer2_switches.empty()) << "Timer2 keeps ticking through the reports";
  EXPECT_EQ(state().HourlyTicks, 0);
  supervisor->Timer2Timer();
  EXPECT_EQ(config.Calls(), both_slots) << "the job has ended";
}

TEST_F(SchedulerTest, HourlyJobWithNoSlotsOnlyRunsTheStatistics) {
  state().HourlyTicks = 3601;
  supervisor->Timer2Timer();
  EXPECT_EQ(stats.Calls(), (std::vector<std::string>{"ProcessWelcomeQueue()", "ProcessBanQueue()",
                                                     "CountDownBans()", "BuildRankLists()",
                                                     "RecomputeWeeklyTotals()"}));
  EXPECT_TRUE(config.Calls().empty());
}

TEST_F(SchedulerTest, MidnightSavesTheLogAndMondayRollsTheWeekOver) {
  // Sunday 2001-09-09 23:59:58 UTC.
  clock.now = 1000079998 - 1;
  AddLines({"yesterday's line"});
  // This tick lands on 23:59:58 and only arms the save. The one at 23:59:59 must not save yet; the
  // date has to change first.
  Tick();
  EXPECT_EQ(state().MidnightPending, 1);
  EXPECT_EQ(state().WeekRolloverPending, 1);
  Tick();
  EXPECT_TRUE(LogFiles().empty());
  EXPECT_EQ(stats.CountOf("RollWeeklyStats()"), 0u);
  Tick();  // Monday 00:00:00
  EXPECT_EQ(LogFiles(), std::vector<std::string>{"1000080000.log"});
  EXPECT_NE(ReadFile(LogPath("1000080000.log")).find("yesterday's line"), std::string::npos);
  EXPECT_EQ(log.LineCount(), 0u);
  // The parse index goes back to 0 together with the cleared log, or it would point past the lines
  // that come next.
  EXPECT_EQ(state().ParseIndex, 0);
  EXPECT_EQ(state().MidnightPending, 0);
  EXPECT_EQ(stats.CountOf("RollWeeklyStats()"), 1u);
  EXPECT_EQ(state().WeekRolloverPending, 0);
}

TEST_F(SchedulerTest, SaturdayMidnightSavesWithoutRollover) {
  clock.now = 1000079998 - 86400 - 1;  // Saturday 23:59:57
  Tick();
  Tick();
  Tick();  // Sunday 00:00:00
  EXPECT_EQ(LogFiles().size(), 1u);
  EXPECT_EQ(stats.CountOf("RollWeeklyStats()"), 0u);
  EXPECT_EQ(state().WeekRolloverPending, 1);
}

// Saves in the same second would share a name, so the second and third get -1 and -2. In the
// expected order '-' sorts before '.', which puts the first save last.
TEST_F(SchedulerTest, LogFileNamesNeverReplaceAnEarlierSave) {
  AddLines({"one"});
  std::string error;
  ASSERT_TRUE(supervisor->SaveLogWindow(1000000000, &error)) << error;
  ASSERT_TRUE(supervisor->SaveLogWindow(1000000000, &error)) << error;
  ASSERT_TRUE(supervisor->SaveLogWindow(1000000000, &error)) << error;
  EXPECT_EQ(LogFiles(), (std::vector<std::string>{"1000000000-1.log", "1000000000-2.log",
                                                  "1000000000.log"}));
}

TEST_F(SchedulerTest, FailedSaveIsReportedAndTheRelaunchGoesOn) {
  state().BaseDirectory = base_directory + "/missing/folder";
  Launch();
  AddLines({"old line"});
  supervisor->RelaunchServer("TVNServerLauncher Froze.  ");
  EXPECT_EQ(process->starts.size(), 2u);
  // A single line means that the old one is gone although it could not be saved. The note is added
  // after the clearing, or it would be lost too.
  ASSERT_EQ(log.LineCount(), 1u);
  EXPECT_EQ(log.Line(0).rfind("Could not save the log file: ", 0), 0u) << log.Line(0);
  // The note is parsed like any other line and matches no phrase.
  stats.ClearCalls();
  supervisor->ParseStep();
  EXPECT_TRUE(stats.Calls().empty());
}

// The first tick lands on 23:59:59 here, one second later than in the Monday test, and the save is
// armed there as well. Its failure does not hold back the rollover, and it is not left pending for
// another try.
TEST_F(SchedulerTest, FailedMidnightSaveStillClearsAndEndsThePendingSave) {
  state().BaseDirectory = base_directory + "/missing/folder";
  clock.now = 1000079998;  // Sunday 23:59:58
  Tick();
  Tick();  // Monday 00:00:00
  EXPECT_EQ(state().MidnightPending, 0);
  EXPECT_EQ(stats.CountOf("RollWeeklyStats()"), 1u);
  ASSERT_EQ(log.LineCount(), 1u);
  EXPECT_EQ(log.Line(0).rfind("Could not save the log file: ", 0), 0u);
}

// The first three failures come before the export starts, so their notes say "not exported"; the
// last two come after it. Slots count from 0 and notes from 1, so slot 0 is Report 1.
TEST_F(SchedulerTest, AFailedReportStepIsNotedAndTheRunGoesOn) {
  // Slot 0 fails at one step; slot 2 must run whole all the same.
  struct Case {
    std::string failing_call;
    bool exported;  // whether slot 0 started its export
    std::string note;
  };
  const Case cases[] = {
      {"LoadReportTemplate(/r/zero.fr4)", false, "Report 1: not exported: LoadReportTemplate(/r/zero.fr4) failed"},
      {"StartPreparingReport()", false, "Report 1: not exported: StartPreparingReport() failed"},
      {"ContinuePreparingReport()", false, "Report 1: not exported: ContinuePreparingReport() failed"},
      {"StartExportingReport(0)", true, "Report 1: StartExportingReport(0) failed"},
      {"ContinueExportingReport()", true, "Report 1: ContinueExportingReport() failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_call);
    record = config::ConfigRecord{};
    for (int slot : {0, 2}) {
      record.ReportEnabled[slot] = 1;
      record.ReportFtpUpload[slot] = 1;
    }
    config::WriteFixedText(record.ReportTemplatePath[0], "/r/zero.fr4");
    config.ClearCalls();
    // The failure strikes one call: slot 2 makes the same StartPreparingReport() call in its turn,
    // yet no second note is expected.
    config.failing_call = c.failing_call;
    log.Clear();
    RunHourlyJob(*supervisor);
    EXPECT_EQ(config.CountOf("StartExportingReport(0)"), c.exported ? 1u : 0u);
    EXPECT_EQ(config.CountOf("ApplyFtpSettings(0)"), 1u) << "the upload does not hang on the export";
    EXPECT_EQ(config.CountOf("StartExportingReport(2)"), 1u);
    EXPECT_EQ(config.CountOf("ContinueFtpUpload()"), 2u);
    EXPECT_EQ(LogLines(), std::vector<std::string>{c.note});
  }
}

TEST_F(SchedulerTest, FailedUploadsAreNotedPerSlot) {
  for (const char* failing : {"StartFtpUpload()", "ContinueFtpUpload()"}) {
    SCOPED_TRACE(failing);
    for (int slot : {4, 6}) {
      record.ReportEnabled[slot] = 1;
      record.ReportFtpUpload[slot] = 1;
    }
    config.ClearCalls();
    log.Clear();
    config.failing_call = failing;
    RunHourlyJob(*supervisor);
    EXPECT_EQ(LogLines(), std::vector<std::string>{std::string("Report 5: ") + failing + " failed"});
    EXPECT_EQ(config.CountOf("StartFtpUpload()"), 2u);
  }
}

// Raises from the export step instead of returning false. The call is recorded before the throw,
// so the tests can still count the slots that got this far.
class ThrowingExport : public RecordingConfigurationServices {
 public:
  using RecordingConfigurationServices::RecordingConfigurationServices;
  bool StartExportingReport(int slot, std::string* error) override {
    RecordingConfigurationServices::StartExportingReport(slot, error);
    throw std::runtime_error("disk full");
  }
};

// A supervisor whose statistics or report code raise, ticked once into its
// hourly job.
template <class Statistics, class Configuration>
struct RaisingHourlyJob {
  config::ConfigRecord record{};
  RecordingUi ui;
  LogDocument log;
  Statistics stats;
  Configuration config{record};
  RecordingPlayerTables tables;
  FakeClock clock;
  // Members are built in the order they are declared, so supervisor has to stay last: it is made
  // from those above and destroyed before them.
  Supervisor supervisor{ui, log, stats, config, tables, clock, std::make_unique<ScriptedProcess>()};

  void Tick() {
    supervisor.State().HourlyTicks = 3601;
    supervisor.Timer2Timer();
  }
};

// A raise weighs more than a step that returns false: the slot ends at once, its upload is skipped
// and its report work is dropped. The exception stays inside the tick, so slot 1 still gets its
// turn.
TEST(SchedulerHourlyJob, AReportThatRaisesIsNotedItsWorkDroppedAndTheNextSlotRuns) {
  RaisingHourlyJob<RecordingPlayerStatistics, ThrowingExport> job;
  job.record.ReportEnabled[0] = 1;
  job.record.ReportFtpUpload[0] = 1;
  job.record.ReportEnabled[1] = 1;
  EXPECT_NO_THROW(job.Tick());
  EXPECT_EQ(job.config.CountOf("StartExportingReport(1)"), 1u) << "the next slot runs";
  EXPECT_EQ(job.config.CountOf("DropReportWork()"), 2u);
  EXPECT_EQ(job.config.CountOf("ApplyFtpSettings(0)"), 0u) << "the raise ends the slot";
  ASSERT_EQ(job.log.LineCount(), 2u);
  EXPECT_EQ(job.log.Line(0), "Report 1: stopped: disk full");
  EXPECT_EQ(job.log.Line(1), "Report 2: stopped: disk full");
}

// An exception from a statistics walk, unlike one from a report, leaves Timer2Timer(). The job is
// gone by then, so the next hour starts a new one from CountDownBans().
TEST(SchedulerHourlyJob, AFailingWalkEndsItsJobAndTheNextHourRunsItAgain) {
  RaisingHourlyJob<RecordingPlayerStatistics, RecordingConfigurationServices> job;
  job.record.ReportEnabled[0] = 1;
  job.stats.failing_call = "RecomputeWeeklyTotals";
  EXPECT_THROW(job.Tick(), std::runtime_error);
  EXPECT_EQ(job.config.CountOf("StartExportingReport(0)"), 0u) << "the reports follow the recompute";
  EXPECT_TRUE(job.ui.timer2_switches.empty()) << "Timer2 keeps ticking";

  job.stats.failing_call.clear();
  job.stats.ClearCalls();
  job.supervisor.Timer2Timer();
  EXPECT_EQ(job.stats.CountNamed("RecomputeWeeklyTotals"), 0u) << "the failed job is not resumed";
  job.Tick();
  EXPECT_EQ(job.stats.CountOf("CountDownBans()"), 1u);
  EXPECT_EQ(job.config.CountOf("StartExportingReport(0)"), 1u);
}

// The walks take several ticks each; every tick still reads the console and
// serves the queues.
class SlicedJobsTest : public SchedulerTest {
 protected:
  // The ban countdown, the weekly totals and the rollover now take three slices each, while
  // BuildRankLists() stays whole. A walk is recorded when its last slice is done, not when it
  // starts.
  SlicedJobsTest() { stats.walk_slices = 3; }
  std::vector<std::string> JobCalls() const {
    std::vector<std::string> jobs;
    for (const std::string& call : stats.Calls()) {
      if (call.rfind("Process", 0) != 0) jobs.push_back(call);
    }
    return jobs;
  }
};

// Ticks 1 to 3 count down the bans; tick 3 also builds the rank lists and starts the totals, which
// end in tick 5. The report prepares in ticks 5 and 6 and exports in 6 and 7, because a finished
// step hands over within the same tick.
TEST_F(SlicedJobsTest, TheHourlyJobRunsInSlicesAndDoesNotStartAgainWhileItRuns) {
  record.ReportEnabled[2] = 1;
  config.report_slices = 2;
  state().HourlyTicks = 3601;
  Tick();
  EXPECT_TRUE(JobCalls().empty());
  // The hour passes again while the job runs: it does not start twice.
  state().HourlyTicks = 3601;
  Tick();
  Tick();
  EXPECT_EQ(JobCalls(), (std::vector<std::string>{"CountDownBans()", "BuildRankLists()"}));
  Tick();
  EXPECT_TRUE(config.Calls().empty());
  Tick();
  EXPECT_EQ(JobCalls(), (std::vector<std::string>{"CountDownBans()", "BuildRankLists()",
                                                 "RecomputeWeeklyTotals()"}));
  // The report slot follows in the same tick and goes on across the next ones.
  EXPECT_EQ(config.Calls(), (std::vector<std::string>{"ReportSortIndexName(2)", "LoadReportTemplate()",
                                                     "StartPreparingReport()"}));
  Tick();
  EXPECT_EQ(config.Calls().back(), "StartExportingReport(2)");
  Tick();
  EXPECT_EQ(config.Calls().back(), "ContinueExportingReport()");
  EXPECT_EQ(config.report_slices_run, 4) << "preparing and exporting took two slices each";
  EXPECT_TRUE(ui.timer2_switches.empty());
  EXPECT_EQ(stats.CountOf("ProcessWelcomeQueue()"), 7u) << "every tick served the queues";
  EXPECT_EQ(state().HourlyTicks, 3601) << "the period waited for the job";
  // The count stood at 3601 during the job, so this eighth tick starts the next one at once. Three
  // slices of bans, three of totals and one new slice make 7.
  Tick();
  EXPECT_EQ(state().HourlyTicks, 0);
  EXPECT_EQ(stats.slices_run, 7) << "the next hour's job began";
}

// The launch queues the totals and then the rank lists. If a relaunch queued them again, the
// totals would appear once more in the lists below.
TEST_F(SlicedJobsTest, ALaunchRecomputesTheTotalsInSlicesThenRanksAndARelaunchAddsNoSecondJob) {
  Launch();
  Tick();
  Tick();
  EXPECT_TRUE(JobCalls().empty());
  supervisor->RelaunchServer("TVNServerLauncher Froze.  ");
  stats.ClearCalls();
  state().HourlyTicks = 3601;
  Tick();  // the launch job ends; the hourly job queued behind it begins
  EXPECT_EQ(JobCalls(), (std::vector<std::string>{"RecomputeWeeklyTotals()", "BuildRankLists()"}));
  TickUntil(10);
  EXPECT_EQ(JobCalls(), (std::vector<std::string>{"RecomputeWeeklyTotals()", "BuildRankLists()", "CountDownBans()",
                                                 "BuildRankLists()", "RecomputeWeeklyTotals()"}));
  // ClearCalls() leaves slices_run alone, so the two launch slices that ran before it are among
  // the nine.
  EXPECT_EQ(stats.slices_run, 9) << "three walks of three slices";
}

TEST_F(SlicedJobsTest, AMidnightRolloverWaitsForTheRunningHourlyJob) {
  clock.now = 1000079998 - 3;  // Sunday 23:59:56
  state().HourlyTicks = 3601;
  TickUntil(6);                // Monday 00:00:02
  // The pending mark is cleared when the rollover is queued, not when it has run:
  // RollWeeklyStats() is still missing from the calls below.
  EXPECT_EQ(state().WeekRolloverPending, 0);
  EXPECT_EQ(JobCalls(), (std::vector<std::string>{"CountDownBans()", "BuildRankLists()",
                                                 "RecomputeWeeklyTotals()"}));
  TickUntil(9);
  EXPECT_EQ(JobCalls().back(), "RollWeeklyStats()");
  EXPECT_EQ(stats.CountOf("RollWeeklyStats()"), 1u);
}

// The close runs the rollover's third slice itself, since it cannot wait for another tick. A total
// of 3 shows that it runs no slice of the queued hourly job.
TEST_F(SlicedJobsTest, ClosingFinishesARunningRolloverAndDropsTheHourlyJob) {
  clock.now = 1000079998;  // Sunday 23:59:58
  Tick();
  Tick();  // Monday 00:00:00: the rollover's first slice
  state().HourlyTicks = 3601;
  Tick();  // its second, and the hourly job queued behind it
  EXPECT_EQ(stats.CountNamed("RollWeeklyStats"), 0u);
  stats.ClearCalls();
  supervisor->FormClose();
  EXPECT_EQ(JobCalls(), (std::vector<std::string>{"RollWeeklyStats()"}));
  EXPECT_EQ(stats.slices_run, 3);
}

TEST_F(SlicedJobsTest, ClosingDropsAReportSlotUnderWay) {
  // Replaces the constructor's three slices, so that the walks fit in the first tick and the
  // report slot is reached there.
  stats.walk_slices = 1;
  config.report_slices = 3;
  record.ReportEnabled[0] = 1;
  state().HourlyTicks = 3601;
  Tick();  // the walks, then the slot's first slice of preparing
  ASSERT_EQ(config.Calls().back(), "StartPreparingReport()");
  supervisor->FormClose();
  EXPECT_EQ(config.Calls().back(), "DropReportWork()");
  EXPECT_EQ(config.CountOf("StartExportingReport(0)"), 0u);
}

// The stop keeps the job but drops the half-prepared report, so after the launch the slot has
// nothing to go on from and repeats its first step.
TEST_F(SlicedJobsTest, StoppingTheServerReleasesAReportSlotUnderWayAndTheNextLaunchRunsItAgain) {
  stats.walk_slices = 1;
  config.report_slices = 3;
  record.ReportEnabled[0] = 1;
  Launch();
  state().HourlyTicks = 3601;
  Tick();
  ASSERT_EQ(config.Calls().back(), "StartPreparingReport()");
  supervisor->LaunchButtonClick();  // stop: no tick comes until the next launch
  EXPECT_EQ(config.Calls().back(), "DropReportWork()");
  config.ClearCalls();
  Launch();
  TickUntil(8);
  EXPECT_EQ(config.Calls().front(), "ReportSortIndexName(0)") << "the slot starts again from its first step";
  EXPECT_EQ(config.CountOf("ContinuePreparingReport()"), 1u);
  EXPECT_EQ(config.CountOf("ContinueExportingReport()"), 1u);
}

TEST_F(SlicedJobsTest, ARolloverThatFailsAtTheCloseIsNoted) {
  clock.now = 1000079998;
  Tick();
  Tick();
  stats.failing_call = "RollWeeklyStats";
  supervisor->FormClose();
  // The note goes into the log the close saves.
  int noted = 0;
  // The midnight save has already left a file of its own, so all files are searched and the note
  // must be in just one.
  for (const std::string& file : LogFiles()) {
    if (ReadFile(LogPath(file)).find("Weekly rollover stopped: RollWeeklyStats failed") != std::string::npos) {
      ++noted;
    }
  }
  EXPECT_EQ(noted, 1);
}

}  // namespace
}  // namespace app::testing
