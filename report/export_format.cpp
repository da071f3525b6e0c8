// The export formats, their writers, and the export in one call.
#include "report/export_format.h"

#include "report/excel_export.h"
#include "report/export_run.h"
#include "report/export_writers.h"
#include "report/image_export.h"
#include "report/pdf_export.h"
#include "report/report_fonts.h"
#include "report/text_exports.h"

namespace report {
namespace {

// The formats that share MakeImageWriter. A new image format belongs here as well as in the switch
// of MakePageWriter, or its writer starts without the report fonts being loaded.
bool IsImage(ExportFormat format) {
  return format == ExportFormat::kJpeg || format == ExportFormat::kBmp ||
         format == ExportFormat::kGif || format == ExportFormat::kTiff;
}

}  // namespace

std::unique_ptr<PageWriter> MakePageWriter(const PreparedReport& report, ExportFormat format,
                                           const ExportOptions& options, platform::StagedFile& file,
                                           std::string* error) {
  // Only image and PDF exports need the fonts loaded here. The others go ahead without them, so a
  // missing font does not stop a CSV or Excel export.
  if (IsImage(format) || format == ExportFormat::kPdf) {
    if (!LoadReportFonts(error)) return nullptr;
  }
  // There is no default case: a value outside the enumerators drops out of the switch to the error
  // at the end.
  switch (format) {
    case ExportFormat::kJpeg:
    case ExportFormat::kBmp:
    case ExportFormat::kGif:
    case ExportFormat::kTiff:
      // The image writer receives the descriptor for itself, and GifWriter, for one, closes it.
      // The RTF, HTML and CSV writers below are lent the descriptor, while PDF and Excel get the
      // temporary file's name to write to.
      return MakeImageWriter(report, format, options.image_dots_per_inch, file.ReleaseDescriptor());
    case ExportFormat::kRtf:
      return MakeRtfWriter(report, file.Descriptor());
    case ExportFormat::kHtml:
      return MakeHtmlWriter(report, file.Descriptor());
    case ExportFormat::kCsv:
      return MakeCsvWriter(report, file.Descriptor());
    case ExportFormat::kPdf:
      return MakePdfWriter(report, file.TemporaryPath());
    case ExportFormat::kExcel:
      return MakeExcelWriter(report, file.TemporaryPath());
  }
  *error = "unknown export format";
  return nullptr;
}

// The two bounds stand for the whole list because the enumerators run from 0 to 8 without a gap: 8
// gives kExcel, while -1 and 9 give nullopt. A format added after kExcel needs the upper bound
// moved, or its number is refused here.
std::optional<ExportFormat> ExportFormatOfType(int type) {
  if (type < static_cast<int>(ExportFormat::kJpeg) || type > static_cast<int>(ExportFormat::kExcel)) {
    return std::nullopt;
  }
  return static_cast<ExportFormat>(type);
}

const char* ExportFormatName(ExportFormat format) {
  switch (format) {
    case ExportFormat::kJpeg: return "JPEG";
    case ExportFormat::kBmp: return "BMP";
    case ExportFormat::kGif: return "GIF";
    case ExportFormat::kTiff: return "TIFF";
    case ExportFormat::kRtf: return "RTF";
    case ExportFormat::kHtml: return "HTML";
    case ExportFormat::kPdf: return "PDF";
    case ExportFormat::kCsv: return "CSV";
    case ExportFormat::kExcel: return "Excel";
  }
  // Reached only by a value that is no enumerator, so a message can still be put together.
  return "?";
}

std::optional<ExportFormat> ExportFormatOfFileName(const std::string& path) {
  static constexpr struct {
    const char* extension;
    ExportFormat format;
  } kExtensions[] = {
      {"jpg", ExportFormat::kJpeg}, {"jpeg", ExportFormat::kJpeg}, {"bmp", ExportFormat::kBmp},
      {"gif", ExportFormat::kGif},  {"tif", ExportFormat::kTiff},  {"tiff", ExportFormat::kTiff},
      {"rtf", ExportFormat::kRtf},  {"htm", ExportFormat::kHtml},  {"html", ExportFormat::kHtml},
      {"pdf", ExportFormat::kPdf},  {"csv", ExportFormat::kCsv},   {"xls", ExportFormat::kExcel},
      {"xlsx", ExportFormat::kExcel},
  };
  // Searching for the last dot or slash together keeps a dot in a folder name from counting:
  // "out.d/report" stops at the slash and has no extension, while "week.1.CSV" gives "CSV". A name
  // ending in a dot gives an empty extension, which matches no entry.
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    // Lowers ASCII letters only, so the result does not depend on the locale; the table's entries
    // must be lower case to match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& known : kExtensions) {
    if (extension == known.extension) return known.format;
  }
  return std::nullopt;
}

// With a clock that never runs out, a single Continue goes through to the rename. When Start
// fails, run is null and *error is already filled in, so Continue is not called.
bool ExportReport(std::shared_ptr<const PreparedReport> report, ExportFormat format, const std::string& path,
                  const ExportOptions& options, std::string* error) {
  std::unique_ptr<ExportRun> run = ExportRun::Start(std::move(report), format, path, options, error);
  return run && run->Continue(platform::NeverOutOfTime, error) == platform::SliceProgress::kDone;
}

}  // namespace report
