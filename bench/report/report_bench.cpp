// Preparing and exporting the built-in report over 10,000 players in each
// format: time and peak memory, in one call and in slices as the hourly job
// runs them (50 ms of work a tick): the longest slice and how many there
// were. The sliced file is checked to be the one the call in one go wrote.
// Each run is a child process of its own (this program started again with
// --run), so its peak resident size is that run's alone.
//
//   tvn_report_bench [rows] [runs]     (defaults 10000 and 3)
#include <QGuiApplication>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/sliced_work.h"
#include "platform/time_slice.h"
#include "report/built_in_report.h"
#include "report/export_run.h"
#include "report/image_export.h"
#include "report/report.h"
#include "tests/report/players_dataset.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kImageDotsPerInch = 96;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The highest resolution, at most 96 dpi, at which the format holds the
// whole report in one picture.
double ImageResolution(const report::PreparedReport& prepared, report::ExportFormat format) {
  double dpi = kImageDotsPerInch;
  while (dpi > 10) {
    const report::ImageSize size = report::ReportImageSize(prepared, format, dpi);
    if (size.height <= (format == report::ExportFormat::kJpeg ? 65500 : 65535)) break;
    dpi -= 1;
  }
  return dpi;
}

// Compared a block at a time, so that the comparison adds nothing to the
// run's peak memory.
bool SameBytes(const std::string& path, const std::string& other_path) {
  constexpr std::size_t kBlock = 1 << 20;
  std::ifstream in(path, std::ios::binary), other(other_path, std::ios::binary);
  std::vector<char> block(kBlock), other_block(kBlock);
  while (in && other) {
    in.read(block.data(), kBlock);
    other.read(other_block.data(), kBlock);
    if (in.gcount() != other.gcount() || !std::equal(block.begin(), block.begin() + in.gcount(), other_block.begin())) {
      return false;
    }
  }
  return !in && !other;
}

// One run in this process: prints "prepare_ms export_ms bytes dpi
// prepare_longest_slice_ms prepare_slices export_longest_slice_ms
// export_slices same", same 1 when the sliced file is the whole one's.
int RunOnce(int format_type, int rows, const std::string& folder) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "tvn_report_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  report::testing::PlayersDataSet players(report::testing::NumberedPlayers(rows));
  report::Report component;
  component.SetTemplate(report::BuiltInReport());
  component.SetDataset(report::kBuiltInDatasetName, &players);
  std::string error;
  const Clock::time_point prepare_start = Clock::now();
  if (!component.Prepare(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double prepare_ms = MillisecondsSince(prepare_start);
  const report::ExportFormat format = *report::ExportFormatOfType(format_type);
  report::ExportOptions options;
  options.image_dots_per_inch = format == report::ExportFormat::kJpeg || format == report::ExportFormat::kGif
                                    ? ImageResolution(component.Prepared(), format)
                                    : kImageDotsPerInch;
  const std::string path = folder + "/report." + std::to_string(format_type);
  const Clock::time_point export_start = Clock::now();
  if (!component.Export(format, path, &error, options)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double export_ms = MillisecondsSince(export_start);
  struct stat info {};
  ::stat(path.c_str(), &info);

  // The same a slice at a time; starting is part of the first slice.
  tvn::bench::SliceTimes prepared, exported;
  bool started = false;
  const bool prepared_ok = tvn::bench::RunSlices(
      [&](const platform::OutOfTime& out_of_time) {
        if (!started && !component.StartPreparing(&error)) return platform::SliceProgress::kFailed;
        started = true;
        return component.ContinuePreparing(out_of_time, &error);
      },
      &prepared);
  const std::string sliced_path = path + ".sliced";
  std::unique_ptr<report::ExportRun> run;
  const bool exported_ok = prepared_ok && tvn::bench::RunSlices(
      [&](const platform::OutOfTime& out_of_time) {
        if (!run && !(run = component.StartExport(format, sliced_path, &error, options))) {
          return platform::SliceProgress::kFailed;
        }
        return run->Continue(out_of_time, &error);
      },
      &exported);
  if (!exported_ok) {
    std::fprintf(stderr, "sliced: %s\n", error.c_str());
    return 1;
  }
  // The PDF and the workbook carry the second they were made in (the
  // workbook's is packed, so even its size may change): they are compared
  // in the tests, made within one second.
  const bool stamped = format == report::ExportFormat::kPdf || format == report::ExportFormat::kExcel;
  const bool same = stamped || SameBytes(path, sliced_path);
  std::printf("%.1f %.1f %lld %.0f %.1f %d %.1f %d %d\n", prepare_ms, export_ms, static_cast<long long>(info.st_size),
              options.image_dots_per_inch, prepared.longest_ms, prepared.slices, exported.longest_ms,
              exported.slices, same ? 1 : 0);
  ::unlink(path.c_str());
  ::unlink(sliced_path.c_str());
  return 0;
}

struct Sample {
  double prepare_ms = 0;
  double export_ms = 0;
  long long bytes = 0;
  double dpi = 0;
  double prepare_slice_ms = 0;  // the longest slice of the sliced preparation
  int prepare_slices = 0;
  double export_slice_ms = 0;   // the longest slice of the sliced export
  int export_slices = 0;
  int same = 0;                 // the sliced file is the whole one's
  long peak_kib = 0;
};

bool RunChild(const char* self, int format_type, int rows, const std::string& folder, Sample* sample) {
  int out[2];
  if (::pipe(out) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const std::string type = std::to_string(format_type), count = std::to_string(rows);
    ::execl(self, self, "--run", type.c_str(), count.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t count;
  while ((count = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  sample->peak_kib = usage.ru_maxrss;
  return std::sscanf(text.c_str(), "%lf %lf %lld %lf %lf %d %lf %d %d", &sample->prepare_ms, &sample->export_ms,
                     &sample->bytes, &sample->dpi, &sample->prepare_slice_ms, &sample->prepare_slices,
                     &sample->export_slice_ms, &sample->export_slices, &sample->same) == 9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--run") {
    return RunOnce(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  }
  const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  char folder_template[] = "/tmp/tvn-report-bench-XXXXXX";
  const char* folder = ::mkdtemp(folder_template);
  if (folder == nullptr) return 1;
  std::printf("Built-in report over %d players, %d run(s) each; times in ms (median, min-max)\n\n",
              rows, runs);
  std::printf("%-6s %20s %20s %11s %5s %13s | %-40s\n", "format", "prepare", "export", "file bytes", "dpi",
              "peak RSS MiB", "in 50 ms slices: longest prepare, export");
  int failures = 0;
  for (int type = 0; type <= 8; ++type) {
    std::vector<double> prepare, exported, peak, prepare_slice, export_slice;
    Sample sample;
    bool all_same = true;
    for (int run = 0; run < runs; ++run) {
      if (!RunChild(argv[0], type, rows, folder, &sample)) {
        ++failures;
        break;
      }
      prepare.push_back(sample.prepare_ms);
      exported.push_back(sample.export_ms);
      peak.push_back(sample.peak_kib / 1024.0);
      prepare_slice.push_back(sample.prepare_slice_ms);
      export_slice.push_back(sample.export_slice_ms);
      all_same = all_same && sample.same == 1;
    }
    const char* name = report::ExportFormatName(*report::ExportFormatOfType(type));
    if (prepare.empty()) {
      std::printf("%-6s failed\n", name);
      continue;
    }
    auto span = [](const std::vector<double>& v) {
      char text[64];
      std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", Median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    const bool image = type <= 3;
    std::printf("%-6s %20s %20s %11lld %5s %13.1f | %s (%d slices), %s (%d slices)%s\n", name,
                span(prepare).c_str(), span(exported).c_str(), sample.bytes,
                image ? std::to_string(static_cast<int>(sample.dpi)).c_str() : "-", Median(peak),
                span(prepare_slice).c_str(), sample.prepare_slices, span(export_slice).c_str(), sample.export_slices,
                all_same ? "" : "  SLICED FILE DIFFERS");
    if (!all_same) ++failures;
  }
  ::rmdir(folder);
  return failures == 0 ? 0 : 1;
}
