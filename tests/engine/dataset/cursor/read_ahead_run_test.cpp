// The length of a cursor's runs of read-ahead: walks that change a record
// every so many steps, committing each change, against what they read ahead
// in vain (records read and dropped before the walk reached them).
#include "engine/dataset/cursor/read_ahead_run.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace qbx {
namespace {

struct WalkOutcome {
  std::size_t read = 0;     // records read ahead
  std::size_t wasted = 0;   // of those, dropped unused
  std::size_t longest = 0;  // the longest run read
};

// steps forward; every change_every-th record is changed (0: none), which
// drops what is held.
WalkOutcome Walk(std::size_t steps, std::size_t change_every) {
  TQBXReadAheadRun run;
  WalkOutcome outcome;
  std::size_t held = 0;
  std::size_t handed = 0;
  for (std::size_t step = 1; step <= steps; ++step) {
    if (handed < held) {
      ++handed;
    } else {
      // The step reads its own record, then reads ahead.
      held = run.Next();
      handed = 0;
      outcome.read += held;
      outcome.longest = std::max(outcome.longest, held);
      run.Read();
    }
    if (change_every != 0 && step % change_every == 0) {
      outcome.wasted += held - handed;
      run.Dropped(handed, held);
      held = handed = 0;
    }
  }
  return outcome;
}

TEST(ReadAheadRun, AWalkReadsFurtherAheadOnlyAsFarAsItGoesBetweenChanges) {
  constexpr std::size_t kSteps = 2000;
  struct Case {
    const char* name;
    std::size_t change_every;
    std::size_t most_wasted;  // bound on the records read in vain
    std::size_t longest;      // the longest run the walk reaches
  };
  const Case cases[] = {
      // A plain walk grows its runs to the longest and wastes none.
      {"no change", 0, 0, TQBXReadAheadRun::kLongest},
      // A change at every step: the first run, then at most one record every
      // other step.
      {"every record", 1, TQBXReadAheadRun::kFirst + kSteps / 2, TQBXReadAheadRun::kFirst},
      // Runs settle near twice the distance between changes.
      {"every 10th", 10, TQBXReadAheadRun::kFirst + kSteps, TQBXReadAheadRun::kFirst},
      {"every 300th", 300, TQBXReadAheadRun::kLongest * (kSteps / 300 + 1),
       TQBXReadAheadRun::kLongest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WalkOutcome outcome = Walk(kSteps, c.change_every);
    EXPECT_LE(outcome.wasted, c.most_wasted);
    EXPECT_EQ(outcome.longest, c.longest);
    EXPECT_GE(outcome.read, outcome.wasted);
  }
}

TEST(ReadAheadRun, AWalkThatStopsChangingGrowsItsRunsAgain) {
  TQBXReadAheadRun run;
  run.Read();
  run.Dropped(0, TQBXReadAheadRun::kFirst);
  EXPECT_EQ(run.Next(), 0u) << "nothing ahead after a run dropped unused";
  run.Read();
  EXPECT_EQ(run.Next(), 1u);
  for (std::size_t expected = 2; expected <= TQBXReadAheadRun::kLongest; expected *= 2) {
    run.Read();
    EXPECT_EQ(run.Next(), expected);
  }
  run.Read();
  EXPECT_EQ(run.Next(), TQBXReadAheadRun::kLongest);
  run.Dropped(5, 5);
  EXPECT_EQ(run.Next(), TQBXReadAheadRun::kLongest) << "a run used up is no reason to shrink";
  run.Restart();
  EXPECT_EQ(run.Next(), TQBXReadAheadRun::kFirst) << "a new walk starts from the first run";
}

}  // namespace
}  // namespace qbx
