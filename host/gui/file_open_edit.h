// A file-name edit with its label above it and a browse button that opens a
// file (or folder) chooser. The change handler runs for every change of the file name,
// typed, browsed or set by the program.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;

namespace host {

class FileOpenEdit : public QWidget {
 public:
  enum class Browses { kFile, kFolder };

  // parent owns the control; filter is the file dialog's name filter.
  FileOpenEdit(const std::string& label, const std::string& filter, QWidget* parent,
               Browses browses = Browses::kFile);

  std::string Filename() const;
  void SetFilename(const std::string& filename);
  std::string LabelCaption() const;
  QLineEdit* Edit() const { return edit_; }

  // Runs under the exception display.
  std::function<void()> OnChange;
  // Runs after OnChange when the file name was chosen in the browse dialog
  // (under the exception display).
  std::function<void()> OnDialogChange;
  // Runs when Enter is pressed in the edit (under the exception display).
  std::function<void()> OnReturn;

 private:
  void Browse();

  std::string filter_;
  Browses browses_;
  QLabel* label_;          // owned by this widget
  QLineEdit* edit_;        // owned by this widget
  QToolButton* browse_;    // owned by this widget
};

}  // namespace host
