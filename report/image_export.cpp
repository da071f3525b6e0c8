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

namespace {

// Pass 0 of a JPEG finds the painted part of the picture; the last pass
// paints the pages again and streams the rows of that part to the writer.
// A page is painted into the one canvas, so memory holds a page at a time.
class ImageWriter : public PageWriter {
 public:
  ImageWriter(const PreparedReport& report, ExportFormat format, double dots_per_inch, int fd)
      : report_(report), format_(format), dots_per_inch_(dots_per_inch), writer_(MakeWriter(format, fd)) {}

  bool Begin(std::string* error) override {
    if (!(dots_per_inch_ >= 10 && dots_per_inch_ <= 1200)) {
      *error = "an image resolution of " + std::to_string(dots_per_inch_) +
               " dots per inch is outside 10 to 1200";
      return false;
    }
    size_ = ReportImageSize(report_, format_, dots_per_inch_);
    const std::int64_t limit = MaximumSide(format_);
    if (size_.width < 1 || size_.width > limit || size_.height > limit) {
      *error = "the report's " + std::to_string(report_.pages.size()) + " page(s) make a picture of " +
               std::to_string(size_.width) + " x " + std::to_string(size_.height) + " pixels; " +
               ExportFormatName(format_) + " holds at most " + std::to_string(limit) +
               " pixels a side (a lower resolution or fewer records fit)";
      return false;
    }
    const int width = static_cast<int>(size_.width);
    page_height_ = static_cast<int>(Pixels(report_.page.height_mm, dots_per_inch_));
    canvas_ = QImage(width, page_height_, QImage::Format_RGB888);
    if (canvas_.isNull()) {
      *error = "no memory for a page of " + std::to_string(width) + " x " +
               std::to_string(page_height_) + " pixels";
      return false;
    }
    const int dots_per_metre = static_cast<int>(std::lround(dots_per_inch_ / 0.0254));
    canvas_.setDotsPerMeterX(dots_per_metre);
    canvas_.setDotsPerMeterY(dots_per_metre);
    window_ = PaintedBounds{0, 0, width - 1, static_cast<int>(size_.height) - 1};
    return Passes() == 2 || BeginPicture(error);
  }

  // Cropping needs the pages painted twice, as the memory holds one page at a time.
  int Passes() const override { return format_ == ExportFormat::kJpeg ? 2 : 1; }
  std::size_t Pages() const override { return std::max<std::size_t>(1, report_.pages.size()); }

  bool WritePage(int pass, std::size_t index, std::string* error) override {
    const int page_top = static_cast<int>(index) * page_height_;
    if (pass + 1 < Passes()) {
      PaintPage(index);
      PaintedBounds on_page = FindPaintedBounds(canvas_, RowsOfPage(index));
      on_page.top += page_top;
      on_page.bottom += page_top;
      painted_.Add(on_page);
      return true;
    }
    const int first = std::max(0, window_.top - page_top);
    const int end = std::min(RowsOfPage(index), window_.bottom - page_top + 1);
    if (first >= end) return true;
    PaintPage(index);
    for (int row = first; row < end; ++row) {
      const std::uint8_t* line = canvas_.constScanLine(row) + window_.left * kBytesPerPixel;
      if (!writer_->WriteRow(line, error)) return false;
    }
    return true;
  }

  bool EndPass(int pass, std::string* error) override {
    if (pass + 1 == Passes()) return true;
    // A report that paints nothing keeps its pages rather than shrink to nothing.
    if (!painted_.Empty()) window_ = painted_;
    return BeginPicture(error);
  }

  platform::SliceProgress Finish(const platform::OutOfTime&, std::string* error) override {
    return FinishedIf(writer_->Finish(error));
  }

 private:
  bool BeginPicture(std::string* error) {
    return writer_->Begin(window_.right - window_.left + 1, window_.bottom - window_.top + 1, dots_per_inch_,
                          error);
  }
  // Page index's rows in the picture (the last page may be cut short).
  int RowsOfPage(std::size_t index) const {
    return static_cast<int>(std::clamp<std::int64_t>(
        size_.height - static_cast<std::int64_t>(index) * page_height_, 0, page_height_));
  }
  void PaintPage(std::size_t index) {
    QPainter painter(&canvas_);
    report::PaintPage(painter, report_, report_.pages.empty() ? blank_ : report_.pages[index], dots_per_inch_);
  }

  const PreparedReport& report_;
  const ExportFormat format_;
  const double dots_per_inch_;
  std::unique_ptr<ScanlineWriter> writer_;
  const PreparedPage blank_;  // the page of a report without pages
  ImageSize size_;
  int page_height_ = 0;
  QImage canvas_;            // one page
  PaintedBounds painted_;    // JPEG: what the pages painted, in picture rows and columns
  PaintedBounds window_;     // the part of the picture written
};

}  // namespace

std::unique_ptr<PageWriter> MakeImageWriter(const PreparedReport& report, ExportFormat format, double dots_per_inch,
                                            int fd) {
  return std::make_unique<ImageWriter>(report, format, dots_per_inch, fd);
}

}  // namespace report
