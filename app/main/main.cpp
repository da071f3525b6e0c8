// The manager's entry point: the application object, the nine windows in
// their fixed order and the message loop.
//
// The player statistics and the configuration code are not there yet; the
// supervision runs on their recording stand-ins until they are.
#include <exception>

#include "app/console/services/recording_configuration_services.h"
#include "app/console/services/recording_player_statistics.h"
#include "app/console/services/recording_player_tables.h"
#include "app/forms/main_window.h"
#include "app/forms/manager_windows.h"
#include "host/gui/application.h"
#include "host/gui/exception_display.h"
#include "platform/clock.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  host::Application application(argc, argv);
  application.SetTitle("TorvaneServerManager");
  try {
    app::RecordingPlayerStatistics statistics;
    app::RecordingConfigurationServices configuration;
    app::RecordingPlayerTables tables;
    app::forms::SupervisorServices services{statistics, configuration, tables, platform::CurrentClock()};
    app::forms::ManagerWindows windows(platform::CurrentDirectory(), services);
    windows.Form1().Show();
    return application.Run();
  } catch (...) {
    host::ShowException(std::current_exception());
    return 1;
  }
}
