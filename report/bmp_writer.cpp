// BMP: an uncompressed 24-bit Windows bitmap.
//
//   offset size  field
//   0      2     "BM"
//   2      4     file size
//   6      4     reserved, 0
//   10     4     offset of the pixels (54)
//   14     4     info header size (40)
//   18     4     width
//   22     4     height (positive: the bottom row comes first)
//   26     2     planes (1)
//   28     2     bits per pixel (24)
//   30     4     compression (0, none)
//   34     4     size of the pixels
//   38     4     horizontal pixels per metre
//   42     4     vertical pixels per metre
//   46     4     colours used (0)
//   50     4     important colours (0)
//   54     ...   rows, bottom row first, B G R per pixel, each padded to 4 bytes
//
// Rows arrive top first, so each is written straight to its place.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "report/image_export.h"

namespace report {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPixelsOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint64_t kMaximumFileSize = 0xFFFFFFFFu;  // the file size field's range

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = value & 0xFF;
  at[1] = value >> 8;
}
void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = (value >> (8 * i)) & 0xFF;
}

bool WriteAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t count = ::pwrite(fd, data, size, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
    offset += count;
  }
  return true;
}

class BmpWriter : public ScanlineWriter {
 public:
  explicit BmpWriter(int fd) : fd_(fd) {}
  ~BmpWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Begin(int width, int height, double dots_per_inch, std::string* error) override {
    width_ = width;
    height_ = height;
    stride_ = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
    const std::uint64_t file_size = kPixelsOffset + std::uint64_t{stride_} * height;
    if (file_size > kMaximumFileSize) {
      *error = "BMP: a picture of " + std::to_string(file_size) + " bytes is over the format's 4 GiB";
      return false;
    }
    std::uint8_t header[kPixelsOffset] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<std::uint32_t>(file_size));
    Put32(header + 10, kPixelsOffset);
    Put32(header + 14, kInfoHeaderSize);
    Put32(header + 18, static_cast<std::uint32_t>(width));
    Put32(header + 22, static_cast<std::uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, static_cast<std::uint32_t>(file_size - kPixelsOffset));
    const auto per_metre = static_cast<std::uint32_t>(std::lround(dots_per_inch / 0.0254));
    Put32(header + 38, per_metre);
    Put32(header + 42, per_metre);
    row_.assign(stride_, 0);
    return Write(header, sizeof header, 0, error);
  }

  bool WriteRow(const std::uint8_t* rgb, std::string* error) override {
    for (int x = 0; x < width_; ++x) {
      row_[3 * x] = rgb[3 * x + 2];
      row_[3 * x + 1] = rgb[3 * x + 1];
      row_[3 * x + 2] = rgb[3 * x];
    }
    const off_t offset = static_cast<off_t>(kPixelsOffset + stride_ * (height_ - 1 - next_row_));
    ++next_row_;
    return Write(row_.data(), stride_, offset, error);
  }

  bool Finish(std::string* error) override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      *error = std::string("BMP: writing the file failed: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  bool Write(const std::uint8_t* data, std::size_t size, off_t offset, std::string* error) {
    if (WriteAt(fd_, data, size, offset)) return true;
    *error = std::string("BMP: writing the file failed: ") + std::strerror(errno ? errno : EIO);
    return false;
  }

  int fd_;
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;  // bytes a row, padded to 4
  int next_row_ = 0;        // top-down number of the next row to come
  std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<ScanlineWriter> MakeBmpWriter(int fd) { return std::make_unique<BmpWriter>(fd); }

}  // namespace report
