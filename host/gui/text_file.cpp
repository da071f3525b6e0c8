// Files read into text controls.
#include "host/gui/text_file.h"

#include "host/gui/exception.h"
#include "platform/files.h"

namespace host {

// Reads a file whole, turning a failed read into an exception, and splits text into lines.
// TextLines keeps empty lines in the middle but adds none after a final line feed: "a\r\n\nb\n"
// gives "a", "" and "b", and empty contents give no lines.
std::string ReadFileForControl(const std::string& path) {
  std::string contents;
  std::string error;
  if (!platform::ReadWholeFile(path, &contents, &error)) {
    throw Exception("Cannot open file \"" + path + "\". " + error);
  }
  return contents;
}

std::vector<std::string> TextLines(const std::string& contents) {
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
  return lines;
}

}  // namespace host
