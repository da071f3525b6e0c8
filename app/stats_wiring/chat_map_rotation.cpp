/*
 * Answers the chat commands' questions about the rotation and passes their map requests on to
 * whatever Bind supplied.
 */
#include "app/stats_wiring/chat_map_rotation.h"

#include "config/maps/map_rotation.h"
#include "config/record/config_record.h"

namespace app {

// Every type other than kFixedRotation counts as random.
bool ChatMapRotation::RandomRotation() const { return record_.RotationType != config::kFixedRotation; }

void ChatMapRotation::NextRandomMap() {
  if (next_map_) next_map_();
}

void ChatMapRotation::SetForcedMapIndex(std::int32_t index) {
  if (rotation_ != nullptr) rotation_->SetForcedMapIndex(index);
}

}  // namespace app
