// Finding a database inside its file: at offset 0, or anywhere inside a
// larger host file, found by its signature and trusted only when every field
// that sizes the file can be right and the file reaches over all its pages.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/little_endian.h"
#include "engine/storage/disk/disk_page_manager.h"

namespace qbx {
namespace {

using Guard = std::lock_guard<ReentrantMutex>;

// Puts the file pointer back where it was, whatever happens in between.
class PositionKeeper {
 public:
  explicit PositionKeeper(TQBXDatabaseFile& file) : file_(file), position_(file.GetPosition()) {}
  ~PositionKeeper() {
    try {
      file_.SetPosition(position_);
    } catch (...) {
    }
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  TQBXDatabaseFile& file_;
  std::int64_t position_;
};

}  // namespace

bool TQBXDiskPageManager::IsHeaderAt(std::int64_t position) {
  PositionKeeper keeper(file_);
  const std::int64_t size = file_.GetSize();
  if (position < 0 || position + TQBXFileHeader::kSize >= size) return false;
  // The header and the lock-byte count after it.
  std::uint8_t bytes[TQBXFileHeader::kSize + TQBXFileHeader::kLockByteCountSize];
  if (file_.ReadBuffer(bytes, 11295, position, sizeof bytes) != static_cast<std::int64_t>(sizeof bytes)) {
    return false;
  }
  TQBXFileHeader candidate;
  std::memcpy(candidate.Bytes(), bytes, TQBXFileHeader::kSize);
  if (!candidate.LooksValid()) return false;
  const std::uint16_t lock_bytes =
      LoadUInt16LE(bytes + TQBXFileHeader::kSize);
  if (lock_bytes != TQBXFileHeader::kLockByteCount) return false;
  const std::int64_t pages_end = position + TQBXFileHeader::kPrefixSize +
                                 static_cast<std::int64_t>(candidate.GetPageCount()) *
                                     candidate.GetPageSize();
  return pages_end <= size;
}

bool TQBXDiskPageManager::StartsWithSignature() {
  PositionKeeper keeper(file_);
  char signature[TQBXFileHeader::kSignatureSize] = {};
  return file_.ReadBuffer(signature, 11295, 0, sizeof signature) == sizeof signature &&
         std::memcmp(signature, TQBXFileHeader::kSignature, sizeof signature) == 0;
}

std::int64_t TQBXDiskPageManager::FindDatabaseOffset() {
  if (IsHeaderAt(0)) return 0;
  PositionKeeper keeper(file_);
  const std::int64_t size = file_.GetSize();
  // Chunks overlap by the signature's length less one byte, so a signature
  // that straddles two chunks lies whole in the second.
  constexpr std::int64_t kOverlap = TQBXFileHeader::kSignatureSize - 1;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kSearchChunkSize));
  std::int64_t start = 0;
  while (start < size) {
    const std::int64_t length = std::min(kSearchChunkSize, size - start);
    file_.ReadBufferFully(chunk.data(), 11293, start, length);
    for (std::int64_t i = 0; i + TQBXFileHeader::kSignatureSize <= length; ++i) {
      if (std::memcmp(chunk.data() + i, TQBXFileHeader::kSignature,
                      TQBXFileHeader::kSignatureSize) == 0 &&
          start + i != 0 && IsHeaderAt(start + i)) {
        return start + i;
      }
    }
    if (start + length >= size) break;
    start += length - kOverlap;
  }
  return -1;
}

bool TQBXDiskPageManager::IsDatabaseFile(const std::string& file_name) {
  Guard guard(mutex_);
  if (file_.IsOpen()) {
    if (file_.GetFileName() != file_name) {
      throw EQBXException::CreateFmt(
          11296, "Invalid parameter DatabaseFileName = %s, FDatabaseFile.FileName = %s",
          {file_name, file_.GetFileName()});
    }
    return FindDatabaseOffset() >= 0;
  }
  std::uint8_t access = TQBXDatabaseFile::kAccessReadOnly;
  std::uint8_t share = TQBXDatabaseFile::kShareReadWrite;
  file_.OpenFile(file_name, access, share);
  bool found = false;
  try {
    found = FindDatabaseOffset() >= 0;
  } catch (...) {
    CloseQuietly();
    throw;
  }
  file_.CloseFile();
  return found;
}

void TQBXDiskPageManager::RemoveDatabaseFromFile(const std::string& file_name) {
  Guard guard(mutex_);
  if (file_.IsOpen()) {
    // The header goes: no read may touch its mapped bytes past the end.
    counter_bytes_.Unmap();
    header_bytes_.Unmap();
    if (database_offset_ >= 0) file_.SetSize(database_offset_);
    return;
  }
  if (!DatabaseFileExists(file_name)) return;
  std::uint8_t access = TQBXDatabaseFile::kAccessReadWrite;
  std::uint8_t share = TQBXDatabaseFile::kShareExclusive;
  file_.OpenFile(file_name, access, share);
  try {
    const std::int64_t offset = FindDatabaseOffset();
    if (offset >= 0) file_.SetSize(offset);
  } catch (...) {
    CloseQuietly();
    throw;
  }
  file_.CloseFile();
}

}  // namespace qbx
