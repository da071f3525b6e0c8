// Speed of the console parsing: one line tokenized in place, and a tick's
// worth of waiting lines parsed against the phrase table.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/console/log_document.h"
#include "app/console/server_process.h"
#include "app/console/services/config_record_services.h"
#include "app/console/services/inert_player_statistics.h"
#include "app/console/services/inert_player_tables.h"
#include "app/console/supervisor.h"
#include "app/console/supervisor_ui.h"
#include "app/console/token_table.h"
#include "config/record/config_record.h"
#include "platform/clock.h"

namespace {

const char kKillLine[] = "[09/09/01 01:46:40] Game message: Alpha killed Beta.";

// Clearing is inside the timed loop, so the figure covers a full fill and empty of one table
// reused by each pass.
void BM_TokenizeLine(benchmark::State& state) {
  app::TokenTable table;
  for (auto _ : state) {
    app::TokenizeLine(table, ' ', kKillLine);
    // Keeps the compiler from dropping the tokenizing as work whose result nobody uses.
    benchmark::DoNotOptimize(table.Token(6));
    app::ClearTokens(table);
  }
}
BENCHMARK(BM_TokenizeLine);

// Drops whatever the supervisor wants shown and answers its questions with fixed values, so the
// timing holds no window work.
class QuietUi : public app::SupervisorUi {
 public:
  void SetCurrentMapCaption(const std::string&) override {}
  void SetMatchTimeCaption(const std::string&) override {}
  void SetRestartCountCaption(const std::string&) override {}
  void SetLaunchButtonCaption(const std::string&) override {}
  void SetTimer2Enabled(bool) override {}
  void SetShowOnlyOnlineChecked(bool) override {}
  std::string SelectedConfigPath() const override { return {}; }
  int GameModeIndex() const override { return 1; }
  double RestartTimeSeconds() const override { return 60; }
  bool AnyRestartEventTicked() const override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}
};

// A server that never starts, so the parse runs without a process.
class NoProcess : public app::ServerProcess {
 public:
  // Writes the message without testing the pointer, so the caller must pass a real string.
  bool Start(const std::vector<std::string>&, std::string* error) override {
    *error = "none";
    return false;
  }
  bool IsRunning() override { return false; }
  std::size_t ReadStdout(char*, std::size_t) override { return 0; }
  void DrainStderr() override {}
  platform::WriteStatus WriteStdin(std::string_view, std::chrono::milliseconds) override {
    return platform::WriteStatus::kNoPipe;
  }
  void Terminate() override {}
};

// 1,000 unrecognised and 1,000 suicide lines: a busy second of a full server.
void BM_ParseStepThousandsOfLines(benchmark::State& state) {
  QuietUi ui;
  app::LogDocument log;
  app::InertPlayerStatistics stats;
  config::ConfigRecord record{};
  app::ConfigRecordServices config(record);
  app::InertPlayerTables tables;
  platform::SystemClock clock;
  // Declared after the objects it is given, so it is destroyed before them.
  app::Supervisor supervisor(ui, log, stats, config, tables, clock, std::make_unique<NoProcess>());
  // The two kinds alternate, which gives 2,000 lines in the log before timing starts.
  for (int i = 0; i < 1000; ++i) {
    log.AppendLine("[09/09/01 01:46:40] Net: peer " + std::to_string(i) + " keepalive ok");
    log.AppendLine("[09/09/01 01:46:40] Game message: Player" + std::to_string(i) + " committed suicide.");
  }
  for (auto _ : state) {
    // Rewinds to the first line so that each pass parses the same text; without it a pass would
    // start where the one before had stopped.
    supervisor.State().ParseIndex = 0;
    supervisor.ParseStep();
  }
  // The rate counts the whole log once per pass, on the footing that one ParseStep goes through
  // all the waiting lines.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.LineCount()));
}
BENCHMARK(BM_ParseStepThousandsOfLines);

}  // namespace
