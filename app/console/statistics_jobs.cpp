#include "app/console/statistics_jobs.h"

#include <utility>

namespace app {

namespace {

using PlayerWalk = PlayerStatistics::PlayerWalk;

}  // namespace

StatisticsJobs::StatisticsJobs(PlayerStatistics& stats, std::function<void()> run_reports)
    : stats_(stats), run_reports_(std::move(run_reports)) {}

void StatisticsJobs::QueueHourlyJob() {
  jobs_.push_back({Kind::kHourly,
                   {Step::kCountDownBans, Step::kBuildRankLists, Step::kRecomputeWeeklyTotals,
                    Step::kReports}});
}

void StatisticsJobs::QueueRollover() { jobs_.push_back({Kind::kRollover, {Step::kRollWeeklyStats}}); }

bool StatisticsJobs::HourlyJobRunning() const {
  for (const Job& job : jobs_) {
    if (job.kind == Kind::kHourly) return true;
  }
  return false;
}

bool StatisticsJobs::RunStep(Job& job, const OutOfTime& out_of_time) {
  const auto walk = [&](PlayerWalk which) {
    if (!job.walk_started) {
      stats_.StartWalk(which);
      job.walk_started = true;
    }
    const bool done = stats_.ContinueWalk(which, out_of_time);
    if (done) job.walk_started = false;
    return done;
  };
  switch (job.steps.front()) {
    case Step::kCountDownBans: return walk(PlayerWalk::kCountDownBans);
    case Step::kRecomputeWeeklyTotals: return walk(PlayerWalk::kRecomputeWeeklyTotals);
    case Step::kRollWeeklyStats: return walk(PlayerWalk::kRollWeeklyStats);
    case Step::kBuildRankLists: stats_.BuildRankLists(); return true;
    case Step::kReports: run_reports_(); return true;
  }
  return true;
}

void StatisticsJobs::RunSlice(const OutOfTime& out_of_time) {
  while (!jobs_.empty()) {
    Job& job = jobs_.front();
    bool done = false;
    try {
      done = RunStep(job, out_of_time);
    } catch (...) {
      jobs_.pop_front();
      throw;
    }
    if (done) {
      job.steps.pop_front();
      if (job.steps.empty()) jobs_.pop_front();
    }
    if (!done || out_of_time()) return;
  }
}

void StatisticsJobs::FinishForClose() {
  std::deque<Job> rollovers;
  for (Job& job : jobs_) {
    if (job.kind == Kind::kRollover) rollovers.push_back(std::move(job));
  }
  jobs_ = std::move(rollovers);
  while (!jobs_.empty()) RunSlice([] { return false; });
}

}  // namespace app
