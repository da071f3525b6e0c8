// The manager's windows on a real player database in a scratch folder (the
// grid tables are the database's), with the other neighbours recorded and
// message boxes captured. SetUp creates the empty database; a test adds its
// players and then calls Start.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/forms/manager_windows.h"
#include "app/stats_wiring/database_player_tables.h"
#include "config/record/config_record.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "tests/app/console/support/recording_configuration_services.h"
#include "tests/app/console/support/recording_player_statistics.h"
#include "tests/app/forms/manager_windows_fixture.h"
#include "tests/host/gui/test_application.h"
#include "tests/stats/player_database_test_support.h"
#include "tests/support/temporary_folder.h"

namespace app::forms::testing {

class PlayerDatabaseWindowsTest : public stats::testing::PlayerDatabaseTest {
 protected:
  void SetUp() override {
    host::testing::TestApplication();
    std::memset(static_cast<void*>(&config::TheConfigRecord()), 0, sizeof(config::ConfigRecord));
    CreateDatabase();
  }
  void TearDown() override { windows_.reset(); }

  // Starts the manager as the entry point does.
  void Start() {
    windows_ = std::make_unique<ManagerWindows>(
        base_.Text(), SupervisorServices{statistics_, *configuration_, tables_, clock_});
  }

  tvn::test_support::TemporaryFolder base_;
  host::RecordingMessagePresenter presenter_;
  app::RecordingPlayerStatistics statistics_;
  std::unique_ptr<app::RecordingConfigurationServices> configuration_ =
      std::make_unique<app::RecordingConfigurationServices>(config::TheConfigRecord());
  app::DatabasePlayerTables tables_{Db()};
  FixedClock clock_;
  std::unique_ptr<ManagerWindows> windows_;  // declared last: goes first
};

}  // namespace app::forms::testing
