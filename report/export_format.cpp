// Exporting: a staged file beside the target, the format's writer, then the
// rename that makes the new file appear whole.
#include "report/export_format.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/staged_file.h"
#include "report/excel_export.h"
#include "report/image_export.h"
#include "report/pdf_export.h"
#include "report/report_fonts.h"
#include "report/text_exports.h"

namespace report {
namespace {

bool WriteText(int fd, const std::string& text, std::string* error) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      *error = std::string("writing the file failed: ") + std::strerror(count < 0 ? errno : EIO);
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool IsImage(ExportFormat format) {
  return format == ExportFormat::kJpeg || format == ExportFormat::kBmp ||
         format == ExportFormat::kGif || format == ExportFormat::kTiff;
}

bool WriteFormat(const PreparedReport& report, ExportFormat format, const ExportOptions& options,
                 platform::StagedFile& file, std::string* error) {
  if (IsImage(format) || format == ExportFormat::kPdf) {
    if (!LoadReportFonts(error)) return false;
  }
  switch (format) {
    case ExportFormat::kJpeg:
    case ExportFormat::kBmp:
    case ExportFormat::kGif:
    case ExportFormat::kTiff:
      return WriteReportImage(report, format, options.image_dots_per_inch,
                              file.ReleaseDescriptor(), error);
    case ExportFormat::kRtf:
      return WriteText(file.Descriptor(), RtfDocument(report), error);
    case ExportFormat::kHtml:
      return WriteText(file.Descriptor(), HtmlDocument(report), error);
    case ExportFormat::kCsv:
      return WriteText(file.Descriptor(), CsvDocument(report), error);
    case ExportFormat::kPdf:
      return WritePdfDocument(report, file.TemporaryPath(), error);
    case ExportFormat::kExcel:
      return WriteExcelWorkbook(report, file.TemporaryPath(), error);
  }
  return false;
}

}  // namespace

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
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& known : kExtensions) {
    if (extension == known.extension) return known.format;
  }
  return std::nullopt;
}

bool ExportReport(const PreparedReport& report, ExportFormat format, const std::string& path,
                  const ExportOptions& options, std::string* error) {
  std::string fault;
  platform::StagedFile file;
  bool ok = file.Open(path, &fault) && WriteFormat(report, format, options, file, &fault) &&
            file.Commit(&fault);
  if (!ok) {
    *error = std::string(ExportFormatName(format)) + " export to \"" + path + "\" failed: " + fault;
  }
  return ok;
}

}  // namespace report
