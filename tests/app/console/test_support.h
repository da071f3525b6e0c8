// Doubles the console tests share: a recording main window, a settable clock
// that reads local time as UTC, and a scripted server process; and the
// hourly job run to its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "app/console/server_process.h"
#include "app/console/services/configuration_services.h"
#include "app/console/supervisor.h"
#include "app/console/supervisor_ui.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace app::testing {

// The bytes of the file at path; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::string contents;
  std::string error;
  platform::ReadWholeFile(path, &contents, &error);
  return contents;
}

class RecordingUi : public SupervisorUi {
 public:
  void SetCurrentMapCaption(const std::string& caption) override { current_map = caption; }
  void SetMatchTimeCaption(const std::string& caption) override { match_time = caption; }
  void SetRestartCountCaption(const std::string& caption) override { restart_count = caption; }
  void SetLaunchButtonCaption(const std::string& caption) override { launch_button = caption; }
  void SetTimer2Enabled(bool enabled) override {
    timer2_enabled = enabled;
    timer2_switches.push_back(enabled);
  }
  void SetShowOnlyOnlineChecked(bool checked) override { show_only_online = checked; }
  std::string SelectedConfigPath() const override { return selected_config; }
  int GameModeIndex() const override { return game_mode; }
  double RestartTimeSeconds() const override { return restart_time; }
  bool AnyRestartEventTicked() const override { return restart_event_ticked; }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }

  // Settings the supervision reads.
  std::string selected_config = "/tmp/none.scg";
  int game_mode = 1;
  double restart_time = 60;
  bool restart_event_ticked = false;

  // What it wrote.
  std::string current_map, match_time, restart_count, launch_button;
  bool timer2_enabled = false;
  std::vector<bool> timer2_switches;
  bool show_only_online = false;
  std::vector<std::string> messages;
};

// Seconds set by the test; local time is UTC so tests do not depend on the
// machine's time zone.
class FakeClock : public platform::Clock {
 public:
  std::int64_t Now() const override { return now; }
  platform::TickTime ToLocal(std::int64_t seconds) const override {
    platform::TickTime result;
    result.seconds = seconds;
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    result.year = utc.tm_year + 1900;
    result.month = utc.tm_mon + 1;
    result.day = utc.tm_mday;
    result.hour = utc.tm_hour;
    result.minute = utc.tm_min;
    result.second = utc.tm_sec;
    result.weekday = utc.tm_wday;
    return result;
  }

  std::int64_t now = 1000000000;  // Sun Sep 09 01:46:40 2001 UTC
};

// A server process driven by the test: output is handed out chunk by chunk,
// one chunk per read at most, and every write is recorded.
class ScriptedProcess : public ServerProcess {
 public:
  bool Start(const std::vector<std::string>& argv, std::string* error) override {
    starts.push_back(argv);
    if (fail_start) {
      *error = "cannot start";
      running = false;
      return false;
    }
    running = true;
    started = true;
    return true;
  }
  bool IsRunning() override { return running; }
  std::size_t ReadStdout(char* buffer, std::size_t max) override {
    ++reads;
    if (chunks.empty()) return 0;
    std::string& chunk = chunks.front();
    std::size_t count = std::min(max, chunk.size());
    std::memcpy(buffer, chunk.data(), count);
    chunk.erase(0, count);
    if (chunk.empty()) chunks.pop_front();
    return count;
  }
  void DrainStderr() override {}
  platform::WriteStatus WriteStdin(std::string_view text, std::chrono::milliseconds) override {
    if (!started) return platform::WriteStatus::kNoPipe;
    commands.emplace_back(text);
    return platform::WriteStatus::kWritten;
  }
  void Terminate() override {
    ++terminations;
    running = false;
  }

  // Output the server "writes": each entry is one write.
  void Write(const std::string& bytes) { chunks.push_back(bytes); }

  std::deque<std::string> chunks;
  bool running = false;
  bool started = false;
  bool fail_start = false;
  int reads = 0;
  int terminations = 0;
  std::vector<std::vector<std::string>> starts;
  std::vector<std::string> commands;
};

// Starts the hourly job and ticks until it has ended, however many ticks its
// walks and report slots take.
inline void RunHourlyJob(Supervisor& supervisor) {
  constexpr int kTickBound = 100000;
  supervisor.State().HourlyTicks = 3601;
  supervisor.Timer2Timer();
  // The period counts again from the tick after the job ends.
  for (int tick = 0; tick < kTickBound && supervisor.State().HourlyTicks == 0; ++tick) supervisor.Timer2Timer();
}

}  // namespace app::testing
