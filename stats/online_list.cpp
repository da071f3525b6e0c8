/*
 * Keeps names in slots; every change rebuilds the filter text from the slots and adjusts the count
 * separately.
 */
#include "stats/online_list.h"

#include "engine/core/sql_text/sql_quoting.h"
#include "stats/capped_count.h"

namespace stats {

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
  // With 16 names listed, a 17th raises the count to 17 but stays out of the filter.
  count_ = CapToInt32(std::int64_t{count_} + 1);
}

void OnlineList::Remove(const std::string& player_name) {
  for (std::string& slot : slots_) {
    if (!slot.empty() && slot == player_name) {
      slot.clear();
      break;
    }
  }
  BuildFilter();
  count_ = CapToInt32(std::int64_t{count_} - 1);
}

void OnlineList::BuildFilter() {
  // Starting from a clause that matches nobody lets every name follow with "or" and keeps an empty
  // list from selecting everyone.
  std::string text = kNoPlayerClause;
  for (const std::string& slot : slots_) {
    if (slot.empty()) continue;
    text += "or PlayerName=";
    text += qbx::QuoteSQLString(slot);
  }
  filter_text_ = std::move(text);
}

}  // namespace stats
