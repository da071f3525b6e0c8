// The memo.
#include "host/gui/memo.h"

#include "host/gui/exception.h"
#include "host/gui/text.h"
#include "platform/files.h"

namespace host {

Memo::Memo(const std::vector<std::string>& lines, QWidget* parent) : QPlainTextEdit(parent) {
  SetLines(lines);
}

std::vector<std::string> Memo::Lines() const {
  std::vector<std::string> lines;
  const QString text = toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QChar('\n'))) lines.push_back(ToStdString(line));
  return lines;
}

void Memo::SetLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list.push_back(ToQString(line));
  setPlainText(list.join(QChar('\n')));
}

void Memo::LoadFromFile(const std::string& path) {
  std::string contents;
  std::string error;
  if (!platform::ReadWholeFile(path, &contents, &error)) {
    throw Exception("Cannot open file \"" + path + "\". " + error);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  SetLines(lines);
}

}  // namespace host
