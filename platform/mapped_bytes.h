// MappedBytes: a read-only shared mapping of a few bytes of an open file.
// What any process writes to those bytes shows here at once (the mapping
// and the file's reads and writes share one page cache), and reading them
// costs no system call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"

namespace platform {

class MappedBytes {
 public:
  MappedBytes() = default;
  ~MappedBytes() { Unmap(); }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  // Maps count bytes at offset of the open descriptor fd, dropping any
  // earlier mapping; false with *error when it cannot. The bytes must lie
  // inside the file for as long as they are read.
  bool Map(int fd, std::int64_t offset, std::size_t count, FileError* error = nullptr);
  void Unmap();
  bool IsMapped() const { return bytes_ != nullptr; }
  // Four mapped bytes from index on as a little-endian number, read afresh.
  // REQUIRES: mapped, index + 4 <= the count mapped.
  std::uint32_t LoadUInt32LE(std::size_t index) const;
  // Copies count mapped bytes from index on into destination, read afresh.
  // REQUIRES: mapped, index + count <= the count mapped.
  void CopyOut(std::size_t index, void* destination, std::size_t count) const;

 private:
  void* base_ = nullptr;                        // the mapping, from a page boundary
  std::size_t length_ = 0;                      // bytes of the mapping
  const std::uint8_t* bytes_ = nullptr;         // the bytes asked for
};

}  // namespace platform
