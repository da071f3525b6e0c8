// A multi-line plain text edit, read and written as a list of lines.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace host {

class Memo : public QPlainTextEdit {
 public:
  // parent owns the memo.
  Memo(const std::vector<std::string>& lines, QWidget* parent);

  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& lines);
  // Replaces the lines with those of a text file (line feeds, with or without
  // carriage returns). Raises host::Exception when the file cannot be read.
  void LoadFromFile(const std::string& path);
};

}  // namespace host
