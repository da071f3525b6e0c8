// How long a ban lasts and when a player counts as banned. A record's
// BanStatus holds the hours of ban left: a ban sets it to TotalBans × 6 + 2
// (TotalBans as it stood before the ban, which the ban then raises by one),
// so the first ban lasts 2 hours, the second 8, the third 14; the hourly
// countdown lowers it to 0, which unbans.
#pragma once

#include <cstdint>

namespace stats {

// The hours of a ban given to a player with total_bans earlier bans. A
// length beyond BanStatus's 32-bit range is held at its largest value; a
// negative count (an operator's edit) counts as none.
std::int32_t BanHoursFor(std::int32_t total_bans);
// TotalBans after one more ban, held at its largest value.
std::int32_t TotalBansAfterBan(std::int32_t total_bans);
// Whether hours of ban are left. Only a positive BanStatus bans: a negative
// one (an operator's edit, an old record) is no ban at all, not a ban that
// never ends.
bool IsBanned(std::int32_t ban_status);
// BanStatus after one more hour: one less while positive, else 0.
std::int32_t BanStatusAfterHour(std::int32_t ban_status);

}  // namespace stats
