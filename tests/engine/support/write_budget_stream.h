// A memory stream that accepts only a budget of written bytes, so that a test
// can make any write of a stored form come up short.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/base/stream.h"

namespace qbx::testing_support {

class WriteBudgetStream : public TQBXMemoryStream {
 public:
  explicit WriteBudgetStream(std::int64_t budget = std::numeric_limits<std::int32_t>::max())
      : budget(budget) {}

  // Writes what the budget still allows and spends it.
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(budget, 0, count));
    budget -= n;
    return n > 0 ? TQBXMemoryStream::Write(buffer, n) : 0;
  }

  std::int64_t budget;  // bytes later writes may still take
};

}  // namespace qbx::testing_support
