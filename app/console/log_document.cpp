// The log window's content and its save as RTF.
#include "app/console/log_document.h"

#include "app/console/password_mask.h"
#include "app/console/rtf_writer.h"
#include "platform/files.h"

namespace app {

void LogDocument::AppendLine(const std::string& line) {
  lines_.push_back(line);
  if (observer_ != nullptr) observer_->OnLineAppended(MaskAdminPassword(line));
}

void LogDocument::AppendText(const std::string& text) {
  // Like the rich edit: each line feed ends a line; a text that ends with its
  // line feed adds no empty line after it.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      AppendLine(text.substr(start));
      return;
    }
    AppendLine(text.substr(start, end - start));
    start = end + 1;
  }
  if (text.empty()) AppendLine(std::string());
}

void LogDocument::Clear() {
  lines_.clear();
  if (observer_ != nullptr) observer_->OnCleared();
}

bool LogDocument::SaveAsRtf(const std::string& path, std::string* error) const {
  std::vector<std::string> shown;
  shown.reserve(lines_.size());
  for (const std::string& line : lines_) shown.push_back(MaskAdminPassword(line));
  return platform::WriteWholeFile(path, BuildRtfDocument(shown), error);
}

}  // namespace app
