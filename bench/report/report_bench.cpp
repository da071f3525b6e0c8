// Preparing and exporting the built-in report over 10,000 players in each
// format: time and peak memory. Each run is a child process of its own
// (this program started again with --run), so its peak resident size is
// that run's alone.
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
#include <string>
#include <vector>

#include "report/built_in_report.h"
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

// One run in this process: prints "prepare_ms export_ms bytes dpi".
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
  std::printf("%.1f %.1f %lld %.0f\n", prepare_ms, export_ms, static_cast<long long>(info.st_size),
              options.image_dots_per_inch);
  ::unlink(path.c_str());
  return 0;
}

struct Sample {
  double prepare_ms = 0;
  double export_ms = 0;
  long long bytes = 0;
  double dpi = 0;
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
  return std::sscanf(text.c_str(), "%lf %lf %lld %lf", &sample->prepare_ms, &sample->export_ms,
                     &sample->bytes, &sample->dpi) == 4;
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
  std::printf("%-6s %22s %22s %12s %6s %14s\n", "format", "prepare", "export", "file bytes",
              "dpi", "peak RSS MiB");
  int failures = 0;
  for (int type = 0; type <= 8; ++type) {
    std::vector<double> prepare, exported, peak;
    Sample sample;
    for (int run = 0; run < runs; ++run) {
      if (!RunChild(argv[0], type, rows, folder, &sample)) {
        ++failures;
        break;
      }
      prepare.push_back(sample.prepare_ms);
      exported.push_back(sample.export_ms);
      peak.push_back(sample.peak_kib / 1024.0);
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
    std::printf("%-6s %22s %22s %12lld %6s %14.1f\n", name, span(prepare).c_str(),
                span(exported).c_str(), sample.bytes,
                image ? std::to_string(static_cast<int>(sample.dpi)).c_str() : "-", Median(peak));
  }
  ::rmdir(folder);
  return failures == 0 ? 0 : 1;
}
