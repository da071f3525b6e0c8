// Reading a file into a text control: its contents, and its lines.
#pragma once

#include <string>
#include <vector>

namespace host {

// The whole file. Raises host::Exception naming the file when it cannot be
// read.
std::string ReadFileForControl(const std::string& path);

// The lines of a text (line feeds, with or without carriage returns); a
// final line feed ends the last line.
std::vector<std::string> TextLines(const std::string& contents);

}  // namespace host
