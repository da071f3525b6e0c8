// GIF through giflib: one frame with a fixed 256-colour palette, so rows can
// be written as they come. The palette is a 6 x 6 x 6 colour cube and 40
// greys; each pixel takes the nearer of its nearest cube colour and its
// nearest grey, which keeps anti-aliased text on white clean.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

#include <gif_lib.h>

#include "report/image_export.h"

namespace report {
namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeColours = kCubeLevels * kCubeLevels * kCubeLevels;  // 216
constexpr int kGreys = 256 - kCubeColours;                             // 40

// The nearest of the six levels, where adding 127 rounds instead of cutting off: channel 100 gives
// (500 + 127) / 255 = 2, whose value is 102.
int CubeLevel(int channel) { return (channel * (kCubeLevels - 1) + 127) / 255; }
int CubeValue(int level) { return level * 255 / (kCubeLevels - 1); }
// Spreads the 40 greys from 0 to 255, both ends included: index 20 gives 5100 / 39 = 130.
int GreyValue(int index) { return index * 255 / (kGreys - 1); }

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text != nullptr ? text : "writing the file failed");
}

class GifWriter : public ScanlineWriter {
 public:
  explicit GifWriter(int fd) : fd_(fd) {}
  // Closes whichever is held. Once giflib has the file, EGifCloseFile closes the descriptor too,
  // so closing fd_ as well would close it twice.
  ~GifWriter() override {
    if (file_ != nullptr) {
      int code = 0;
      EGifCloseFile(file_, &code);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool Begin(int width, int height, double, std::string* error) override {
    int code = 0;
    file_ = EGifOpenFileHandle(fd_, &code);
    if (file_ == nullptr) {
      *error = GifError(code);
      return false;
    }
    // Given up only after the open succeeded; on the failure above, fd_ stays set and the
    // destructor closes it.
    fd_ = -1;  // the file owns it now
    std::array<GifColorType, 256> colours{};
    for (int i = 0; i < kCubeColours; ++i) {
      // The index is red * 36 + green * 6 + blue, taken apart here and put together in Nearest;
      // the two must agree. Index 100 is levels 2, 4, 4, the colour (102, 204, 204).
      colours[i].Red = static_cast<GifByteType>(CubeValue(i / 36));
      colours[i].Green = static_cast<GifByteType>(CubeValue(i / 6 % 6));
      colours[i].Blue = static_cast<GifByteType>(CubeValue(i % 6));
    }
    for (int i = 0; i < kGreys; ++i) {
      const auto grey = static_cast<GifByteType>(GreyValue(i));
      colours[kCubeColours + i] = {grey, grey, grey};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    const bool ok = map != nullptr &&
                    EGifPutScreenDesc(file_, width, height, 8, 0, map) == GIF_OK &&
                    EGifPutImageDesc(file_, 0, 0, width, height, false, nullptr) == GIF_OK;
    // giflib keeps its own copy of the palette with the screen description, so this one is freed
    // whether or not the calls worked.
    GifFreeMapObject(map);
    if (!ok) {
      *error = GifError(file_->Error);
      return false;
    }
    // The buffer's size doubles as the row width in WriteRow, which therefore needs Begin to have
    // succeeded and reads three bytes per pixel from rgb.
    indices_.resize(static_cast<std::size_t>(width));
    return true;
  }

  bool WriteRow(const std::uint8_t* rgb, std::string* error) override {
    for (std::size_t x = 0; x < indices_.size(); ++x) {
      indices_[x] = Nearest(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
    if (EGifPutLine(file_, indices_.data(), static_cast<int>(indices_.size())) != GIF_OK) {
      *error = GifError(file_->Error);
      return false;
    }
    return true;
  }

  bool Finish(std::string* error) override {
    int code = 0;
    GifFileType* file = file_;
    // Cleared before closing, so that the destructor does not close the file again even when
    // EGifCloseFile fails.
    file_ = nullptr;
    if (EGifCloseFile(file, &code) != GIF_OK) {
      *error = GifError(code);
      return false;
    }
    return true;
  }

 private:
  // Compares squared distances to one cube colour and one grey, the grey picked from the average
  // of the channels. For (128, 128, 128) the cube offers 153 at distance 3 * 625 = 1875 and the
  // greys 130 at distance 12, so grey 20 wins, palette index 236.
  static GifPixelType Nearest(int red, int green, int blue) {
    const int r = CubeLevel(red), g = CubeLevel(green), b = CubeLevel(blue);
    auto square = [](int v) { return v * v; };
    const int cube_distance = square(red - CubeValue(r)) + square(green - CubeValue(g)) +
                              square(blue - CubeValue(b));
    const int grey_index = ((red + green + blue) / 3 * (kGreys - 1) + 127) / 255;
    const int grey = GreyValue(grey_index);
    const int grey_distance = square(red - grey) + square(green - grey) + square(blue - grey);
    // A tie goes to the cube: white is in both sets at distance 0 and becomes index 215, not 255.
    if (grey_distance < cube_distance) return static_cast<GifPixelType>(kCubeColours + grey_index);
    return static_cast<GifPixelType>(r * 36 + g * 6 + b);
  }

  int fd_;
  GifFileType* file_ = nullptr;
  std::vector<GifPixelType> indices_;
};

}  // namespace

std::unique_ptr<ScanlineWriter> MakeGifWriter(int fd) { return std::make_unique<GifWriter>(fd); }

}  // namespace report
