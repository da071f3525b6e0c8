// Temporary name, flush, rename.
#include "platform/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
  // temporary_ is empty when Open failed or never ran, so nothing is removed then.
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool StagedFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  temporary_ = path + ".tmp" + std::to_string(::getpid());
  // O_TRUNC empties a leftover of the same name, for instance from an earlier process with the
  // same pid.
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

// flushed_ and longest_range_ outlive the call, so a call after kMore resumes at the first range
// not yet written. A 5 MiB file goes out as 2, 2 and 1 MiB, with out_of_time asked after the first
// two only; the time is never asked before a call's first range, so each successful call makes
// progress.
SliceProgress StagedFile::Flush(const OutOfTime& out_of_time, std::string* error) {
  constexpr off_t kRangeBytes = 2 << 20;
  // A writer that wrote by name has closed its own descriptor.
  if (fd_ < 0) fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    *error = Describe("cannot write", temporary_, errno);
    return SliceProgress::kFailed;
  }
  while (flushed_ < info.st_size) {
    longest_range_.Start();
    const off_t length = std::min(kRangeBytes, info.st_size - flushed_);
    if (::sync_file_range(fd_, flushed_, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
      *error = Describe("cannot write", temporary_, errno);
      return SliceProgress::kFailed;
    }
    flushed_ += length;
    if (flushed_ < info.st_size && out_of_time(longest_range_.End())) return SliceProgress::kMore;
  }
  return SliceProgress::kDone;
}

bool StagedFile::Commit(std::string* error) {
  int fd = fd_;
  // Taking the descriptor out of fd_ first leaves this method as its one owner, so the destructor
  // does not close it again after a failure.
  fd_ = -1;
  if (fd < 0) fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  // The sync_file_range calls in Flush do not write the file's metadata, so this call is still
  // needed, and it must come before the rename puts the new file in place.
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
