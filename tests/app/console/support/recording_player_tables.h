// A stand-in for the main window's three player tables and connections that
// records every call, so tests see what the supervision asked of them.
#pragma once

#include <string>

#include "app/console/services/player_tables.h"
#include "tests/app/console/support/call_recorder.h"

namespace app {

class RecordingPlayerTables : public PlayerTables, public CallRecorder {
 public:
  void SetTable1FilterText(const std::string& filter_text) override;
  void SetTable2IndexName(const std::string& index_name) override;
  void CloseTable(int which) override;
  void CloseDatabase(int which) override;
  // The datasets set here (borrowed); null until then.
  host::TDataSet* Table1Dataset() override { return table1_dataset; }
  host::TDataSet* Table2Dataset() override { return table2_dataset; }

  const std::string& Table1FilterText() const { return table1_filter_text_; }

  host::TDataSet* table1_dataset = nullptr;
  host::TDataSet* table2_dataset = nullptr;

 private:
  std::string table1_filter_text_;  // the last filter text set on QBXTable1
};

}  // namespace app
