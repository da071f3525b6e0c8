// The process's generator and its bounded draw.
#include "platform/process_random.h"

#include <cstdint>

namespace platform {

std::mt19937& ProcessRandom() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

int RandomBelow(std::mt19937& generator, int bound) {
  if (bound <= 0) return 0;
  // Rejection keeps every value equally likely: draws from the incomplete
  // last block of 2^32 are thrown back. std::uniform_int_distribution would
  // do the same but differently on each standard library.
  const std::uint64_t range = std::uint64_t{1} << 32;
  const std::uint64_t limit = range - range % static_cast<std::uint64_t>(bound);
  for (;;) {
    const std::uint64_t value = generator();
    if (value < limit) return static_cast<int>(value % static_cast<std::uint64_t>(bound));
  }
}

}  // namespace platform
