// The game server as a child process: launch, kill, command lines in, console
// lines out. Complete output lines go into the log window one per poll; a line
// whose line feed has not arrived yet is kept across polls.
//
// Output line rule: a line keeps at most kMaxLineLength bytes (cut on a UTF-8
// character boundary); the rest of an over-long line up to its line feed is
// dropped, so the remainder never shows up as a line of its own that the
// parser could mistake for a server event.
//
// Thread safety: none; every call comes from the GUI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/console/server_process.h"

namespace app {

class ConfigurationServices;
class LogDocument;
class SupervisorUi;

class ServerHost {
 public:
  static constexpr std::size_t kMaxLineLength = 1022;

  // ui shows launch failures and gives the selected configuration; config
  // gives the server's path; log receives the output lines. All three are
  // borrowed and must outlive the host. process is the server's process (the
  // child process when null).
  ServerHost(SupervisorUi& ui, const ConfigurationServices& config, LogDocument& log,
             std::unique_ptr<ServerProcess> process = nullptr);
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  // Starts the server (StartServerProcess); true when it started.
  bool LaunchServer();
  // Builds the argv (server path, "-dedicated", selector path + ".cfg",
  // "-noredirectstdin") and starts it; only LaunchServer calls it. A failure
  // appends "TVN Server Failed to Start: " with the path and the reason to
  // the log window; the first failure since the last start also shows them
  // in a message box. False on failure.
  bool StartServerProcess();
  // The argv the next start would use.
  std::vector<std::string> ServerCommandLine() const;
  // Terminates the server; its remaining output stays readable.
  void KillServer();
  // Writes text as one line (platform::CommandLine: control bytes dropped,
  // one "\n" at its end) to the server's input within the write budget;
  // nothing when text is empty or no server was started. A failed or
  // timed-out write is not reported.
  void SendServerCommand(const std::string& text);
  // 1 when no live server process is known, 0 while it lives. Moves at most
  // one complete output line into the log window, also after the process
  // ended, so its last words are not lost.
  std::int32_t PollServer();
  // Moves every complete line now waiting into the log window and, when
  // flush_partial, also a trailing line still without its line feed.
  void DrainOutput(bool flush_partial);
  // True while a line without its line feed is held.
  bool HasPartialLine() const { return !partial_line_.empty() || dropping_rest_; }
  // Bytes read from the server's output since this host was made.
  std::uint64_t BytesReceived() const { return bytes_received_; }

  // Longest wait for the server to take one command.
  void SetWriteBudget(std::chrono::milliseconds budget) { write_budget_ = budget; }
  ServerProcess& Process() { return *process_; }

 private:
  // Reads what the pipe holds into inbox_. True when bytes arrived.
  bool FillInbox();
  // Takes one complete line out of inbox_ into *line; false when none is whole.
  bool TakeLine(std::string* line);
  void AppendLine(const std::string& line);

  SupervisorUi& ui_;
  const ConfigurationServices& config_;
  LogDocument& log_;
  std::unique_ptr<ServerProcess> process_;
  bool started_ = false;              // a Start() succeeded at least once
  bool failure_shown_ = false;        // a failed start was shown since the last start
  std::string inbox_;                 // bytes read but not yet sorted into lines
  std::string partial_line_;          // the current line's bytes so far (no line feed)
  bool dropping_rest_ = false;        // skipping an over-long line up to its line feed
  std::uint64_t bytes_received_ = 0;  // every output byte read so far
  std::chrono::milliseconds write_budget_{500};
};

}  // namespace app
