// The scheduler's statistics jobs, run a slice at a time so that a tick
// returns to the event loop quickly also at 100,000 players:
//
//   hourly job   CountDownBans walk, BuildRankLists, RecomputeWeeklyTotals
//                walk, the report slots;
//   rollover     RollWeeklyStats walk.
//
// Jobs run one after the other in the order they were queued, each step in
// its order; a walk goes on from where its last slice stopped. Between
// slices every record is whole (each one is posted and committed on its
// own), so events handled in between read and change consistent records.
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
  // Answers true once the tick's time for jobs is used up.
  using OutOfTime = std::function<bool()>;

  // stats is borrowed; run_reports runs the hourly job's report slots.
  StatisticsJobs(PlayerStatistics& stats, std::function<void()> run_reports);
  StatisticsJobs(const StatisticsJobs&) = delete;
  StatisticsJobs& operator=(const StatisticsJobs&) = delete;

  void QueueHourlyJob();
  void QueueRollover();
  bool HourlyJobRunning() const;
  bool Idle() const { return jobs_.empty(); }

  // Runs the queued steps until none is left or out_of_time() answers true
  // (asked after each record of a walk and after each other step).
  void RunSlice(const OutOfTime& out_of_time);

  // As the manager closes: a queued or running rollover runs to its end, so
  // that no player is left a week behind the others; hourly jobs are
  // dropped (their walks leave every record whole, and the ban countdown
  // does not count while the manager is closed).
  void FinishForClose();

 private:
  enum class Step { kCountDownBans, kBuildRankLists, kRecomputeWeeklyTotals, kReports, kRollWeeklyStats };
  enum class Kind { kHourly, kRollover };
  struct Job {
    Kind kind;
    std::deque<Step> steps;
    bool walk_started = false;  // the front step is a walk already placed
  };

  // One step of the front job, or part of it when it is a walk; true when
  // that step is done.
  bool RunStep(Job& job, const OutOfTime& out_of_time);

  PlayerStatistics& stats_;
  std::function<void()> run_reports_;
  std::deque<Job> jobs_;  // front: the running job
};

}  // namespace app
