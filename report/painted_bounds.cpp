/*
 * Scans each row inward from both ends for non-white pixels and merges the row spans into one
 * inclusive rectangle.
 */
#include "report/painted_bounds.h"

#include <algorithm>
#include <cstdint>

namespace report {
namespace {

constexpr int kBytesPerPixel = 3;  // R, G, B

bool IsWhite(const std::uint8_t* pixel) {
  return pixel[0] == 0xFF && pixel[1] == 0xFF && pixel[2] == 0xFF;
}

}  // namespace

// Empty sides are handled first because their placeholder zeros would drag left and top to 0.
void PaintedBounds::Add(const PaintedBounds& other) {
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

PaintedBounds FindPaintedBounds(const QImage& image, int rows) {
  PaintedBounds bounds;
  const int width = image.width();
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* line = image.constScanLine(row);
    int first = 0;
    while (first < width && IsWhite(line + first * kBytesPerPixel)) ++first;
    if (first == width) continue;
    // Needs no lower limit: the pixel at first is not white and stops it.
    int last = width - 1;
    while (IsWhite(line + last * kBytesPerPixel)) --last;
    bounds.Add(PaintedBounds{first, row, last, row});
  }
  return bounds;
}

}  // namespace report
