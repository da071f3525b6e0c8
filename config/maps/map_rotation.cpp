// The map cycle and the random rotation's pick.
#include "config/maps/map_rotation.h"

#include <algorithm>
#include <vector>

#include "config/maps/standard_maps.h"
#include "config/server_file/server_config_file.h"
#include "platform/console_text.h"
#include "platform/process_random.h"

namespace config {
namespace {

// The map's name as sent to the server, without control characters: a name
// read from a file must not end the command or start another one.
std::string EntryForServer(const ConfigRecord& record, int index) {
  return platform::DropControlBytes(ServerMapName(ReadFixedText(record.MapNames[index])));
}

// A loaded file's MapCount is not range-checked, so the clamp keeps every index inside MapNames:
// 200 gives 128, -3 gives 0.
int SelectedMapCount(const ConfigRecord& record) { return std::clamp(record.MapCount, 0, kMaxMaps); }

}  // namespace

void BuildMapCycle(ConfigRecord& record, std::mt19937& random) {
  std::fill(std::begin(record.MapCycle), std::end(record.MapCycle), '\0');
  const int count = SelectedMapCount(record);
  std::vector<int> entries;
  if (record.RotationType == kFixedRotation) {
    for (int index = 0; index < count; ++index) entries.push_back(index);
  } else if (record.RotationType == kRandomRotation && count > 0) {
    for (int draw = 0; draw < kRandomCycleEntries; ++draw) entries.push_back(platform::RandomBelow(random, count));
  }
  std::string cycle;
  for (int index : entries) {
    std::string entry = EntryForServer(record, index);
    // The separator counts only once an entry is in place, and one byte of the field stays free
    // for the terminator, so the text reaches at most 8191 bytes. A shorter entry later in the
    // list may still fit after a longer one is skipped.
    const std::size_t needed = cycle.size() + (cycle.empty() ? 0 : 1) + entry.size();
    if (needed > sizeof record.MapCycle - 1) continue;
    if (!cycle.empty()) cycle += ';';
    cycle += entry;
  }
  WriteFixedText(record.MapCycle, cycle);
}

std::optional<int> MapRotation::NextRandomMap(const ConfigRecord& record, std::mt19937& random,
                                              MapCommandSink& sink) {
  if (record.RotationType == kFixedRotation) return std::nullopt;
  const int count = SelectedMapCount(record);
  const std::int32_t forced = forced_map_index_;
  forced_map_index_ = kNoForcedMap;
  if (count == 0) return std::nullopt;

  int pick = 0;
  // With 12 or fewer maps the history can hold every index, so only the cap ends the loop; the
  // last draw then stands. The history starts as zeros, so index 0 is also avoided until 12 picks
  // have pushed them out.
  for (int draw = 1; draw <= kMaxPickDraws; ++draw) {
    pick = platform::RandomBelow(random, count);
    if (std::find(map_history_.begin(), map_history_.end(), pick) == map_history_.end()) break;
  }
  // Copies from the back so that no entry is overwritten before it has moved; the oldest pick
  // drops out and slot 0 is free.
  std::copy_backward(map_history_.begin(), map_history_.end() - 1, map_history_.end());
  map_history_[0] = pick;

  // With 5 maps, a forced index of 7 is ignored and the pick is played. The history holds the pick
  // even when a forced map replaces it.
  const int played = forced >= 0 && forced < count ? forced : pick;
  sink.SendServerCommand("SetSetting map_cycle_limit 1\n");
  sink.SendServerCommand("SetSetting map_cycle " + EntryForServer(record, played) + "\n");
  sink.Wait(kMapSettleTime);
  sink.SendServerCommand("net_GetCurrentMapName\n");
  return played;
}

MapRotation& TheMapRotation() {
  static MapRotation rotation;
  return rotation;
}

}  // namespace config
