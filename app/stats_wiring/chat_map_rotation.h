// The map rotation as the administrators' chat commands reach it: the
// rotation type from the manager configuration record, read at each use;
// the next map drawn by the action the windows bind; the forced map kept in
// the process's rotation state. Until bound, a skip and a forced map do
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "stats/event_services.h"

namespace config {
struct ConfigRecord;
class MapRotation;
}  // namespace config

namespace app {

class ChatMapRotation : public stats::MapRotationControl {
 public:
  // record is borrowed and must outlive this object.
  explicit ChatMapRotation(const config::ConfigRecord& record) : record_(record) {}

  // rotation (borrowed) keeps the forced map; next_map draws and sends the
  // next random map.
  void Bind(config::MapRotation& rotation, std::function<void()> next_map) {
    rotation_ = &rotation;
    next_map_ = std::move(next_map);
  }

  bool RandomRotation() const override;
  void NextRandomMap() override;
  void SetForcedMapIndex(std::int32_t index) override;

 private:
  const config::ConfigRecord& record_;       // the manager configuration; not owned
  config::MapRotation* rotation_ = nullptr;  // not owned; null until bound
  std::function<void()> next_map_;
};

}  // namespace app
