// "Foulwords.txt": the banned words, one per line, 8-bit text with every line
// ended by CR LF (the last one too), no header. An empty list is an empty file.
#pragma once

#include <string>
#include <vector>

namespace config {

inline constexpr const char* kBannedWordsFileName = "Foulwords.txt";

// The file's bytes for the lines.
std::string BannedWordsText(const std::vector<std::string>& lines);

// Creates or replaces the file at path with the lines. False with *error set
// when it cannot be written; an old file is then left whole.
bool WriteBannedWordsFile(const std::string& path, const std::vector<std::string>& lines, std::string* error);

}  // namespace config
