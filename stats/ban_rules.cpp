/*
 * Computes ban lengths and counts in 64 bits and caps them on return, because a sum that wrapped
 * to a negative BanStatus would read as not banned.
 */
#include "stats/ban_rules.h"

#include "stats/capped_count.h"

namespace stats {

namespace {

constexpr std::int64_t kHoursPerEarlierBan = 6;
constexpr std::int64_t kFirstBanHours = 2;

}  // namespace

std::int32_t BanHoursFor(std::int32_t total_bans) {
  const std::int64_t earlier = total_bans < 0 ? 0 : total_bans;
  // Three earlier bans give 3 * 6 + 2 = 20 hours.
  return CapToInt32(earlier * kHoursPerEarlierBan + kFirstBanHours);
}

std::int32_t TotalBansAfterBan(std::int32_t total_bans) {
  return CapToInt32(static_cast<std::int64_t>(total_bans) + 1);
}

bool IsBanned(std::int32_t ban_status) { return ban_status > 0; }

std::int32_t BanStatusAfterHour(std::int32_t ban_status) {
  return IsBanned(ban_status) ? ban_status - 1 : 0;
}

}  // namespace stats
