// The neighbouring subsystems and the clock the main window hands to its
// server supervision. All borrowed; they must outlive the main window.
#pragma once

namespace platform {
class Clock;
}

namespace app {
class ConfigurationServices;
class PlayerStatistics;
class PlayerTables;
}  // namespace app

namespace app::forms {

struct SupervisorServices {
  app::PlayerStatistics& statistics;
  app::ConfigurationServices& configuration;
  app::PlayerTables& tables;
  platform::Clock& clock;
};

}  // namespace app::forms
