// POSIX implementation of the engine's file handle.
#include "platform/file_handle.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_operation_hook.h"

namespace platform {

// Takes the code as an argument instead of reading errno, so a refusal by the hook or a fixed
// EINVAL or EIO is reported like a failed system call.
void SetFileError(FileError* error, int code, const char* call, const std::string& path) {
  if (error == nullptr) return;
  error->code = code;
  error->message = std::string(call) + " " + path + ": " + std::strerror(code);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Ownership moves with the number; left in place, both destructors would close the same
  // descriptor.
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and then lose it.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { Close(); }

// The earlier file is closed before anything else, so a failed Open leaves the handle closed.
bool FileHandle::Open(const std::string& path, FileOpenMode mode, FileError* error) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileOpenMode::kReadOnly:
      flags |= O_RDONLY;
      break;
    case FileOpenMode::kWriteOnly:
      flags |= O_WRONLY;
      break;
    case FileOpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case FileOpenMode::kCreateTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      // Asked before open, because O_TRUNC empties an existing file at once. A nonzero answer is
      // used as the error code.
      if (const int refused = NotifyFileOperation({FileOperation::kCreate, path})) {
        SetFileError(error, refused, "open", path);
        return false;
      }
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetFileError(error, errno, "open", path);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

std::int64_t FileHandle::ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                                FileError* error) const {
  if (offset < 0) {
    SetFileError(error, EINVAL, "pread", path_);
    return -1;
  }
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  // Reading 8192 bytes at 4096 from a file of 10000 gets 5904 first; the next pread, at 10000,
  // returns 0 and the result is 5904.
  while (done < count) {
    const ssize_t n = ::pread(fd_, p + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetFileError(error, errno, "pread", path_);
      // An error after a partial transfer still answers -1, though the buffer may already hold
      // some bytes.
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t FileHandle::WriteAt(std::int64_t offset, const void* buffer, std::size_t count,
                                 FileError* error) {
  if (offset < 0) {
    SetFileError(error, EINVAL, "pwrite", path_);
    return -1;
  }
  // The hook hears of the whole write once, before the loop, so short transfers are not told
  // separately.
  if (const int refused = NotifyFileOperation(
          {FileOperation::kWrite, path_, offset, buffer, count})) {
    SetFileError(error, refused, "pwrite", path_);
    return -1;
  }
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, p + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetFileError(error, errno, "pwrite", path_);
      return -1;
    }
    // No progress with bytes still to write would loop forever, so it becomes an error; errno is
    // not set here, hence EIO.
    if (n == 0) {
      SetFileError(error, EIO, "pwrite", path_);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t FileHandle::WriteGatheredAt(std::int64_t offset, std::span<const WritePiece> pieces,
                                         FileError* error) {
  if (offset < 0) {
    SetFileError(error, EINVAL, "pwritev", path_);
    return -1;
  }
  // Each piece is told at its own offset, so that a recorder of power cuts
  // can cut between the pages of one write, as a torn write leaves them.
  std::size_t allowed = pieces.size();
  int refused = 0;
  std::int64_t at = offset;
  // Three pieces of 4096 bytes from offset 8192 are told at 8192, 12288 and 16384. If the third is
  // refused, allowed is 2 and the first two are still written below.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    refused = NotifyFileOperation(
        {FileOperation::kWrite, path_, at, pieces[i].bytes, pieces[i].count});
    if (refused != 0) {
      allowed = i;
      break;
    }
    at += static_cast<std::int64_t>(pieces[i].count);
  }
  std::vector<iovec> vectors;
  vectors.reserve(allowed);
  for (std::size_t i = 0; i < allowed; ++i) {
    // Empty pieces are left out: a batch of nothing else would make pwritev return 0, which is
    // taken for EIO below.
    if (pieces[i].count == 0) continue;
    vectors.push_back({const_cast<void*>(pieces[i].bytes), pieces[i].count});
  }
  std::int64_t position = offset;
  std::size_t first = 0;
  while (first < vectors.size()) {
    // pwritev rejects more than IOV_MAX vectors in a call. With a limit of 1024, 2500 vectors need
    // at least three calls.
    const int batch = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
    const ssize_t n = ::pwritev(fd_, vectors.data() + first, batch, position);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetFileError(error, errno, "pwritev", path_);
      return -1;
    }
    if (n == 0) {
      SetFileError(error, EIO, "pwritev", path_);
      return -1;
    }
    position += n;
    // A short transfer goes on from the first byte not written.
    auto left = static_cast<std::size_t>(n);
    // With vectors of 4096 bytes and n = 5000, the first is used up and left is 904, so the second
    // resumes 904 bytes in with 3192 to go. The >= also steps past a vector that ended exactly.
    while (first < vectors.size() && left >= vectors[first].iov_len) {
      left -= vectors[first].iov_len;
      ++first;
    }
    if (left > 0) {
      vectors[first].iov_base = static_cast<std::uint8_t*>(vectors[first].iov_base) + left;
      vectors[first].iov_len -= left;
    }
  }
  // Reported after the allowed pieces are written; a system error while writing them returns
  // earlier and takes precedence over the refusal.
  if (refused != 0) {
    SetFileError(error, refused, "pwritev", path_);
    return -1;
  }
  return position - offset;
}

std::int64_t FileHandle::Size(FileError* error) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    SetFileError(error, errno, "fstat", path_);
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

// Can also grow the file: the bytes between the old end and a larger size read as zeros.
bool FileHandle::Truncate(std::int64_t size, FileError* error) {
  FileOperationEvent event{FileOperation::kResize, path_};
  event.size = size;
  if (const int refused = NotifyFileOperation(event)) {
    SetFileError(error, refused, "ftruncate", path_);
    return false;
  }
  int rc;
  do {
    rc = ::ftruncate(fd_, size);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    SetFileError(error, errno, "ftruncate", path_);
    return false;
  }
  return true;
}

bool FileHandle::Sync(FileError* error) {
  if (const int refused = NotifyFileOperation({FileOperation::kSync, path_})) {
    SetFileError(error, refused, "fdatasync", path_);
    return false;
  }
  // Flushes the data and the metadata needed to read it back, such as a new size, but not the
  // file's name in its directory; SyncParentDirectory covers that.
  if (::fdatasync(fd_) != 0) {
    SetFileError(error, errno, "fdatasync", path_);
    return false;
  }
  return true;
}

bool FileHandle::Close(FileError* error) {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before the call, so that even after a failed close the destructor cannot close a
  // number the system may have given to another file.
  fd_ = -1;
  // close is not retried on EINTR: the descriptor is gone either way on Linux.
  if (::close(fd) != 0) {
    SetFileError(error, errno, "close", path_);
    return false;
  }
  return true;
}

// The caller must close the returned descriptor, which is -1 if none was open; the destructor then
// has nothing to close.
int FileHandle::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool SyncParentDirectory(const std::string& path, FileError* error) {
  // "data/a.db" gives "data", "a.db" gives "." and "/a.db" gives "/", where the plain substr would
  // yield an empty path that open rejects.
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetFileError(error, errno, "open", folder);
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  // Filled in before the close below, which could overwrite errno.
  if (!synced) SetFileError(error, errno, "fsync", folder);
  ::close(fd);
  return synced;
}

// A file that is already missing counts as a failure too, with ENOENT.
bool RemoveFile(const std::string& path, FileError* error) {
  if (const int refused = NotifyFileOperation({FileOperation::kRemove, path})) {
    SetFileError(error, refused, "unlink", path);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    SetFileError(error, errno, "unlink", path);
    return false;
  }
  return true;
}

}  // namespace platform
