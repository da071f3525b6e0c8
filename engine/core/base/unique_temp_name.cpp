// Unique names for temporary objects from the process's one generator.
#include "engine/core/base/unique_temp_name.h"

#include <mutex>

#include "platform/process_random.h"

namespace qbx {
namespace {
std::mutex& NameLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

std::mt19937& ProcessRandom() { return platform::ProcessRandom(); }

std::string UniqueTempName(std::string_view prefix) {
  std::uniform_int_distribution<std::int32_t> draw(0, 2147483646);
  std::int32_t number;
  {
    std::lock_guard<std::mutex> guard(NameLock());
    number = draw(ProcessRandom());
  }
  return std::string(prefix) + std::to_string(number);
}

}  // namespace qbx
