// Names for temporary tables, indexes and databases that do not clash.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace qbx {

// prefix + the decimal text of a pseudo-random number 0 .. 2147483646.
std::string UniqueTempName(std::string_view prefix);

// The process's one generator for names and draws, seeded once. Callers on
// several threads must not share it without their own lock.
std::mt19937& ProcessRandom();

}  // namespace qbx
