// MappedBytes: mmap of the pages holding the bytes. Every read follows a
// compiler barrier, so that it asks the page cache again rather than reuse
// bytes read before; one copy then moves them all, where a volatile pointer
// would move one byte at a time.
#include "platform/mapped_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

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
  bytes_ = static_cast<const std::uint8_t*>(base) + (offset - start);
  return true;
}

void MappedBytes::Unmap() {
  if (base_ != nullptr) munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  bytes_ = nullptr;
}

void MappedBytes::CopyOut(std::size_t index, void* destination, std::size_t count) const {
  // Another process may have written the bytes since the last read.
  asm volatile("" ::: "memory");
  std::memcpy(destination, bytes_ + index, count);
}

std::uint32_t MappedBytes::LoadUInt32LE(std::size_t index) const {
  std::uint8_t bytes[4];
  CopyOut(index, bytes, sizeof bytes);
  std::uint32_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (std::size_t i = 0; i < sizeof bytes; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  }
  return value;
}

}  // namespace platform
