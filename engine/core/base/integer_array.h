// A growable array of int32 values in one engine memory block, grown and
// shrunk by the step-growth rule (step_growth.h).
#pragma once

#include <cstdint>

#include "engine/core/base/step_growth.h"

namespace qbx {

class TQBXIntegerArray {
 public:
  // Capacity 0, both steps = step, then SetCount(count).
  TQBXIntegerArray(std::int32_t count, std::int32_t maximum_step, std::int32_t step);
  TQBXIntegerArray(const TQBXIntegerArray&) = delete;
  TQBXIntegerArray& operator=(const TQBXIntegerArray&) = delete;
  ~TQBXIntegerArray();

  void SetCount(std::int32_t n);  // new items are zero
  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(growth_.capacity); }
  void Add(std::int32_t value);
  // REQUIRES: 0 <= n < Count().
  void Delete(std::int32_t n);
  bool Contains(std::int32_t value) const;
  // Appends unless present; true when appended.
  bool AddUnique(std::int32_t value);
  // REQUIRES: 0 <= n < Count().
  std::int32_t operator[](std::int32_t n) const { return items_[n]; }
  std::int32_t& operator[](std::int32_t n) { return items_[n]; }
  const std::int32_t* Items() const { return items_; }

 private:
  std::int32_t* items_ = nullptr;  // engine block of Capacity() items, owned
  std::int32_t count_ = 0;
  StepGrowth growth_;
};

}  // namespace qbx
