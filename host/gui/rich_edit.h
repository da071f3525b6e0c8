// The log window's widget: read-only text with both scroll bars, one line per
// paragraph, that follows appended lines by scrolling to the end.
#pragma once

#include <QPlainTextEdit>
#include <string>

namespace host {

class RichEdit : public QPlainTextEdit {
 public:
  // parent owns the edit.
  explicit RichEdit(QWidget* parent);

  // Appends one line and scrolls so that it is in view.
  void AppendLine(const std::string& line);
  void ClearLines();
  // Replaces the lines with those of a file: an RTF document's text, or
  // plain text lines. Raises host::Exception when the file cannot be read;
  // the lines shown are then left as they were.
  void LoadFromFile(const std::string& path);
  // Lines shown; 0 when empty.
  int LineCount() const;
  // REQUIRES: 0 <= index < LineCount().
  std::string LineAt(int index) const;

 private:
  int line_count_ = 0;  // lines appended since the last clear (an empty first line leaves the document empty)
};

}  // namespace host
