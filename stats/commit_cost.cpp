#include "stats/commit_cost.h"

#include <algorithm>

namespace stats {

namespace {

// How much of the dearest commit the estimate keeps at each further commit.
constexpr int kKeptQuarters = 3;

}  // namespace

CommitCost::Duration CommitCost::Of(int records, Duration guess_per_record) const {
  return (learnt_ ? per_record_ : guess_per_record) * records;
}

void CommitCost::Committed(int records, Duration took) {
  if (records <= 0) return;
  const Duration per_record = took / std::max(records, kFewestRecordsPerCommit);
  per_record_ = learnt_ ? std::max(per_record, per_record_ * kKeptQuarters / 4) : per_record;
  learnt_ = true;
}

}  // namespace stats
