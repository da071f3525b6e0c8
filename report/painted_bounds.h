// Where anything is painted on a page image: the rows and columns that hold
// a pixel other than the page's white. The JPEG export crops its picture to
// the union of these over all pages.
#pragma once

#include <QImage>

namespace report {

// Inclusive pixel bounds; empty when nothing but white was found.
struct PaintedBounds {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  bool Empty() const { return right < left || bottom < top; }
  // Grows to hold other as well (an empty side adds nothing).
  void Add(const PaintedBounds& other);
};

// The bounds of the non-white pixels among the first rows of an RGB888 image.
// REQUIRES: image.format() == QImage::Format_RGB888, 0 <= rows <= image.height().
PaintedBounds FindPaintedBounds(const QImage& image, int rows);

}  // namespace report
