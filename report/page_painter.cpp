// Drawing a prepared page: band backgrounds, object fills, then texts
// clipped to their boxes.
#include "report/page_painter.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace report {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kTextPaddingMm = 0.5;  // keeps text off a box's edge

// Red sits in the high byte: 0xFF8000 becomes 255, 128, 0.
QColor ToColor(Rgb rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

void PaintPage(QPainter& painter, const PreparedReport& report, const PreparedPage& page,
               double dots_per_inch) {
  // At 600 dots per inch this is about 23.62, so 10 mm spans 236.2 units; rect keeps the fraction.
  const double scale = dots_per_inch / kMillimetresPerInch;  // device units per millimetre
  auto rect = [scale](double left, double top, double width, double height) {
    return QRectF(left * scale, top * scale, width * scale, height * scale);
  };
  // Pairs with the last restore, so the caller's painter gets its own font, pen and hints back.
  painter.save();
  // Without smoothing, a box edge that falls between pixels gets no blended border.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // The image export reuses one canvas, so this wipes the previous page; its crop search also
  // counts exactly this white as unpainted.
  painter.fillRect(rect(0, 0, report.page.width_mm, report.page.height_mm), Qt::white);
  for (const PreparedBand& band : page.bands) {
    if (band.has_background) {
      painter.fillRect(rect(report.page.left_mm, band.top_mm, report.page.PrintableWidth(),
                            band.height_mm),
                       ToColor(band.background));
    }
    for (const PreparedItem& item : band.items) {
      const QRectF box = rect(item.left_mm, item.top_mm, item.width_mm, item.height_mm);
      if (item.style.filled) painter.fillRect(box, ToColor(item.style.fill));
      // Skips only the text; the fill above is already drawn.
      if (item.text.empty()) continue;
      QFont font(QString::fromStdString(item.style.font_family));
      // Qt turns points into device units through the device's logical resolution, so scale must
      // not be applied here.
      font.setPointSizeF(item.style.font_size_pt);
      font.setBold(item.style.bold);
      font.setItalic(item.style.italic);
      // Hinting would fit glyphs to the pixel grid and make text widths vary with resolution.
      font.setHintingPreference(QFont::PreferNoHinting);
      // Stops Qt from taking glyphs the font lacks from other fonts.
      font.setStyleStrategy(QFont::NoFontMerging);
      painter.setFont(font);
      painter.setPen(ToColor(item.style.color));
      int flags = Qt::AlignVCenter | Qt::TextSingleLine;
      flags |= item.style.alignment == Alignment::kCenter  ? Qt::AlignHCenter
               : item.style.alignment == Alignment::kRight ? Qt::AlignRight
                                                     : Qt::AlignLeft;
      // Trims left and right only, by about 11.8 units a side at 600 dots per inch.
      const QRectF text_box = box.adjusted(kTextPaddingMm * scale, 0, -kTextPaddingMm * scale, 0);
      // Confines the clip to this item; otherwise it would cut off the next one. The clip is the
      // full box, so long text may enter the padding but not leave the box.
      painter.save();
      painter.setClipRect(box);
      painter.drawText(text_box, flags, QString::fromStdString(item.text));
      painter.restore();
    }
  }
  painter.restore();
}

}  // namespace report
