// Temporary name, flush, rename.
#include "platform/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string Describe(const std::string& what, const std::string& path, int error_number) {
  return what + " \"" + path + "\": " + std::strerror(error_number) + " (errno " +
         std::to_string(error_number) + ")";
}

}  // namespace

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool StagedFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  temporary_ = path + ".tmp" + std::to_string(::getpid());
  fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = Describe("cannot create", temporary_, errno);
    temporary_.clear();
    return false;
  }
  return true;
}

int StagedFile::ReleaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool StagedFile::Commit(std::string* error) {
  int fd = fd_;
  fd_ = -1;
  if (fd < 0) fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fdatasync(fd) != 0) {
    *error = Describe("cannot write", temporary_, errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    *error = Describe("cannot write", temporary_, errno);
    return false;
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = Describe("cannot replace", path_, errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace platform
