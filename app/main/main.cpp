// The manager's entry point: the application object, the nine windows in
// their fixed order and the message loop.
//
// The supervision keeps its players in "Player.qbd" of the current folder
// through the player statistics, reads its settings from the process's
// configuration record, draws the next map through the windows' map rotation
// and runs the report slots on the statistics window's report component.
#include <exception>

#include "app/forms/ban_config_window.h"
#include "app/forms/main_window.h"
#include "app/forms/manager_windows.h"
#include "app/forms/player_stats_window.h"
#include "app/forms/report_slot_services.h"
#include "app/stats_wiring/database_player_statistics.h"
#include "app/stats_wiring/database_player_tables.h"
#include "config/maps/map_rotation.h"
#include "config/record/config_record.h"
#include "engine/dataset/components/engine_startup.h"
#include "host/gui/application.h"
#include "host/gui/exception_display.h"
#include "host/gui/memo.h"
#include "host/gui/message_presenter.h"
#include "host/gui/termination_signals.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// The windows and everything they use, made and gone between the engine's
// start-up and its shutdown.
int RunManager(host::Application& application) {
  try {
    // A logout or service stop ends the manager as closing its window does:
    // the log is saved and the server stopped. Caught from the start, so a
    // signal that comes while the windows are made is not the default death;
    // it is handled once the message loop runs.
    app::forms::TForm1* main_window = nullptr;  // once the windows stand
    host::TerminationSignals termination([&main_window] {
      if (main_window != nullptr) main_window->close();
    });
    const std::string base_directory = platform::CurrentDirectory();
    app::forms::ReportSlotServices configuration(config::TheConfigRecord());
    platform::SystemClock clock;
    app::DatabasePlayerStatistics statistics(
        base_directory, config::TheConfigRecord(), clock,
        [](const std::string& text, const std::string& caption) { host::ShowMessage(text, caption); });
    app::DatabasePlayerTables tables(statistics.Database());
    app::forms::SupervisorServices services{statistics, configuration, tables, clock};
    app::forms::ManagerWindows windows(base_directory, services);
    statistics.AttachSupervision(windows.Form1().Supervision(), windows.Form1());
    statistics.BindBannedWords([&windows] { return windows.Form4().BannedWordsMemo->Lines(); });
    configuration.BindNextMap([&windows] { windows.NextRandomMap(); });
    statistics.BindMapRotation(config::TheMapRotation(), [&windows] { windows.NextRandomMap(); });
    configuration.BindReport(&windows.Form6().frxReport1);
    main_window = &windows.Form1();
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
