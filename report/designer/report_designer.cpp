/*
 * Lets the user edit a report template as plain text and see its first page redrawn after a pause
 * in typing. The constructor fills the editor from the component's template, and from then on each
 * text change restarts a timer whose timeout runs RefreshPreview. Refreshing, saving and applying
 * each parse the editor's current text anew, so no parsed template is kept that could fall behind
 * the text. The component's template is replaced in Apply alone, which accept runs before the
 * dialog may close.
 */
#include "report/designer/report_designer.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "platform/files.h"
#include "report/page_painter.h"
#include "report/report.h"
#include "report/report_fonts.h"
#include "report/template_text.h"

namespace report {
namespace {

constexpr double kPreviewDotsPerInch = 72;
constexpr int kTypingPauseMs = 400;

}  // namespace

ReportDesigner::ReportDesigner(Report& report, QWidget* parent)
    : QDialog(parent), report_(report) {
  setWindowTitle(QStringLiteral("Report Designer"));
  setModal(true);
  editor_ = new QPlainTextEdit(this);
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
  editor_->setPlainText(QString::fromStdString(WriteTemplate(report.Template())));

  preview_ = new QLabel(this);
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(preview_);
  scroll->setWidgetResizable(true);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(editor_);
  splitter->addWidget(scroll);

  status_ = new QLabel(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The action role neither accepts nor rejects the dialog, so saving to a file leaves it open and
  // the component untouched.
  QPushButton* save = buttons->addButton(QStringLiteral("Save..."), QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &ReportDesigner::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ReportDesigner::reject);
  connect(save, &QPushButton::clicked, this, [this] { AskAndSave(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(status_);
  layout->addWidget(buttons);
  resize(1100, 700);

  refresh_timer_ = new QTimer(this);
  refresh_timer_->setSingleShot(true);
  refresh_timer_->setInterval(kTypingPauseMs);
  connect(refresh_timer_, &QTimer::timeout, this, [this] { RefreshPreview(); });
  // Starting a running timer restarts it, so the refresh comes 400 ms after the last change and
  // not once per keystroke. The connection is made after setPlainText, so filling the editor does
  // not set the timer off; the call below draws the first preview at once.
  connect(editor_, &QPlainTextEdit::textChanged, refresh_timer_, qOverload<>(&QTimer::start));
  RefreshPreview();
}

QString ReportDesigner::StatusText() const { return status_->text(); }

void ReportDesigner::RefreshPreview() {
  ReportTemplate edited;
  std::string error;
  PreparedReport prepared;
  PrepareOptions options;
  // One page is all the preview shows, so a long report costs no more than that on each refresh.
  // The line count in the status is therefore that of the limited preparation.
  options.page_limit = 1;
  // The steps run in order and stop at the first failure, whose message goes to the status. The
  // picture members are assigned only after all three succeed, which is what keeps the last good
  // preview on screen.
  if (!ParseTemplate(editor_->toPlainText().toStdString(), &edited, &error) ||
      !PrepareReport(edited, report_.Datasets(), options, &prepared, &error) ||
      !LoadReportFonts(&error)) {
    status_->setText(QString::fromStdString(error));
    return;
  }
  const PageSetup& page = prepared.page;
  // Millimetres to pixels at 72 dots per inch: a page 210 mm wide gives 210 * 72 / 25.4 = 595.3,
  // so 595 pixels.
  const int width = static_cast<int>(std::lround(page.width_mm * kPreviewDotsPerInch / 25.4));
  const int height = static_cast<int>(std::lround(page.height_mm * kPreviewDotsPerInch / 25.4));
  QImage image(width, height, QImage::Format_RGB32);
  // QImage keeps its resolution in dots per metre: 72 / 0.0254 rounds to 2835. QPainter sizes
  // fonts given in points by the resolution of its device, so this has to be set before the
  // painter is opened.
  const int per_metre = static_cast<int>(std::lround(kPreviewDotsPerInch / 0.0254));
  image.setDotsPerMeterX(per_metre);
  image.setDotsPerMeterY(per_metre);
  {
    // The inner block ends the painter before the image is shared with preview_image_ and turned
    // into a pixmap.
    QPainter painter(&image);
    PaintPage(painter, prepared, prepared.pages.front(), kPreviewDotsPerInch);
  }
  preview_image_ = image;
  preview_->setPixmap(QPixmap::fromImage(image));
  status_->setText(QStringLiteral("First page: %1 line(s)").arg(prepared.data_lines));
}

// Parsing first keeps a text with errors from replacing a good file. What is written is the parsed
// template put back into text, not the characters as typed.
bool ReportDesigner::SaveTo(const std::string& path, std::string* error) {
  ReportTemplate edited;
  if (!ParseTemplate(editor_->toPlainText().toStdString(), &edited, error)) return false;
  return platform::WriteWholeFile(path, WriteTemplate(edited), error);
}

bool ReportDesigner::Apply() {
  ReportTemplate edited;
  std::string error;
  if (!ParseTemplate(editor_->toPlainText().toStdString(), &edited, &error)) {
    status_->setText(QString::fromStdString(error));
    return false;
  }
  report_.SetTemplate(std::move(edited));
  return true;
}

// Replaces the plain closing of the dialog: when Apply fails, the dialog stays open with the
// edited text and the reason in the status line.
void ReportDesigner::accept() {
  if (Apply()) QDialog::accept();
}

void ReportDesigner::AskAndSave() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report Template"));
  // An empty path means the file dialog was cancelled; the status line keeps what it said.
  if (path.isEmpty()) return;
  std::string error;
  status_->setText(SaveTo(path.toStdString(), &error) ? QStringLiteral("Saved ") + path
                                                      : QString::fromStdString(error));
}

}  // namespace report
