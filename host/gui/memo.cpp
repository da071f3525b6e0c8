// The memo.
#include "host/gui/memo.h"

#include "host/gui/text.h"
#include "host/gui/text_file.h"

namespace host {

// Joins a list of lines into the editor's text and splits it again at line feeds. LoadFromFile
// reads before it replaces, so a failed read keeps the old text.
Memo::Memo(const std::vector<std::string>& lines, QWidget* parent) : QPlainTextEdit(parent) {
  SetLines(lines);
}

std::vector<std::string> Memo::Lines() const {
  std::vector<std::string> lines;
  const QString text = toPlainText();
  // Splitting an empty text would give one empty line instead of none.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QChar('\n'))) lines.push_back(ToStdString(line));
  return lines;
}

void Memo::SetLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list.push_back(ToQString(line));
  setPlainText(list.join(QChar('\n')));
}

void Memo::LoadFromFile(const std::string& path) { SetLines(TextLines(ReadFileForControl(path))); }

}  // namespace host
