#include "stats/online_list.h"

#include <limits>

#include "engine/core/expressions/sql_quoting.h"

namespace stats {

namespace {

// Counts stay inside 32 bits however long the manager runs.
std::int32_t Step(std::int32_t count, int by) {
  if (by > 0 && count == std::numeric_limits<std::int32_t>::max()) return count;
  if (by < 0 && count == std::numeric_limits<std::int32_t>::min()) return count;
  return count + by;
}

}  // namespace

void OnlineList::Clear() {
  for (std::string& slot : slots_) slot.clear();
  BuildFilter();
  count_ = 0;
}

void OnlineList::Add(const std::string& player_name) {
  if (!player_name.empty()) {
    for (std::string& slot : slots_) {
      if (slot.empty()) {
        slot = player_name;
        break;
      }
    }
  }
  BuildFilter();
  count_ = Step(count_, 1);
}

void OnlineList::Remove(const std::string& player_name) {
  for (std::string& slot : slots_) {
    if (!slot.empty() && slot == player_name) {
      slot.clear();
      break;
    }
  }
  BuildFilter();
  count_ = Step(count_, -1);
}

void OnlineList::BuildFilter() {
  std::string text = kNoPlayerClause;
  for (const std::string& slot : slots_) {
    if (slot.empty()) continue;
    text += "or PlayerName=";
    text += qbx::QuoteSQLString(slot);
  }
  filter_text_ = std::move(text);
}

}  // namespace stats
