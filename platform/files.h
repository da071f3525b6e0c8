// Small file-system helpers shared by the manager's layers.
#pragma once

#include <string>

namespace platform {

bool FileExists(const std::string& path);       // a regular file exists there
bool DirectoryExists(const std::string& path);
// Creates the folder (one level) when missing; true when it exists afterwards.
bool EnsureDirectory(const std::string& path, std::string* error);
std::string CurrentDirectory();                   // getcwd, "/"-separated
// base + "/" + name; no doubled "/" when base ends with one, and an empty
// base gives name alone.
std::string JoinPath(const std::string& base, const std::string& name);
// Reads a whole file; false with *error set when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error);
// Who may read a file that WriteWholeFile creates.
enum class FilePermissions {
  kShared,     // 0666 less the umask
  kOwnerOnly,  // 0600: the file holds passwords
};
// Writes a whole file through a temporary name and rename, so a failed write
// leaves no half file; false with *error set on failure.
bool WriteWholeFile(const std::string& path, const std::string& contents, std::string* error,
                    FilePermissions permissions = FilePermissions::kShared);

}  // namespace platform
