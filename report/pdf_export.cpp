// PDF through Qt's PDF writer: the pages painted as vector text and boxes,
// the fonts embedded.
#include "report/pdf_export.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <memory>

#include "report/page_painter.h"

namespace report {
namespace {

constexpr int kResolution = 600;  // device units of the painting; text stays vector

// The writer and its painter stay open from the first page to the last.
class PdfWriter : public PageWriter {
 public:
  PdfWriter(const PreparedReport& report, const std::string& path)
      : report_(report), path_(path), file_(QString::fromStdString(path)) {}
  ~PdfWriter() override {
    if (painter_.isActive()) painter_.end();
  }

  bool Begin(std::string* error) override {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      *error = "PDF: cannot write \"" + path_ + "\": " + file_.errorString().toStdString();
      return false;
    }
    writer_ = std::make_unique<QPdfWriter>(&file_);
    writer_->setResolution(kResolution);
    writer_->setTitle(QString::fromStdString(report_.title));
    writer_->setCreator(QStringLiteral("Torvane Server Manager"));
    writer_->setPageLayout(QPageLayout(
        QPageSize(QSizeF(report_.page.width_mm, report_.page.height_mm), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    if (!painter_.begin(writer_.get())) {
      *error = "PDF: the writer did not start";
      return false;
    }
    return true;
  }

  std::size_t Pages() const override { return std::max<std::size_t>(1, report_.pages.size()); }

  bool WritePage(int, std::size_t index, std::string*) override {
    if (index > 0) writer_->newPage();
    PaintPage(painter_, report_, report_.pages.empty() ? blank_ : report_.pages[index], kResolution);
    return true;
  }

  platform::SliceProgress Finish(const platform::OutOfTime&, std::string* error) override {
    painter_.end();
    writer_.reset();
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
      *error = "PDF: writing \"" + path_ + "\" failed: " + file_.errorString().toStdString();
      return platform::SliceProgress::kFailed;
    }
    return platform::SliceProgress::kDone;
  }

 private:
  const PreparedReport& report_;
  const std::string path_;
  const PreparedPage blank_;  // the page of a report without pages
  QFile file_;
  std::unique_ptr<QPdfWriter> writer_;  // on file_
  QPainter painter_;                    // on writer_
};

}  // namespace

std::unique_ptr<PageWriter> MakePdfWriter(const PreparedReport& report, const std::string& path) {
  return std::make_unique<PdfWriter>(report, path);
}

}  // namespace report
