// Start-up and the main window's handlers: launch and stop, send, next map,
// the online-only switch, the close, and the 10 ms output poll.
#include "app/console/supervisor.h"

#include <exception>

#include "app/console/console_parser.h"
#include "app/console/log_document.h"
#include "app/console/services/configuration_services.h"
#include "app/console/services/player_statistics.h"
#include "app/console/services/player_tables.h"
#include "app/console/supervisor_ui.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace app {

Supervisor::Supervisor(SupervisorUi& ui, LogDocument& log, PlayerStatistics& stats,
                       ConfigurationServices& config, PlayerTables& tables, platform::Clock& clock,
                       std::unique_ptr<ServerProcess> process)
    : ui_(ui),
      log_(log),
      stats_(stats),
      config_(config),
      tables_(tables),
      clock_(clock),
      host_(ui, config, log, std::move(process)),
      parser_(std::make_unique<ConsoleParser>(state_, log, host_, stats, config, ui)),
      report_run_(config, tables, log),
      jobs_(stats, {[this](int slot) { return config_.ReportEnabled(slot); },
                    [this](int slot) { report_run_.Start(slot); },
                    [this](const StatisticsJobs::OutOfTime& out_of_time) { return report_run_.Continue(out_of_time); },
                    [this] { report_run_.Drop(); }}) {}

Supervisor::~Supervisor() = default;

void Supervisor::SetListingIdleLimit(std::chrono::milliseconds limit) {
  parser_->SetListingIdleLimit(limit);
}

void Supervisor::Initialize(const std::string& base_directory) {
  state_.BaseDirectory = base_directory;
  if (platform::FileExists(platform::JoinPath(base_directory, "Player.qbd"))) {
    stats_.OpenPlayerDatabase("Player");
  } else {
    stats_.CreatePlayerDatabase("Player");
  }
  state_.ServerRunning = 0;
  state_.ScoreStatsPending = 0;
  state_.LastPeerId = 0;
  state_.ServerDown = 1;
  state_.MapQueryPending = 0;
  state_.RestartCount = 0;
  state_.RestartPending = 0;
  state_.MidnightPending = 0;
  state_.WeekRolloverPending = 0;
  state_.MapQueriesLeft = 0;
  stats_.ClearOnlineList();
  stats_.ClearQueues();
  ui_.SetShowOnlyOnlineChecked(true);
  tables_.SetTable1FilterText(stats_.OnlineFilterText());
  state_.ParseIndex = 0;
}

void Supervisor::ClearLogWindow() {
  log_.Clear();
  state_.ParseIndex = 0;
}

void Supervisor::ResetOnlineView() {
  stats_.ClearOnlineList();
  stats_.ClearQueues();
  ui_.SetShowOnlyOnlineChecked(true);
  tables_.SetTable1FilterText(stats_.OnlineFilterText());
}

void Supervisor::StartServer() {
  const bool started = host_.LaunchServer();
  // A server that did not start is not running: the button offers the
  // launch again. The scheduler still runs, so automatic restarts retry.
  state_.ServerRunning = started ? 1 : 0;
  ui_.SetTimer2Enabled(true);
  state_.ServerDown = 0;
  // The totals, then the rank lists from them, in slices of the ticks to
  // come: at 100,000 players they would hold the window for seconds here.
  jobs_.QueueLaunchJob();
  ui_.SetLaunchButtonCaption(started ? "Running..." : "Launch Server");
  state_.MapQueriesLeft = 2;
}

void Supervisor::LaunchButtonClick() {
  if (state_.ServerRunning == 0) {
    ClearLogWindow();
    StartServer();
  } else {
    host_.KillServer();
    state_.ServerRunning = 0;
    ui_.SetLaunchButtonCaption("Launch Server");
    state_.ServerDown = 1;
    state_.MapQueriesLeft = 0;
    ui_.SetTimer2Enabled(false);
    report_run_.Rewind();
  }
}

void Supervisor::SendButtonClick(const std::string& message_text) {
  host_.SendServerCommand(message_text + "\n");
}

void Supervisor::NextMapButtonClick() { config_.NextRandomMap(); }

void Supervisor::ShowOnlyOnlineChanged(bool checked) {
  tables_.SetTable1FilterText(checked ? stats_.OnlineFilterText() : std::string());
}

void Supervisor::FormClose() {
  // A rollover left half-way would keep the players it has not reached a
  // week behind until the next one; the hourly walks may simply stop.
  try {
    jobs_.FinishForClose();
  } catch (const std::exception& raised) {
    log_.AppendLine(std::string("Weekly rollover stopped: ") + raised.what());
  }
  // The server's last lines belong in this log; it is stopped right after.
  host_.DrainOutput(true);
  SaveLogAtClose(clock_.Now());
  ClearLogWindow();
  host_.KillServer();
  for (int which = 1; which <= 3; ++which) tables_.CloseTable(which);
  for (int which = 1; which <= 3; ++which) tables_.CloseDatabase(which);
}

void Supervisor::Timer1Timer() {
  state_.ServerDown = host_.PollServer();
  if (state_.ServerDown == 0) state_.RestartLabelTicks = 0;
}

void Supervisor::ParseStep() { parser_->ParseStep(); }

}  // namespace app
