/*
 * Keeps a queue of jobs, each a queue of steps, and works through it in time slices. The Queue
 * methods append whole jobs; RunSlice takes the front step of the front job, has RunStep carry it
 * on, and removes it once finished. A step cut short stays at the front with step_started set, so
 * the next slice continues it instead of placing it again.
 */
#include "app/console/statistics_jobs.h"

#include <utility>

#include "app/console/services/configuration_services.h"

namespace app {

namespace {

using PlayerWalk = PlayerStatistics::PlayerWalk;

// Asks only whether the time is already used up, as no length is known for the step that follows.
constexpr std::chrono::steady_clock::duration kNothingMore{0};

}  // namespace

StatisticsJobs::StatisticsJobs(PlayerStatistics& stats, ReportSlots report_slots)
    : stats_(stats), report_slots_(std::move(report_slots)) {}

// The running job stays in the queue until its last step ends, so it counts as queued here.
bool StatisticsJobs::Queued(Kind kind) const {
  for (const Job& job : jobs_) {
    if (job.kind == kind) return true;
  }
  return false;
}

void StatisticsJobs::QueueLaunchJob() {
  if (Queued(Kind::kLaunch)) return;
  jobs_.push_back({Kind::kLaunch, {{Step::kRecomputeWeeklyTotals}, {Step::kBuildRankLists}}});
}

void StatisticsJobs::QueueHourlyJob() {
  Job job{Kind::kHourly, {{Step::kCountDownBans}, {Step::kBuildRankLists}, {Step::kRecomputeWeeklyTotals}}};
  for (int slot = 0; slot < kReportSlotCount; ++slot) job.steps.push_back({Step::kReportSlot, slot});
  jobs_.push_back(std::move(job));
}

void StatisticsJobs::QueueRollover() { jobs_.push_back({Kind::kRollover, {{Step::kRollWeeklyStats}}}); }

bool StatisticsJobs::HourlyJobRunning() const { return Queued(Kind::kHourly); }

StatisticsJobs::Progress StatisticsJobs::RunStep(Job& job, const OutOfTime& out_of_time) {
  const auto walk = [&](PlayerWalk which) {
    if (!job.step_started) {
      stats_.StartWalk(which);
      job.step_started = true;
    }
    if (!stats_.ContinueWalk(which, out_of_time)) return Progress::kMore;
    job.step_started = false;
    return Progress::kDone;
  };
  const PlannedStep& front = job.steps.front();
  switch (front.step) {
    case Step::kCountDownBans: return walk(PlayerWalk::kCountDownBans);
    case Step::kRecomputeWeeklyTotals: return walk(PlayerWalk::kRecomputeWeeklyTotals);
    case Step::kRollWeeklyStats: return walk(PlayerWalk::kRollWeeklyStats);
    case Step::kBuildRankLists: stats_.BuildRankLists(); return Progress::kDone;
    case Step::kReportSlot:
      if (!job.step_started) {
        // Asked only before the start: a slot disabled while under way is still carried to its
        // end.
        if (!report_slots_.enabled(front.report_slot)) return Progress::kPassedOver;
        report_slots_.start(front.report_slot);
        job.step_started = true;
      }
      if (!report_slots_.proceed(out_of_time)) return Progress::kMore;
      job.step_started = false;
      return Progress::kDone;
  }
  return Progress::kDone;
}

void StatisticsJobs::RunSlice(const OutOfTime& out_of_time) {
  while (!jobs_.empty()) {
    Job& job = jobs_.front();
    Progress progress = Progress::kDone;
    try {
      progress = RunStep(job, out_of_time);
    } catch (...) {
      // Dropping the job also drops its step_started, so the next call begins with the following
      // job.
      jobs_.pop_front();
      throw;
    }
    if (progress == Progress::kMore) return;
    job.steps.pop_front();
    if (job.steps.empty()) jobs_.pop_front();
    // Disabled slots skip the time check: with slots 0 and 1 disabled and 2 enabled, one slice
    // passes both and starts slot 2.
    if (progress == Progress::kDone && out_of_time(kNothingMore)) return;
  }
}

void StatisticsJobs::FinishForClose() {
  if (HourlyJobRunning()) report_slots_.drop();
  std::deque<Job> rollovers;
  // Moving the whole job keeps step_started, so a half-done rollover resumes instead of returning
  // to the first record.
  for (Job& job : jobs_) {
    if (job.kind == Kind::kRollover) rollovers.push_back(std::move(job));
  }
  jobs_ = std::move(rollovers);
  while (!jobs_.empty()) RunSlice(platform::NeverOutOfTime);
}

}  // namespace app
