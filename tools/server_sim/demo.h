// The simulator's endless demo: players come and go, matches start, players
// kill each other and chat, matches end and the server returns to the lobby.
#pragma once

#include <chrono>
#include <string>

#include "simulator.h"

namespace sim {

// Plays the demo until standard input closes; pace is the mean time between
// two console lines. Returns the exit code.
int RunDemo(Simulator& simulator, const std::string& config_path, std::chrono::milliseconds pace);

}  // namespace sim
