// The log window's content: the server's console lines and the manager's own
// lines, in order. The console parser reads lines from here by index; the main
// window shows them; saves write them as rich text (RTF).
//
// Qt-free so the console logic and its tests run without a display. A view
// registers as the observer and mirrors every change.
//
// Lines are kept as they came, for the parser; the view and the saved file
// get them with administrator passwords masked (password_mask.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace app {

class LogDocumentObserver {
 public:
  virtual ~LogDocumentObserver() = default;
  virtual void OnLineAppended(const std::string& line) = 0;
  virtual void OnCleared() = 0;
};

class LogDocument {
 public:
  // Appends one line (no line feed inside; a carriage return is kept as is).
  void AppendLine(const std::string& line);
  // Appends text that may hold line feeds, as the rich edit's own append does.
  void AppendText(const std::string& text);
  void Clear();
  std::size_t LineCount() const { return lines_.size(); }
  // The line as it came. REQUIRES: index < LineCount().
  const std::string& Line(std::size_t index) const { return lines_[index]; }
  // Writes every line, passwords masked, as an RTF document; false with *error set on failure.
  bool SaveAsRtf(const std::string& path, std::string* error) const;

  void SetObserver(LogDocumentObserver* observer) { observer_ = observer; }

 private:
  std::vector<std::string> lines_;
  LogDocumentObserver* observer_ = nullptr;  // the view; not owned
};

}  // namespace app
