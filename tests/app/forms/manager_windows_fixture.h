// A manager started in a temporary base directory on the recording stand-ins
// of its neighbouring subsystems, with message boxes captured. The
// configuration stand-in reads the process's configuration record, which the
// manager's windows load and edit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "app/forms/main_window.h"
#include "app/forms/manager_windows.h"
#include "config/record/config_record.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "platform/clock.h"
#include "tests/app/console/support/recording_configuration_services.h"
#include "tests/app/console/support/recording_player_statistics.h"
#include "tests/app/console/support/recording_player_tables.h"
#include "tests/host/gui/test_application.h"
#include "tests/support/temporary_folder.h"

namespace app::forms::testing {

// 2001-09-09 01:46:40 UTC, always.
class FixedClock : public platform::Clock {
 public:
  std::int64_t Now() const override { return 1000000000; }
};

class ManagerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::testing::TestApplication();
    static_assert(std::is_trivially_copyable_v<config::ConfigRecord>);
    std::memset(static_cast<void*>(&config::TheConfigRecord()), 0, sizeof(config::ConfigRecord));
  }

  void TearDown() override { windows_.reset(); }

  // Starts the manager as the entry point does.
  void Start() { windows_ = std::make_unique<ManagerWindows>(base_.Text(), Services()); }

  SupervisorServices Services() { return SupervisorServices{statistics_, *configuration_, tables_, clock_}; }
  TForm1& Main() { return windows_->Form1(); }

  tvn::test_support::TemporaryFolder base_;
  host::RecordingMessagePresenter presenter_;
  app::RecordingPlayerStatistics statistics_;
  std::unique_ptr<app::RecordingConfigurationServices> configuration_ =
      std::make_unique<app::RecordingConfigurationServices>(config::TheConfigRecord());
  app::RecordingPlayerTables tables_;
  FixedClock clock_;
  std::unique_ptr<ManagerWindows> windows_;  // declared last: goes first
};

}  // namespace app::forms::testing
