// How a player is named throughout the statistics.
//
// The server may print a name of any length (a console token holds up to
// 127 bytes), but the table's PlayerName holds 32 bytes. So a name is cut
// once, where it enters the statistics, to its first 32 bytes on a UTF-8
// character boundary, and that cut name is the player's name from then on:
// the record holds it, lookups and the online filter match it, the online
// list, the ban and welcome queues and the rank list keep it whole (their
// slots are sized for it), and the commands said to the server carry it.
// No holder cuts a name any further. Two printed names alike in their first
// 32 bytes are one player.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stats {

// The bytes of the PlayerName field, without its terminator.
inline constexpr std::size_t kPlayerNameMaxBytes = 32;

// The name a printed name stands for: at most kPlayerNameMaxBytes, never
// ending mid-character.
std::string PlayerNameOf(std::string_view printed);

}  // namespace stats
