// The log window's widget.
#include "host/gui/rich_edit.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "host/gui/rtf_reader.h"
#include "host/gui/text.h"
#include "host/gui/text_file.h"

namespace host {

RichEdit::RichEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setUndoRedoEnabled(false);
}

void RichEdit::AppendLine(const std::string& line) {
  QString shown = ToQString(line);
  // A server line may end in a carriage return; it is kept in the log's
  // content but has nothing to show.
  shown.remove(QChar('\r'));
  // The document always has a first paragraph: the first line goes into it,
  // every later one into a paragraph of its own, so empty lines count too.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (line_count_ > 0) cursor.insertBlock();
  cursor.insertText(shown);
  ++line_count_;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

void RichEdit::ClearLines() {
  clear();
  line_count_ = 0;
}

void RichEdit::LoadFromFile(const std::string& path) {
  const std::string contents = ReadFileForControl(path);
  const std::vector<std::string> lines = LooksLikeRtf(contents) ? RtfTextLines(contents) : TextLines(contents);
  ClearLines();
  for (const std::string& line : lines) AppendLine(line);
}

int RichEdit::LineCount() const { return line_count_; }

std::string RichEdit::LineAt(int index) const {
  return ToStdString(document()->findBlockByNumber(index).text());
}

}  // namespace host
