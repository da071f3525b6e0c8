// The scheduler's statistics jobs, run a slice at a time so that a tick
// returns to the event loop quickly also at 100,000 players:
//
//   launch job   RecomputeWeeklyTotals walk, BuildRankLists (at each launch
//                and relaunch of the server);
//   hourly job   CountDownBans walk, BuildRankLists, RecomputeWeeklyTotals
//                walk, then each report slot as a step of its own;
//   rollover     RollWeeklyStats walk.
//
// Jobs run one after the other in the order they were queued, each step in
// its order; a walk goes on from where its last slice stopped. Between
// slices every record is whole (each one is posted and committed on its
// own), so events handled in between read and change consistent records.
// Until the launch job ends, a welcome ranks the player by the rank lists
// built before it.
//
// An enabled report slot is sorted, prepared, exported and uploaded in
// slices as well (ReportSlots::proceed goes on from where it stopped). A
// disabled slot costs nothing and is passed over.
//
// A step that raises ends its job (the rest of that job is dropped, as a
// job run whole would stop there) and the failure goes on to the caller;
// the jobs queued after it still run.
//
// Thread safety: none; every call comes from the GUI thread.
#pragma once

#include <deque>
#include <functional>

#include "app/console/services/player_statistics.h"

namespace app {

class StatisticsJobs {
 public:
  using OutOfTime = PlayerStatistics::OutOfTime;
  // The hourly job's report slots (0 .. kReportSlotCount - 1).
  struct ReportSlots {
    std::function<bool(int slot)> enabled;
    std::function<void(int slot)> start;  // places a slot's run before its first step
    // Sort, prepare, export and upload the started slot until it is done
    // (true) or out_of_time stops it.
    std::function<bool(const OutOfTime& out_of_time)> proceed;
    std::function<void()> drop;  // drops the started slot's work under way
  };

  // stats is borrowed.
  StatisticsJobs(PlayerStatistics& stats, ReportSlots report_slots);
  StatisticsJobs(const StatisticsJobs&) = delete;
  StatisticsJobs& operator=(const StatisticsJobs&) = delete;

  // Queues the launch job, unless one is queued or running already: that
  // one's walk still reaches every record it has not passed.
  void QueueLaunchJob();
  void QueueHourlyJob();
  void QueueRollover();
  bool HourlyJobRunning() const;
  bool Idle() const { return jobs_.empty(); }

  // Runs the queued steps until none is left or out_of_time answers true
  // (asked after each record of a walk, within a report slot's steps and
  // after each other step).
  void RunSlice(const OutOfTime& out_of_time);

  // As the manager closes: a queued or running rollover runs to its end, so
  // that no player is left a week behind the others; launch and hourly jobs
  // are dropped (their walks leave every record whole, the ban countdown
  // does not count while the manager is closed, and a report slot under way
  // keeps the last whole file).
  void FinishForClose();

 private:
  enum class Step { kCountDownBans, kBuildRankLists, kRecomputeWeeklyTotals, kReportSlot, kRollWeeklyStats };
  enum class Kind { kLaunch, kHourly, kRollover };
  struct PlannedStep {
    Step step;
    int report_slot = 0;  // for kReportSlot
  };
  struct Job {
    Kind kind;
    std::deque<PlannedStep> steps;
    bool step_started = false;  // the front step is a walk or report slot already placed
  };
  // What became of the front step in this slice.
  enum class Progress {
    kDone,        // finished
    kPassedOver,  // finished without work (a disabled report slot)
    kMore,        // a walk or report slot whose slice time ran out
  };

  bool Queued(Kind kind) const;
  // The front step of job, or part of it when it is a walk or report slot.
  Progress RunStep(Job& job, const OutOfTime& out_of_time);

  PlayerStatistics& stats_;
  ReportSlots report_slots_;
  std::deque<Job> jobs_;  // front: the running job
};

}  // namespace app
