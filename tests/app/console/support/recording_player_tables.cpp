// The recording stand-in of the player tables.
#include "tests/app/console/support/recording_player_tables.h"

namespace app {

// The text is also kept apart from the call log, so the current filter can still be read after
// ClearCalls.
void RecordingPlayerTables::SetTable1FilterText(const std::string& filter_text) {
  Record("SetTable1FilterText", {filter_text});
  table1_filter_text_ = filter_text;
}

void RecordingPlayerTables::SetTable2IndexName(const std::string& index_name) {
  Record("SetTable2IndexName", {index_name});
}

// Only the number is noted and no dataset is touched, so tests can check the closing order.
void RecordingPlayerTables::CloseTable(int which) { Record("CloseTable", {std::to_string(which)}); }

void RecordingPlayerTables::CloseDatabase(int which) {
  Record("CloseDatabase", {std::to_string(which)});
}

}  // namespace app
