// Small file-system helpers on POSIX calls; errors carry strerror text.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Wraps POSIX calls for checking, creating, reading and writing paths; the calls that take an
// error string answer false and describe the errno of the step that failed. Reading gathers the
// whole file before it touches the caller's string. Writing fills a temporary file beside the
// target, syncs and closes it, and only then renames it over the target. A null error pointer just
// drops the message.
void SetError(std::string* error, const std::string& what, const std::string& path, int error_number) {
  if (error != nullptr) {
    *error = what + " \"" + path + "\": " + std::strerror(error_number) + " (errno " +
             std::to_string(error_number) + ")";
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  // One write may take only part of the data: of 10 bytes with 4 taken, the next round offers the
  // remaining 6.
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A count of zero sets no errno, so EIO gives the caller's message a cause.
      if (count == 0) errno = EIO;
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EnsureDirectory(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Saved because the stat inside DirectoryExists can overwrite errno.
  int saved = errno;
  if (saved == EEXIST && DirectoryExists(path)) return true;
  SetError(error, "cannot create the folder", path, saved == EEXIST ? ENOTDIR : saved);
  return false;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // Only ERANGE, a buffer too small, is worth another try; the buffer doubles from 4096 bytes
    // and the last attempt uses 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

std::string JoinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open", path, errno);
    return false;
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // The message is built before close, which may change errno.
      SetError(error, "cannot read", path, errno);
      ::close(fd);
      return false;
    }
    if (count == 0) break;
    data.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  *contents = std::move(data);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& contents, std::string* error,
                    FilePermissions permissions) {
  // The process id keeps two processes from sharing a temporary file, and staying in the target's
  // folder lets rename replace it in one step.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  const bool owner_only = permissions == FilePermissions::kOwnerOnly;
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd < 0) {
    SetError(error, "cannot create", temporary, errno);
    return false;
  }
  // A temporary file left by an earlier crash keeps its mode; a private one
  // must not stay readable by others for even one write.
  if (owner_only && ::fchmod(fd, 0600) != 0) {
    SetError(error, "cannot protect", temporary, errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  // The data is synced before the rename, so that after a crash the target's name does not lead to
  // contents that never reached the disk.
  if (!WriteAll(fd, contents.data(), contents.size()) || ::fdatasync(fd) != 0) {
    SetError(error, "cannot write", temporary, errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    SetError(error, "cannot write", temporary, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    SetError(error, "cannot replace", path, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
