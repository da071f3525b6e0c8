// Painting pages into one tall picture and streaming its rows to a writer.
#include "report/image_export.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "report/page_painter.h"
#include "report/painted_bounds.h"

namespace report {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr int kBytesPerPixel = 3;  // the canvas's R, G, B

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
  // Page index's rows in the picture (the last page may be cut short).
  const auto rows_of_page = [&](std::size_t index) {
    return static_cast<int>(std::clamp<std::int64_t>(
        size.height - static_cast<std::int64_t>(index) * page_height, 0, page_height));
  };
  const auto paint_page = [&](std::size_t index) {
    QPainter painter(&canvas);
    PaintPage(painter, report, report.pages.empty() ? blank : report.pages[index], dots_per_inch);
  };

  // The part of the picture written, in picture rows and columns: all of it,
  // or for JPEG only what holds anything painted. Cropping needs the pages
  // painted twice, as the memory holds one page at a time.
  PaintedBounds window{0, 0, width - 1, static_cast<int>(size.height) - 1};
  if (format == ExportFormat::kJpeg) {
    PaintedBounds painted;
    for (std::size_t index = 0; index < pages; ++index) {
      paint_page(index);
      PaintedBounds on_page = FindPaintedBounds(canvas, rows_of_page(index));
      on_page.top += static_cast<int>(index) * page_height;
      on_page.bottom += static_cast<int>(index) * page_height;
      painted.Add(on_page);
    }
    // A report that paints nothing keeps its pages rather than shrink to nothing.
    if (!painted.Empty()) window = painted;
  }

  if (!writer->Begin(window.right - window.left + 1, window.bottom - window.top + 1, dots_per_inch,
                     error)) {
    return false;
  }
  for (std::size_t index = 0; index < pages; ++index) {
    const int page_top = static_cast<int>(index) * page_height;
    const int first = std::max(0, window.top - page_top);
    const int end = std::min(rows_of_page(index), window.bottom - page_top + 1);
    if (first >= end) continue;
    paint_page(index);
    for (int row = first; row < end; ++row) {
      const std::uint8_t* line = canvas.constScanLine(row) + window.left * kBytesPerPixel;
      if (!writer->WriteRow(line, error)) return false;
    }
  }
  return writer->Finish(error);
}

}  // namespace report
