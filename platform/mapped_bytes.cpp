// MappedBytes: mmap of the pages holding the bytes, read through a volatile
// pointer so that every read asks the page cache again.
#include "platform/mapped_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool MappedBytes::Map(int fd, std::int64_t offset, std::size_t count, FileError* error) {
  Unmap();
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  if (fd < 0 || offset < 0 || count == 0 || page <= 0) {
    SetFileError(error, EINVAL, "mmap", "");
    return false;
  }
  const std::int64_t start = offset - offset % page;
  const auto length = static_cast<std::size_t>(offset - start) + count;
  void* base = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  if (base == MAP_FAILED) {
    SetFileError(error, errno, "mmap", "");
    return false;
  }
  base_ = base;
  length_ = length;
  bytes_ = static_cast<const volatile std::uint8_t*>(base) + (offset - start);
  return true;
}

void MappedBytes::Unmap() {
  if (base_ != nullptr) munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  bytes_ = nullptr;
}

std::uint32_t MappedBytes::LoadUInt32LE(std::size_t index) const {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes_[index + i]} << (8 * i);
  return value;
}

}  // namespace platform
