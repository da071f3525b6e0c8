// The report designer: the template's text beside a live preview of its
// first page over the report's datasets. OK puts the edited template into
// the report component; Cancel leaves the component as it was.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace report {

class Report;

class ReportDesigner : public QDialog {
 public:
  // Shows report's template (borrowed; it must outlive the dialog).
  explicit ReportDesigner(Report& report, QWidget* parent = nullptr);

  QPlainTextEdit* Editor() const { return editor_; }
  // The preview's picture and the line below it (page and line counts, or
  // what is wrong with the text).
  const QImage& PreviewImage() const { return preview_image_; }
  QString StatusText() const;

  // Prepares the first page of the edited text and shows it; a text that
  // does not parse or prepare leaves the last good preview and says why.
  void RefreshPreview();
  // Writes the edited text to a template file; false with *error.
  bool SaveTo(const std::string& path, std::string* error);
  // Puts the edited text into the component; false (and the status says
  // why) when it does not parse.
  bool Apply();

  void accept() override;

 private:
  void AskAndSave();

  Report& report_;
  QPlainTextEdit* editor_;
  QLabel* preview_;
  QLabel* status_;
  QTimer* refresh_timer_;  // a pause in typing refreshes the preview once
  QImage preview_image_;
};

}  // namespace report
