// The step-growth rule of the engine's growable arrays.
#include "engine/core/base/step_growth.h"

#include <algorithm>

namespace qbx {

// Decides whether an array's block must change size for a requested count, doubling a capped step
// on growth and on partial shrinks.
bool StepGrowth::Plan(std::int64_t current_count, std::int64_t n) {
  if (n == 0) {
    const bool had_block = capacity != 0;
    capacity = 0;
    return had_block;
  }
  if (n > capacity) {
    grow_step = std::min(grow_step * 2, maximum_step);
    // Capacity 100, step 32: n 101 gives 132, n 200 gives 200.
    capacity = n < capacity + grow_step ? capacity + grow_step : n;
    return true;
  }
  if (n < current_count && shrink_step < capacity - n) {
    shrink_step = std::min(shrink_step * 2, maximum_step);
    capacity = n;
    return true;
  }
  return false;
}

}  // namespace qbx
