// TIFF through libtiff: 8-bit RGB, LZW-compressed strips with the
// horizontal predictor, rows written as they come.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <tiffio.h>

#include "report/image_export.h"

namespace report {
namespace {

// libtiff reports through a process-wide handler; it keeps the last text
// for the writer that is running (exports run on one thread at a time).
thread_local std::string last_tiff_error;

// libtiff calls this from inside the failing call, and Failed picks the text up afterwards. A
// message longer than 511 characters is cut.
void KeepTiffError(const char* module, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  last_tiff_error = std::string(module != nullptr ? module : "TIFF") + ": " + text;
}

// Call Begin once, then WriteRow for each row from the top, then Finish. The descriptor belongs to
// the writer from construction; once Begin has opened the TIFF, closing that closes the descriptor
// too.
class TiffWriter : public ScanlineWriter {
 public:
  explicit TiffWriter(int fd) : fd_(fd) {}
  // Covers a writer dropped early: an open TIFF is closed through libtiff, an unopened descriptor
  // directly. After Finish neither is left, so nothing is closed twice.
  ~TiffWriter() override {
    if (tiff_ != nullptr) {
      TIFFClose(tiff_);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool Begin(int width, int height, double dots_per_inch, std::string* error) override {
    TIFFSetErrorHandler(KeepTiffError);
    TIFFSetWarningHandler(nullptr);
    // Clears what an earlier writer left, so that Failed cannot report an old message.
    last_tiff_error.clear();
    tiff_ = TIFFFdOpen(fd_, "report.tif", "w");
    if (tiff_ == nullptr) return Failed(error);
    fd_ = -1;  // TIFFClose closes it
    // The order matters: the predictor tag is known to libtiff only once LZW is set, and the
    // default strip size is worked out from the width and sample layout set before it.
    const bool ok =
        TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
        TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
        TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8) &&
        TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3) &&
        TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
        TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
        TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
        TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(dots_per_inch)) &&
        TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(dots_per_inch)) &&
        TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff_, 0));
    if (!ok) return Failed(error);
    row_.resize(static_cast<std::size_t>(width) * 3);
    return true;
  }

  bool WriteRow(const std::uint8_t* rgb, std::string* error) override {
    std::copy(rgb, rgb + row_.size(), row_.begin());  // libtiff may change the row it is given
    // Rows are numbered by the writer itself, so the caller must deliver them in order.
    if (TIFFWriteScanline(tiff_, row_.data(), next_row_++, 0) < 0) return Failed(error);
    return true;
  }

  bool Finish(std::string* error) override {
    // TIFFClose returns nothing, so the flush before it is where a failed write of the remaining
    // data can still be noticed.
    const bool flushed = TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!flushed) return Failed(error);
    return true;
  }

 private:
  bool Failed(std::string* error) {
    *error = last_tiff_error.empty() ? std::string("TIFF: writing the file failed")
                                     : "TIFF: " + last_tiff_error;
    return false;
  }

  int fd_;
  TIFF* tiff_ = nullptr;
  uint32_t next_row_ = 0;
  std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<ScanlineWriter> MakeTiffWriter(int fd) { return std::make_unique<TiffWriter>(fd); }

}  // namespace report
