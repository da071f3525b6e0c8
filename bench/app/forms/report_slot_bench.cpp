// One report slot of the hourly job over the real player table, the way the
// manager runs it: the statistics connection (QBXTable2) sorted by the slot's
// choice, the built-in report loaded from its template file, prepared and
// exported through the report slot services, in one call and in slices of
// 50 ms as the scheduler runs them. Prints, for each export format that
// holds 100,000 players (RTF, HTML, PDF, CSV, Excel), the whole call's time
// and the longest slice with the number of slices.
//
//   tvn_report_slot_bench [players] [runs]     (defaults 100000 and 3)
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/forms/report_slot_services.h"
#include "bench/support/sliced_work.h"
#include "config/record/config_record.h"
#include "engine/dataset/components/engine_startup.h"
#include "platform/time_slice.h"
#include "report/built_in_report.h"
#include "report/report.h"
#include "stats/new_player.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace f = stats::player_fields;

constexpr int kSortByWeeklyKillsDesc = 25;
// Index into the record's per-slot arrays; sort choice, export type and file name must all be set
// at this same index.
constexpr int kSlot = 0;
// Fixed rather than read from the clock, so every run fills the table with the same join time.
constexpr std::int64_t kJoinTime = 1'700'000'000;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count it returns the upper of the two middle values: 10 and 20 give 20.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// players records whose weekly numbers differ from one to the next.
void FillPlayers(stats::PlayerDatabase& database, int players) {
  qbx::TQBXTable& table = database.QBXTable1;
  table.SetFiltered(false);
  // One transaction spans all the appends, so the fill commits once rather than once per player.
  database.QBXDatabase1.StartTransaction();
  for (int n = 1; n <= players; ++n) {
    table.Append();
    // The new player's starting values go in first; the weekly numbers set below must follow, or
    // the starting values could overwrite them.
    for (const stats::PlayerFieldValue& value :
         stats::NewPlayerValues({"Player" + std::to_string(n), "10.0.0.1", "acc", kJoinTime})) {
      table.FieldByName(value.FieldName)->SetAsVariant(value.Value);
    }
    table.FieldByName(f::WeeklyTotalKills)->SetAsInteger(players - n);
    table.FieldByName(f::WeeklyTotalDeaths)->SetAsInteger(n);
    // n starts at 1, so the divisor is never zero. With 100,000 players the first gets 99999
    // kills, 1 death and a ratio of 99999; the last gets 0 kills and a ratio of 0.
    table.FieldByName(f::WeeklyKDRatio)->SetAsFloat(static_cast<double>(players - n) / n);
    table.FieldByName(f::WeeklyTotalSuicides)->SetAsInteger(n % 7);
    table.Post();
  }
  database.QBXDatabase1.Commit(true);
}

}  // namespace

int main(int argc, char** argv) {
  const int players = argc > 1 ? std::atoi(argv[1]) : 100000;
  // At least one run, whatever the argument says; text that is not a number reads as 0 and also
  // becomes 1.
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  // Must come before the application object, which picks its platform plugin when constructed. A
  // value already in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  // A writable array, because mkdtemp replaces the six X characters in place with a unique suffix.
  char folder_template[] = "/tmp/tvn-report-slot-bench-XXXXXX";
  const char* made = ::mkdtemp(folder_template);
  if (made == nullptr) return 1;
  const std::string folder = made;

  qbx::StartEngine();
  stats::PlayerDatabase database(folder);
  database.CreatePlayerDatabase("Player");
  const Clock::time_point fill_start = Clock::now();
  FillPlayers(database, players);
  std::printf("Report slot over %d players of the player table (filled in %.0f ms), %d run(s) each;\n"
              "times in ms (median, min-max); slices of %lld ms\n\n",
              players, MillisecondsSince(fill_start), runs, static_cast<long long>(tvn::bench::kSliceTime.count()));

  const std::string template_path = folder + "/top.fr4";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before any run loads it.
  std::ofstream(template_path) << report::BuiltInReportText();
  auto record = std::make_unique<config::ConfigRecord>();
  record->ReportSortChoice[kSlot] = kSortByWeeklyKillsDesc;
  app::forms::ReportSlotServices services(*record);
  report::Report component;
  component.SetDataset(report::kBuiltInDatasetName, &database.QBXTable2);
  services.BindReport(&component);
  // Set once for all formats, since the sort choice does not change between them.
  database.QBXTable2.SetIndexName(services.ReportSortIndexName(kSlot));

  std::printf("%-6s %22s %22s | %-24s %-24s\n", "format", "prepare whole", "export whole", "longest prepare slice",
              "longest export slice");
  int failures = 0;
  for (const int type : {4, 5, 6, 7, 8}) {
    // The result is dereferenced at once, so a type added to the list must be one that
    // ExportFormatOfType knows.
    const std::string name = report::ExportFormatName(*report::ExportFormatOfType(type));
    // StartExportingReport receives just the slot number; the type and the file name reach it
    // through the record the services were built on. Type 4, for example, is written to top.4 in
    // the work folder.
    record->ReportExportType[kSlot] = type;
    config::WriteFixedText(record->ReportFileName[kSlot], folder + "/top." + std::to_string(type));
    std::vector<double> prepare, exported, prepare_slice, export_slice;
    tvn::bench::SliceTimes prepared, written;
    for (int run = 0; run < runs; ++run) {
      std::string error;
      // Loaded outside the timed part, once per run; the whole pass and the sliced pass both
      // prepare from this load.
      bool ok = services.LoadReportTemplate(template_path, &error);
      Clock::time_point start = Clock::now();
      // The first step that fails turns ok false and skips every later step of the run, so error
      // still holds that step's message when it is printed.
      ok = ok && services.StartPreparingReport(&error) &&
           services.ContinuePreparingReport(platform::NeverOutOfTime, &error) == platform::SliceProgress::kDone;
      prepare.push_back(MillisecondsSince(start));
      start = Clock::now();
      ok = ok && services.StartExportingReport(kSlot, &error) &&
           services.ContinueExportingReport(platform::NeverOutOfTime, &error) == platform::SliceProgress::kDone;
      exported.push_back(MillisecondsSince(start));

      // As the scheduler runs it: each start within the first slice.
      prepared = tvn::bench::SliceTimes();
      written = tvn::bench::SliceTimes();
      bool started = false;
      ok = ok && tvn::bench::RunSlices(
                     [&](const platform::OutOfTime& out_of_time) {
                       // The lambda is called once per slice, and started, held outside it, lets
                       // the start happen in the first call only. A start that fails ends the work
                       // with kFailed.
                       if (!started && !(started = services.StartPreparingReport(&error))) {
                         return platform::SliceProgress::kFailed;
                       }
                       return services.ContinuePreparingReport(out_of_time, &error);
                     },
                     &prepared);
      // The export has its own start, which would be skipped if the flag stayed true from
      // preparing.
      started = false;
      ok = ok && tvn::bench::RunSlices(
                     [&](const platform::OutOfTime& out_of_time) {
                       if (!started && !(started = services.StartExportingReport(kSlot, &error))) {
                         return platform::SliceProgress::kFailed;
                       }
                       return services.ContinueExportingReport(out_of_time, &error);
                     },
                     &written);
      if (!ok) {
        std::printf("%-6s failed: %s\n", name.c_str(), error.c_str());
        ++failures;
        // Gives up on this format only; the next one is still tried.
        break;
      }
      prepare_slice.push_back(prepared.longest_ms);
      export_slice.push_back(written.longest_ms);
    }
    // Without a completed run there is nothing to print, and Median cannot take an empty list.
    if (prepare_slice.empty()) continue;
    auto span = [](const std::vector<double>& v) {
      char text[64];
      std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", Median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    // The times cover all runs, while the slice counts are those of the last run.
    std::printf("%-6s %22s %22s | %s, %d slices   %s, %d slices\n", name.c_str(), span(prepare).c_str(),
                span(exported).c_str(), span(prepare_slice).c_str(), prepared.slices, span(export_slice).c_str(),
                written.slices);
  }
  // Closed before its folder is deleted, so no table file is removed while still in use.
  database.Close();
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
