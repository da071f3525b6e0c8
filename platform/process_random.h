// The process's one pseudo-random generator for names and draws (temporary
// table names, the map rotation's picks). Seeded once from the system's
// entropy source; tests seed it themselves to get fixed draws.
//
// Thread safety: none; callers on several threads hold their own lock.
#pragma once

#include <random>

namespace platform {

std::mt19937& ProcessRandom();

// A uniformly distributed integer r with 0 <= r < bound from generator; 0 when
// bound <= 0. The same seed gives the same draws with every standard library.
int RandomBelow(std::mt19937& generator, int bound);

}  // namespace platform
