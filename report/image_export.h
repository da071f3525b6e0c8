// The image exports: every page painted one below the other into one
// picture, streamed to its writer a page at a time so a long report needs
// the memory of one page only. The JPEG picture is cropped: its white
// margins go, so it starts at the first painted row and column and ends at
// the last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "report/export_format.h"
#include "report/page_writer.h"
#include "report/prepared_report.h"

namespace report {

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The size in pixels of a report's picture in an image format; for JPEG the
// bound the cropped picture stays within (the pages down to the last band).
ImageSize ReportImageSize(const PreparedReport& report, ExportFormat format,
                          double dots_per_inch);

// The writer of the report's picture (report borrowed) into the open
// descriptor fd, which it owns and closes. REQUIRES: format is one of the
// image formats; LoadReportFonts succeeded.
std::unique_ptr<PageWriter> MakeImageWriter(const PreparedReport& report, ExportFormat format, double dots_per_inch,
                                            int fd);

// Receives a picture row by row, top row first, 3 bytes (R, G, B) a pixel.
class ScanlineWriter {
 public:
  virtual ~ScanlineWriter() = default;
  virtual bool Begin(int width, int height, double dots_per_inch, std::string* error) = 0;
  virtual bool WriteRow(const std::uint8_t* rgb, std::string* error) = 0;
  virtual bool Finish(std::string* error) = 0;
};

// The writers, each taking ownership of fd.
std::unique_ptr<ScanlineWriter> MakeJpegWriter(int fd);
std::unique_ptr<ScanlineWriter> MakeBmpWriter(int fd);
std::unique_ptr<ScanlineWriter> MakeGifWriter(int fd);
std::unique_ptr<ScanlineWriter> MakeTiffWriter(int fd);

}  // namespace report
