// Writing the banned-words file; its layout is in banned_words_file.h.
#include "config/settings/banned_words_file.h"

#include "platform/files.h"

namespace config {

std::string BannedWordsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool WriteBannedWordsFile(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
  return platform::WriteWholeFile(path, BannedWordsText(lines), error);
}

}  // namespace config
