// The export formats and the one call that writes a prepared report in
// any of them. Every export writes a temporary file beside the target and
// renames it over the target when complete.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "report/prepared_report.h"

namespace report {

// In the order of the report slots' export type list.
enum class ExportFormat {
  kJpeg = 0,
  kBmp = 1,
  kGif = 2,
  kTiff = 3,
  kRtf = 4,
  kHtml = 5,
  kPdf = 6,
  kCsv = 7,
  kExcel = 8,
};

// The format of a slot's export type 0 to 8; nullopt for any other value,
// which exports nothing.
std::optional<ExportFormat> ExportFormatOfType(int type);
// "JPEG", "BMP"...: for messages.
const char* ExportFormatName(ExportFormat format);
// The format a file name's extension stands for (".jpg", ".CSV", ".xlsx"...,
// any case); nullopt without an extension or for one no format uses.
std::optional<ExportFormat> ExportFormatOfFileName(const std::string& path);

struct ExportOptions {
  double image_dots_per_inch = 96;  // resolution of the image formats
};

// Writes report to path in format in one call (ExportRun writes it in
// slices). False with *error saying what failed and why; the file at path
// is then as it was before.
bool ExportReport(std::shared_ptr<const PreparedReport> report, ExportFormat format, const std::string& path,
                  const ExportOptions& options, std::string* error);

}  // namespace report
