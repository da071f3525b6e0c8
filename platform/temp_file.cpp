// Temporary files made with mkstemp (mode 0600), close-on-exec.
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Creates the file and returns its descriptor, or -1 with *error.
int CreateTemp(const std::string& dir, std::string* path, FileError* error) {
  std::string folder = dir.empty() ? TempDirectory() : dir;
  std::string pattern = folder + "/QBXXXXXXX";
  // mkostemp writes the chosen name over the last six X's, so it needs a writable, null-terminated
  // copy. The template has seven X's: the first one stays, which makes the prefix "QBX".
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    SetFileError(error, errno, "mkstemp", pattern);
    return -1;
  }
  *path = name.data();
  return fd;
}

}  // namespace

std::string TempDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The loop then turns "/var/tmp//" into "/var/tmp" but leaves a
  // lone "/" as it is.
  std::string dir = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The descriptor is closed but the empty file stays, which keeps the name taken until the caller
// deletes it. On failure *path is left untouched.
bool MakeTempFile(std::string* path, FileError* error, const std::string& dir) {
  std::string name;
  const int fd = CreateTemp(dir, &name, error);
  if (fd < 0) return false;
  ::close(fd);
  *path = name;
  return true;
}

bool OpenUnlinkedTempFile(FileHandle* handle, FileError* error, const std::string& dir) {
  std::string name;
  const int fd = CreateTemp(dir, &name, error);
  if (fd < 0) return false;
  ::unlink(name.c_str());
  *handle = FileHandle(fd, name);
  return true;
}

}  // namespace platform
