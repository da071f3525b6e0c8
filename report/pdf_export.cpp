// PDF through Qt's PDF writer: the pages painted as vector text and boxes,
// the fonts embedded.
#include "report/pdf_export.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include "report/page_painter.h"

namespace report {
namespace {

constexpr int kResolution = 600;  // device units of the painting; text stays vector

}  // namespace

bool WritePdfDocument(const PreparedReport& report, const std::string& path, std::string* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *error = "PDF: cannot write \"" + path + "\": " + file.errorString().toStdString();
    return false;
  }
  {
    QPdfWriter writer(&file);
    writer.setResolution(kResolution);
    writer.setTitle(QString::fromStdString(report.title));
    writer.setCreator(QStringLiteral("Torvane Server Manager"));
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(report.page.width_mm, report.page.height_mm), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
      *error = "PDF: the writer did not start";
      return false;
    }
    const PreparedPage blank;
    if (report.pages.empty()) PaintPage(painter, report, blank, kResolution);
    for (std::size_t index = 0; index < report.pages.size(); ++index) {
      if (index > 0) writer.newPage();
      PaintPage(painter, report, report.pages[index], kResolution);
    }
    painter.end();
  }
  file.close();
  if (file.error() != QFileDevice::NoError) {
    *error = "PDF: writing \"" + path + "\" failed: " + file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace report
