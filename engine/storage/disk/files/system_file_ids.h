// The session the database's own changes to its system files are made for.
#pragma once

#include <cstdint>

namespace qbx {

inline constexpr std::int32_t kSystemSession = -2;

}  // namespace qbx
