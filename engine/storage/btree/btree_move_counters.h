// TEMPORARY measurement counters (not to be landed).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace qbx::movecount {

// Keeps counts per index root in one process-wide State and reports them on stderr when that
// object is destroyed at normal program exit. Get hands out the State, whose map holds a PerRoot
// record under each root number. The destructor walks that map, prints a row per root that has
// moves and sums those rows into a closing TOTAL line. Without the environment variable
// TVN_MOVE_COUNTERS it prints nothing.
struct PerRoot {
  std::int64_t moves = 0, within_leaf = 0, locate_fail = 0;
  std::int64_t takes_locate = 0, takes_insert = 0, takes_other = 0;
  std::int64_t probes_locate = 0, probes_insert = 0;
  // Kept as sum and node count, not as an average, so that roots can be added together before
  // dividing.
  std::int64_t run_children_sum = 0, run_nodes = 0;  // nodes where first<last
  std::int64_t guesses = 0, guess_closed = 0;        // guessing rounds; rounds ending first==last
  std::int64_t last_child_hit = 0;
  std::int64_t depth = 0;
  std::int64_t key_size = 0;
  std::int64_t same_leaf_insert = 0;  // insert landed in the leaf the delete left
  std::int64_t old_in_run = 0, new_in_run = 0;
  std::int64_t takes_in_probes = 0;
};

struct State {
  std::map<std::int32_t, PerRoot> roots;
  // A pointer to an element of roots stays valid while further roots are added, since std::map
  // does not move its elements.
  PerRoot* current = nullptr;
  int phase = 0;  // 0 other, 1 locate, 2 insert
  bool active = false;
  ~State() {
    // Only presence counts: a variable set to an empty value also turns the report on.
    if (std::getenv("TVN_MOVE_COUNTERS") == nullptr) return;
    PerRoot total;
    std::fprintf(stderr, "root moves within lfail tk_loc tk_ins tk_oth pr_loc pr_ins runnodes runch_avg guesses closed lasthit depth ksz sameleaf tk_probes\n");
    for (auto& [root, r] : roots) {
      // A root without moves gets no row, and its other counts stay out of the totals too.
      if (r.moves == 0) continue;
      std::fprintf(stderr, "%d %lld %lld %lld %lld %lld %lld %lld %lld %lld %.1f %lld %lld %lld %lld %lld %lld %lld\n", root,
                   (long long)r.moves, (long long)r.within_leaf, (long long)r.locate_fail, (long long)r.takes_locate,
                   (long long)r.takes_insert, (long long)r.takes_other, (long long)r.probes_locate,
                   (long long)r.probes_insert, (long long)r.run_nodes,
                   r.run_nodes ? double(r.run_children_sum) / r.run_nodes : 0.0, (long long)r.guesses,
                   (long long)r.guess_closed, (long long)r.last_child_hit, (long long)r.depth, (long long)r.key_size,
                   (long long)r.same_leaf_insert, (long long)r.takes_in_probes);
      total.moves += r.moves; total.within_leaf += r.within_leaf; total.takes_locate += r.takes_locate;
      total.takes_insert += r.takes_insert; total.takes_other += r.takes_other;
      total.probes_locate += r.probes_locate; total.probes_insert += r.probes_insert;
      total.guesses += r.guesses; total.guess_closed += r.guess_closed; total.same_leaf_insert += r.same_leaf_insert;
      total.takes_in_probes += r.takes_in_probes; total.run_nodes += r.run_nodes; total.run_children_sum += r.run_children_sum;
      total.last_child_hit += r.last_child_hit;
    }
    // The average is weighted by nodes: roots with 30 children over 10 nodes and 5 over 1 give 35
    // / 11 = 3.2, not the 4.0 midway between 3.0 and 5.0.
    std::fprintf(stderr, "TOTAL moves %lld within %lld takes locate %lld insert %lld other %lld probes locate %lld insert %lld takes_in_probes %lld runnodes %lld runch_avg %.1f guesses %lld closed %lld lasthit %lld sameleaf %lld\n",
                 (long long)total.moves, (long long)total.within_leaf, (long long)total.takes_locate,
                 (long long)total.takes_insert, (long long)total.takes_other, (long long)total.probes_locate,
                 (long long)total.probes_insert, (long long)total.takes_in_probes, (long long)total.run_nodes,
                 total.run_nodes ? double(total.run_children_sum) / total.run_nodes : 0.0, (long long)total.guesses,
                 (long long)total.guess_closed, (long long)total.last_child_hit, (long long)total.same_leaf_insert);
  }
};

// Being inline, the function shares one static State among all translation units; it is built on
// the first call, so a run that never calls Get prints no report.
inline State& Get() {
  static State s;
  return s;
}

}  // namespace qbx::movecount
