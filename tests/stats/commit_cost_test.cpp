// What a walk expects its commits to take, learnt from the commits it made.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "stats/commit_cost.h"

namespace stats::testing {
namespace {

using std::chrono::milliseconds;

struct Lesson {
  int records;
  milliseconds took;
};

TEST(CommitCost, TheTimePerRecordFollowsADearerCommitAtOnceAndACheaperOneSlowly) {
  struct Case {
    const char* what;
    std::vector<Lesson> lessons;
    milliseconds per_record;  // what committing one record is then expected to take
  };
  // The last case step by step: 800 ms for 100 records sets 8 ms. The next commit costs 5 ms per
  // record, but three quarters of 8 is 6, so the estimate falls only to 6. Three quarters of 6
  // would be 4.5, below the 5 just measured, so it stops at 5.
  const Case cases[] = {
      {"before any commit, the guess", {}, milliseconds(7)},
      {"an empty commit teaches nothing", {{0, milliseconds(40)}}, milliseconds(7)},
      {"one commit", {{100, milliseconds(200)}}, milliseconds(2)},
      {"a few records weigh as the fewest a commit is spread over",
       {{4, milliseconds(2 * CommitCost::kFewestRecordsPerCommit)}},
       milliseconds(2)},
      {"a dearer commit at once", {{100, milliseconds(200)}, {100, milliseconds(800)}}, milliseconds(8)},
      {"a cheaper one keeps three quarters", {{100, milliseconds(800)}, {100, milliseconds(100)}}, milliseconds(6)},
      {"down to the cheaper one at most",
       {{100, milliseconds(800)}, {100, milliseconds(500)}, {100, milliseconds(500)}},
       milliseconds(5)},
  };
  for (const Case& c : cases) {
    CommitCost cost;
    for (const Lesson& lesson : c.lessons) cost.Committed(lesson.records, lesson.took);
    // The 7 ms is the caller's guess, which counts only until a commit with records has been made;
    // no other case expects 7, so a guess still in use would show.
    EXPECT_EQ(cost.Of(1, milliseconds(7)), c.per_record) << c.what;
    // The expected time grows in proportion to the number of records.
    EXPECT_EQ(cost.Of(512, milliseconds(7)), c.per_record * 512) << c.what;
  }
}

}  // namespace
}  // namespace stats::testing
