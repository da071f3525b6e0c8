// Painting pages into one tall picture and streaming its rows to a writer.
#include "report/image_export.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "report/page_painter.h"

namespace report {
namespace {

constexpr double kMillimetresPerInch = 25.4;

std::int64_t Pixels(double millimetres, double dots_per_inch) {
  return static_cast<std::int64_t>(std::llround(millimetres * dots_per_inch / kMillimetresPerInch));
}

// The largest picture side each format can hold.
std::int64_t MaximumSide(ExportFormat format) {
  switch (format) {
    case ExportFormat::kJpeg:
      return 65500;
    case ExportFormat::kGif:
      return 65535;
    default:
      return 1'000'000;  // BMP and TIFF allow more; a bound keeps sizes sane
  }
}

// How far down the last page anything is printed, in millimetres.
double UsedHeightOfLastPage(const PreparedReport& report) {
  double bottom = report.page.top_mm;
  if (!report.pages.empty()) {
    for (const PreparedBand& band : report.pages.back().bands) {
      bottom = std::max(bottom, band.top_mm + band.height_mm);
    }
  }
  return std::min(report.page.height_mm, bottom + report.page.bottom_mm);
}

std::unique_ptr<ScanlineWriter> MakeWriter(ExportFormat format, int fd) {
  switch (format) {
    case ExportFormat::kJpeg:
      return MakeJpegWriter(fd);
    case ExportFormat::kBmp:
      return MakeBmpWriter(fd);
    case ExportFormat::kGif:
      return MakeGifWriter(fd);
    default:
      return MakeTiffWriter(fd);
  }
}

}  // namespace

ImageSize ReportImageSize(const PreparedReport& report, ExportFormat format,
                          double dots_per_inch) {
  const std::int64_t page_height = Pixels(report.page.height_mm, dots_per_inch);
  const std::int64_t pages = static_cast<std::int64_t>(std::max<std::size_t>(1, report.pages.size()));
  ImageSize size;
  size.width = Pixels(report.page.width_mm, dots_per_inch);
  size.height = pages * page_height;
  if (format == ExportFormat::kJpeg) {
    size.height = (pages - 1) * page_height +
                  std::max<std::int64_t>(1, Pixels(UsedHeightOfLastPage(report), dots_per_inch));
  }
  return size;
}

bool WriteReportImage(const PreparedReport& report, ExportFormat format, double dots_per_inch,
                      int fd, std::string* error) {
  std::unique_ptr<ScanlineWriter> writer = MakeWriter(format, fd);
  if (!(dots_per_inch >= 10 && dots_per_inch <= 1200)) {
    *error = "an image resolution of " + std::to_string(dots_per_inch) +
             " dots per inch is outside 10 to 1200";
    return false;
  }
  const ImageSize size = ReportImageSize(report, format, dots_per_inch);
  const std::int64_t limit = MaximumSide(format);
  if (size.width < 1 || size.width > limit || size.height > limit) {
    *error = "the report's " + std::to_string(report.pages.size()) + " page(s) make a picture of " +
             std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels; " +
             ExportFormatName(format) + " holds at most " + std::to_string(limit) +
             " pixels a side (a lower resolution or fewer records fit)";
    return false;
  }
  const int width = static_cast<int>(size.width);
  const int page_height = static_cast<int>(Pixels(report.page.height_mm, dots_per_inch));
  if (!writer->Begin(width, static_cast<int>(size.height), dots_per_inch, error)) return false;

  QImage canvas(width, page_height, QImage::Format_RGB888);
  if (canvas.isNull()) {
    *error = "no memory for a page of " + std::to_string(width) + " x " +
             std::to_string(page_height) + " pixels";
    return false;
  }
  const int dots_per_metre = static_cast<int>(std::lround(dots_per_inch / 0.0254));
  canvas.setDotsPerMeterX(dots_per_metre);
  canvas.setDotsPerMeterY(dots_per_metre);
  const PreparedPage blank;
  const std::size_t pages = std::max<std::size_t>(1, report.pages.size());
  std::int64_t rows_left = size.height;
  for (std::size_t index = 0; index < pages && rows_left > 0; ++index) {
    {
      QPainter painter(&canvas);
      PaintPage(painter, report, report.pages.empty() ? blank : report.pages[index], dots_per_inch);
    }
    const int rows = static_cast<int>(std::min<std::int64_t>(rows_left, page_height));
    for (int row = 0; row < rows; ++row) {
      if (!writer->WriteRow(canvas.constScanLine(row), error)) return false;
    }
    rows_left -= rows;
  }
  return writer->Finish(error);
}

}  // namespace report
