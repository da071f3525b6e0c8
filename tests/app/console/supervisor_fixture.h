// A Supervisor over recording doubles and a scripted server process, with a
// fresh base directory and an all-zero configuration record for every test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/console/log_document.h"
#include "app/console/supervisor.h"
#include "config/record/config_record.h"
#include "tests/app/console/support/recording_configuration_services.h"
#include "tests/app/console/support/recording_player_statistics.h"
#include "tests/app/console/support/recording_player_tables.h"
#include "tests/app/console/test_support.h"
#include "tests/support/temporary_folder.h"

namespace app::testing {

// The two-token stamp the server puts before every console line.
inline std::string Stamped(const std::string& text) { return "[09/09/01 01:46:40] " + text; }

class SupervisorFixture : public ::testing::Test {
 protected:
  SupervisorFixture() {
    auto owned = std::make_unique<ScriptedProcess>();
    process = owned.get();
    supervisor = std::make_unique<Supervisor>(ui, log, stats, config, tables, clock, std::move(owned));
    supervisor->State().BaseDirectory = base_directory;
    supervisor->SetListingIdleLimit(std::chrono::milliseconds(200));
  }
  ~SupervisorFixture() override { supervisor.reset(); }

  // Launches through the button and forgets the launch's own calls.
  void Launch() {
    supervisor->LaunchButtonClick();
    process->commands.clear();
    stats.ClearCalls();
  }
  void AddLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) log.AppendLine(line);
  }
  ConsoleState& state() { return supervisor->State(); }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.LineCount(); ++i) lines.push_back(log.Line(i));
    return lines;
  }
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> names;
    std::filesystem::path folder = std::filesystem::path(base_directory) / "logs";
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tvn::test_support::TemporaryFolder folder{"tvn-console"};
  std::string base_directory = folder.Text();
  RecordingUi ui;
  LogDocument log;
  RecordingPlayerStatistics stats;
  config::ConfigRecord record{};  // the settings config reads
  RecordingConfigurationServices config{record};
  RecordingPlayerTables tables;
  FakeClock clock;
  ScriptedProcess* process = nullptr;  // owned by the supervisor
  std::unique_ptr<Supervisor> supervisor;
};

}  // namespace app::testing
