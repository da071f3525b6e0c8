// The manager's entry point: the application object, the nine windows in
// their fixed order and the message loop.
//
// The player statistics are not there yet; the supervision runs on inert
// stand-ins for them until they are, reads its settings from the process's
// configuration record, draws the next map through the windows' map rotation
// and runs the report slots on the statistics window's report component.
#include <exception>

#include "app/console/services/inert_player_statistics.h"
#include "app/console/services/inert_player_tables.h"
#include "app/forms/main_window.h"
#include "app/forms/manager_windows.h"
#include "app/forms/player_stats_window.h"
#include "app/forms/report_slot_services.h"
#include "config/record/config_record.h"
#include "engine/dataset/components/engine_startup.h"
#include "host/gui/application.h"
#include "host/gui/exception_display.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// The windows and everything they use, made and gone between the engine's
// start-up and its shutdown.
int RunManager(host::Application& application) {
  try {
    app::InertPlayerStatistics statistics;
    app::forms::ReportSlotServices configuration(config::TheConfigRecord());
    app::InertPlayerTables tables;
    platform::SystemClock clock;
    app::forms::SupervisorServices services{statistics, configuration, tables, clock};
    app::forms::ManagerWindows windows(platform::CurrentDirectory(), services);
    configuration.BindNextMap([&windows] { windows.NextRandomMap(); });
    configuration.BindReport(&windows.Form6().frxReport1);
    windows.Form1().Show();
    return application.Run();
  } catch (...) {
    host::ShowException(std::current_exception());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::Application application(argc, argv);
  application.SetTitle("TorvaneServerManager");
  // The engine starts before any database component exists and shuts down
  // after the last is gone, while its process-wide objects still stand.
  qbx::StartEngine();
  const int result = RunManager(application);
  qbx::ShutdownEngine();
  return result;
}
