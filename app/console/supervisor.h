// The server supervision behind the main window: the window forwards its
// handlers here (launch and stop, send, next map, online-only switch, close,
// both timers), and the player statistics reach the parsed tokens, the last
// connection values and the command writer through State() and Host().
//
// Qt-free: the windows are reached through SupervisorUi, the log window
// through LogDocument, the neighbouring subsystems through their seams.
// The seams are made before the supervisor; one that needs the token table,
// LastPlayerIp, LastPeerId, LastAccountNumber or SendServerCommand is handed
// State() and Host() once the supervisor exists (both live as long as it).
//
// Thread safety: none; every call comes from the GUI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/console/console_state.h"
#include "app/console/report_slot_run.h"
#include "app/console/server_host.h"
#include "app/console/statistics_jobs.h"

namespace platform {
class Clock;
}

namespace app {

class ConfigurationServices;
class ConsoleParser;
class LogDocument;
class PlayerStatistics;
class PlayerTables;
class SupervisorUi;

class Supervisor {
 public:
  // Everything passed by reference is borrowed and must outlive the
  // supervisor. process is the game server's process (the child process with
  // piped standard handles when null).
  Supervisor(SupervisorUi& ui, LogDocument& log, PlayerStatistics& stats,
             ConfigurationServices& config, PlayerTables& tables, platform::Clock& clock,
             std::unique_ptr<ServerProcess> process = nullptr);
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // Start-up: base directory, open or create the player database, reset the
  // flags, empty the online list and queues, tick "Show only Online".
  void Initialize(const std::string& base_directory);

  // "Launch Server" / "Running..." button (LMDButton7Click). A stop leaves
  // the statistics jobs where they are until the next launch, but a report
  // slot under way starts again from its first step then.
  void LaunchButtonClick();
  // "Send" button (LMDButton8Click): message_text + "\n" goes to the server
  // as typed; the window empties its edit itself.
  void SendButtonClick(const std::string& message_text);
  // "Next Map" button (LMDButton9Click).
  void NextMapButtonClick();
  // "Show only Online" changed (LMDCheckBox1Change).
  void ShowOnlyOnlineChanged(bool checked);
  // Main window closing: save the log, stop the server, close the tables and
  // connections. A failed save is reported (SaveLogAtClose) and the close
  // goes on.
  void FormClose();

  // 10 ms output poll.
  void Timer1Timer();
  // 1 s tick: parser, queues, probes, restart check, hourly job, timed
  // messages, midnight step.
  void Timer2Timer();

  // The parse step alone (run at the start of every Timer2Timer).
  void ParseStep();
  // Appends the relaunch line, saves and clears the log, restarts the server.
  void RelaunchServer(const std::string& prefix);
  // Saves the log window as BaseDirectory/logs/<seconds>.log (or
  // <seconds>-<n>.log when that name is taken). False with *error set when the
  // folder cannot be made or the file cannot be written.
  bool SaveLogWindow(std::int64_t seconds, std::string* error);

  // Gives up a listing wait after this long without any new server output, so
  // a server that freezes in the middle of a listing cannot hold the window.
  void SetListingIdleLimit(std::chrono::milliseconds limit);

  ConsoleState& State() { return state_; }
  const ConsoleState& State() const { return state_; }
  ServerHost& Host() { return host_; }
  void SendServerCommand(const std::string& text) { host_.SendServerCommand(text); }

 private:
  // The statistics jobs' share of the tick: until kJobTimePerTick after
  // tick_start, at least one record; a record as long as the slice's
  // longest so far is not started when it would end past that.
  void RunStatisticsJobs(std::chrono::steady_clock::time_point tick_start);
  // Launches the server and marks it running: the shared tail of the launch
  // button and of a relaunch.
  void StartServer();
  // Clears the log window and restarts parsing at line 0.
  void ClearLogWindow();
  // Saves the log; on failure returns the note that is to be appended to the
  // log window once it has been cleared.
  bool SaveLogBeforeClear(std::int64_t seconds, std::string* failure_note);
  // Saves the log as the window closes. On failure the log goes into the
  // temporary folder and a message naming both paths is written to standard
  // error and shown; false then.
  bool SaveLogAtClose(std::int64_t seconds);
  // Saves the log into folder (made when missing), named as SaveLogWindow
  // names it; *saved_path (when not null) receives the file's path.
  bool SaveLogInto(const std::string& folder, std::int64_t seconds, std::string* error,
                   std::string* saved_path);
  void ResetOnlineView();

  SupervisorUi& ui_;
  LogDocument& log_;
  PlayerStatistics& stats_;
  ConfigurationServices& config_;
  PlayerTables& tables_;
  platform::Clock& clock_;
  ConsoleState state_;
  ServerHost host_;
  std::unique_ptr<ConsoleParser> parser_;
  ReportSlotRun report_run_;  // the hourly job's report slot under way
  StatisticsJobs jobs_;
};

}  // namespace app
