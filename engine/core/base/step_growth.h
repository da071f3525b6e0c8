// The step-growth rule shared by the engine's growable arrays: capacity
// grows by a doubling step (capped), memory is released only by an explicit
// shrink to a clearly smaller count or to zero.
#pragma once

#include <cstdint>

namespace qbx {

// Step figures of one array. All counts are in items.
struct StepGrowth {
  std::int64_t grow_step = 0;
  std::int64_t shrink_step = 0;
  std::int64_t maximum_step = 0;
  std::int64_t capacity = 0;

  // The capacity the block must have for count n given the current count;
  // updates the steps and capacity. Returns true when the block must be
  // resized to the new capacity (0 means free it).
  bool Plan(std::int64_t current_count, std::int64_t n);
};

}  // namespace qbx
