// The engine's temporary files: made with mkstemp in $TMPDIR (or /tmp when
// unset or empty), name prefix "QBX", mode 0600.
#pragma once

#include <string>

#include "platform/file_handle.h"

namespace platform {

// $TMPDIR when set and not empty, otherwise "/tmp"; no trailing "/".
std::string TempDirectory();

// Creates a new empty file "<dir>/QBXxxxxxx" and returns its path in *path;
// the caller deletes it. dir empty means TempDirectory().
bool MakeTempFile(std::string* path, FileError* error = nullptr,
                  const std::string& dir = std::string());

// Opens a new temporary file read-write and unlinks it at once, so it
// vanishes with its last descriptor. *handle's path is the name it had.
bool OpenUnlinkedTempFile(FileHandle* handle, FileError* error = nullptr,
                          const std::string& dir = std::string());

}  // namespace platform
