// The map rotation: the map_cycle value built from the selected maps, and the
// random rotation's pick of the next map while the server runs.
//
// A random integer below n comes from the generator the caller hands in (the
// process's one generator; tests seed their own).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "config/record/config_record.h"

namespace config {

inline constexpr std::int32_t kFixedRotation = 0;
inline constexpr std::int32_t kRandomRotation = 1;
// Entries of a random rotation's map_cycle.
inline constexpr int kRandomCycleEntries = 15;
// Picks that the next random map avoids.
inline constexpr int kMapHistoryLength = 12;
// Draws after which a pick is kept even when it is in the history.
inline constexpr int kMaxPickDraws = 151;
// Pause between setting the next map and asking the server for its name.
inline constexpr std::chrono::milliseconds kMapSettleTime{400};

// Rebuilds MapCycle (all of its bytes) from MapNames, MapCount and
// RotationType: fixed rotation names every selected map once in order, random
// rotation names 15 maps drawn from all selected ones, repeats allowed; custom
// maps carry their server folder; entries are joined by ";". Empty for no
// selected map or another rotation type. Names that do not fit the field are
// left out whole, never cut.
void BuildMapCycle(ConfigRecord& record, std::mt19937& random);

// Where the rotation's commands go: the game server's console.
class MapCommandSink {
 public:
  virtual ~MapCommandSink() = default;
  // One command line, its "\n" included.
  virtual void SendServerCommand(const std::string& text) = 0;
  // Blocks for the given time while the server takes the new map.
  virtual void Wait(std::chrono::milliseconds time) = 0;
};

// The random rotation's memory of recent picks and the map an administrator
// forced. Lives for the whole process; a loaded configuration leaves it alone.
class MapRotation {
 public:
  static constexpr std::int32_t kNoForcedMap = -1;

  // In random rotation with at least one selected map: draws a map that is
  // not among the last 12 picks (or the 151st draw), records it, plays the
  // forced map instead when one in range is set, and sends
  // "SetSetting map_cycle_limit 1\n", "SetSetting map_cycle <map>\n", waits,
  // then "net_GetCurrentMapName\n"; the forced map is cleared. Returns the
  // index played. Fixed rotation: nothing, the forced map stays. No selected
  // map: nothing is sent and the forced map is cleared.
  std::optional<int> NextRandomMap(const ConfigRecord& record, std::mt19937& random, MapCommandSink& sink);

  // The map to play at the next random pick; kNoForcedMap for none.
  void SetForcedMapIndex(std::int32_t index) { forced_map_index_ = index; }
  std::int32_t ForcedMapIndex() const { return forced_map_index_; }
  // Recent picks, the most recent first.
  const std::array<std::int32_t, kMapHistoryLength>& MapHistory() const { return map_history_; }

 private:
  std::array<std::int32_t, kMapHistoryLength> map_history_{};  // all 0 at start
  std::int32_t forced_map_index_ = kNoForcedMap;
};

// The process's one rotation state.
MapRotation& TheMapRotation();

}  // namespace config
