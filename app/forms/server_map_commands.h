// The map rotation's commands go to the game server through the supervision's
// command writer; the pause between them blocks the GUI thread, as the
// server needs the new map settled before it is asked for its name.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "app/console/supervisor.h"
#include "config/maps/map_rotation.h"

namespace app::forms {

class ServerMapCommands : public config::MapCommandSink {
 public:
  // supervisor is borrowed and must outlive this object.
  explicit ServerMapCommands(app::Supervisor& supervisor) : supervisor_(supervisor) {}

  void SendServerCommand(const std::string& text) override { supervisor_.SendServerCommand(text); }
  void Wait(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }

 private:
  app::Supervisor& supervisor_;
};

}  // namespace app::forms
