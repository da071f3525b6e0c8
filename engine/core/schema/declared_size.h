// The largest size a field definition may declare.
#pragma once

#include <cstdint>
#include <limits>

namespace qbx {

// A declared size whose data size, (n + 1) x 2 at most, still fits an int32:
// the stored definition holds no larger one.
inline constexpr std::int32_t kMaxDeclaredSize = std::numeric_limits<std::int32_t>::max() / 2 - 1;

}  // namespace qbx
