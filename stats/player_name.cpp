/*
 * Cuts names through CutUtf8: 31 ASCII letters followed by a two-byte character keep just the 31
 * letters.
 */
#include "stats/player_name.h"

#include "dataset_base/text_fields.h"

namespace stats {

std::string PlayerNameOf(std::string_view printed) {
  return std::string(host::CutUtf8(printed, kPlayerNameMaxBytes));
}

}  // namespace stats
