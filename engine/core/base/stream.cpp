// The stream base's whole-stream copies and the three concrete streams.
#include "engine/core/base/stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream_io.h"
#include "platform/temp_file.h"

namespace qbx {
namespace {

// Restores a stream's position when the scope ends, also on failure.
class PositionKeeper {
 public:
  // Copies streams block by block and implements streams over a memory block, a file, and memory
  // that moves into a file. The copies work through the virtual Read, Write, Seek and SetSize
  // calls, so source and target may be of different kinds; PositionKeeper saves the positions they
  // disturb and puts them back. The temporary stream forwards to its memory or file stream, and
  // its spill is itself a LoadFromStream call. Short transfers come back as counts, which the
  // copies turn into engine errors.
  explicit PositionKeeper(TQBXStream& stream) : stream_(stream), position_(stream.GetPosition()) {}
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;
  ~PositionKeeper() {
    // A destructor is noexcept by default, so a Seek that throws past it would end the program.
    try {
      stream_.SetPosition(position_);
    } catch (...) {
      // A position that held before cannot fail to be set again; nothing to report.
    }
  }

 private:
  TQBXStream& stream_;
  std::int64_t position_;
};

constexpr const char* kBlockSizeZero = "Stream block size = 0 is not allowed";

}  // namespace

// ---- TQBXStream ----

std::int64_t TQBXStream::GetSize() {
  const std::int64_t position = Seek(0, SeekOrigin::kCurrent);
  const std::int64_t size = Seek(0, SeekOrigin::kEnd);
  Seek(position, SeekOrigin::kBeginning);
  return size;
}

void TQBXStream::ReadBuffer(void* buffer, std::int32_t count) {
  // Bytes moved before the error stay consumed. A negative count raises too with the streams here,
  // whose Read returns 0 for it.
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TQBXStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

void TQBXStream::DoProgress(double percent) {
  if (on_progress_) on_progress_(*this, abort_, percent);
}

// Writes over destination from its current position without cutting it, so older bytes beyond the
// copied range stay. As the position returns to where the copy began, a second save overwrites the
// first.
void TQBXStream::SaveToStream(TQBXStream& destination) {
  // A negative block size is as unusable as 0.
  if (copy_block_size_ <= 0) throw EQBXException::Create(10418, kBlockSizeZero);
  {
    // The inner block ends before the final progress call, so that call sees both positions
    // restored.
    PositionKeeper keep_destination(destination);
    PositionKeeper keep_this(*this);
    SetPosition(0);
    // Cleared before the first progress call: a flag left by an earlier copy is forgotten, and a
    // handler that aborts at 0 percent prevents any transfer.
    abort_ = false;
    DoProgress(0);
    QBXMemPtr buffer = MakeQBXMem(static_cast<std::size_t>(copy_block_size_));
    const std::int64_t size = GetSize();
    std::int64_t copied = 0;
    while (!abort_ && copied < size) {
      // With 250000 bytes and a block of 102400 the chunks are 102400, 102400 and 45200, reported
      // as 40.96, 81.92 and 100 percent.
      const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(copy_block_size_, size - copied));
      const std::int64_t read_position = GetPosition();
      const std::int32_t read = Read(buffer.get(), chunk);
      if (read != chunk) RaiseStreamReadError(10146, read_position, size, chunk, read);
      const std::int64_t write_position = destination.GetPosition();
      const std::int32_t written = destination.Write(buffer.get(), chunk);
      if (written != chunk) {
        RaiseStreamWriteError(10147, write_position, destination.GetSize(), chunk, written);
      }
      copied += chunk;
      DoProgress(static_cast<double>(copied) / static_cast<double>(size) * 100.0);
    }
  }
  // An empty stream skips the loop and still reports 100 here; an aborted copy gets no closing
  // call.
  if (!abort_) DoProgress(100);
}

void TQBXStream::LoadFromStream(TQBXStream& source) {
  LoadFromStreamPart(source, source.GetSize(), 0);
}

void TQBXStream::LoadFromStreamPart(TQBXStream& source, std::int64_t count, std::int64_t start) {
  if (copy_block_size_ <= 0) throw EQBXException::Create(10419, kBlockSizeZero);
  {
    PositionKeeper keep_source(source);
    // Must precede SetSize(0), which pulls the position of a memory or file stream back to 0. The
    // old position returns even if the new content is shorter.
    PositionKeeper keep_this(*this);
    source.SetPosition(start);
    // The old content is gone before the first read, so an error or abort leaves only what was
    // copied so far, and source must be another stream.
    SetSize(0);
    SetPosition(0);
    abort_ = false;
    DoProgress(0);
    QBXMemPtr buffer = MakeQBXMem(static_cast<std::size_t>(copy_block_size_));
    const std::int64_t end = start + std::max<std::int64_t>(count, 0);
    std::int64_t source_position = source.GetPosition();
    while (!abort_ && source_position < end) {
      const auto chunk =
          static_cast<std::int32_t>(std::min<std::int64_t>(copy_block_size_, end - source_position));
      const std::int32_t read = source.Read(buffer.get(), chunk);
      if (read != chunk) RaiseStreamReadError(10148, source_position, source.GetSize(), chunk, read);
      const std::int64_t write_position = GetPosition();
      const std::int32_t written = Write(buffer.get(), chunk);
      if (written != chunk) RaiseStreamWriteError(10149, write_position, GetSize(), chunk, written);
      source_position = source.GetPosition();
      const std::int64_t source_size = source.GetSize();
      // The percentage is of the whole source, not of the requested part: 50 bytes from 100 in a
      // 1000-byte source report 15, then the closing 100.
      DoProgress(source_size > 0 ? static_cast<double>(source_position) / source_size * 100.0 : 100.0);
    }
  }
  if (!abort_) DoProgress(100);
}

// ---- TQBXMemoryStream ----

TQBXMemoryStream::TQBXMemoryStream(void* block, std::int32_t size) {
  if (block == nullptr) return;
  memory_ = static_cast<std::uint8_t*>(block);
  const auto block_size = static_cast<std::int32_t>(
      std::min<std::uint32_t>(MemoryManager().GetMemSize(block), std::numeric_limits<std::int32_t>::max()));
  // A size beyond the block would read and write outside it.
  size_ = size < 0 ? block_size : std::min(size, block_size);
  capacity_ = block_size;
  // Establishes the zero-tail invariant for an adopted block: with 64 bytes and size 40, bytes 40
  // to 63 are cleared.
  std::memset(memory_ + size_, 0, static_cast<std::size_t>(capacity_ - size_));
}

TQBXMemoryStream::~TQBXMemoryStream() {
  QBXMemDeleter()(memory_);
}

void TQBXMemoryStream::SetSize(std::int64_t size) {
  if (size > std::numeric_limits<std::int32_t>::max()) throw ERangeError();
  if (size <= 0) {
    if (memory_ != nullptr) MemoryManager().FreeAndNilMem(memory_);
    size_ = 0;
    capacity_ = 0;
  } else if (memory_ != nullptr) {
    // Zero-filled, so bytes between the old and the new end never show stale memory.
    MemoryManager().ReallocMemZeroed(memory_, static_cast<std::size_t>(size));
    size_ = static_cast<std::int32_t>(size);
    // Capacity equals size here, so slack from Reserve is given up and no tail remains to be kept
    // zero.
    capacity_ = size_;
  } else {
    memory_ = static_cast<std::uint8_t*>(MemoryManager().AllocMem(static_cast<std::size_t>(size)));
    size_ = static_cast<std::int32_t>(size);
    capacity_ = size_;
  }
  // Seek may have left the position past the end; a resize pulls it back.
  position_ = std::min(position_, size_);
}

void TQBXMemoryStream::Reserve(std::int64_t end) {
  // Changes the block and capacity only. Write sets size_ afterwards, so an allocation that throws
  // leaves size and position as they were.
  if (end <= capacity_) return;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t grown = std::max<std::int64_t>({end, capacity_ + capacity_ / 2, 8192});
  const std::int64_t capacity = std::min(grown, kMax);
  if (memory_ != nullptr) {
    MemoryManager().ReallocMemZeroed(memory_, static_cast<std::size_t>(capacity));
  } else {
    memory_ = static_cast<std::uint8_t*>(MemoryManager().AllocMem(static_cast<std::size_t>(capacity)));
  }
  capacity_ = static_cast<std::int32_t>(capacity);
}

std::int32_t TQBXMemoryStream::Read(void* buffer, std::int32_t count) {
  if (position_ < 0 || position_ >= size_ || count < 1) return 0;
  const std::int32_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int32_t TQBXMemoryStream::Write(const void* buffer, std::int32_t count) {
  // A position before the start, or an end beyond 32 bits, writes nothing.
  if (position_ < 0 || count < 0) return 0;
  if (count == 0) return 0;
  // Summed in 64 bits, because position plus count can exceed the 32-bit range tested next.
  const std::int64_t end = static_cast<std::int64_t>(position_) + count;
  if (end > std::numeric_limits<std::int32_t>::max()) return 0;
  if (end > size_) {
    // The gap between the old end and the position is zero by the block's invariant.
    Reserve(end);
    size_ = static_cast<std::int32_t>(end);
  }
  std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
  position_ = static_cast<std::int32_t>(end);
  return count;
}

std::int64_t TQBXMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position_;
  if (origin == SeekOrigin::kEnd) base = size_;
  const std::int64_t target = base + offset;
  // Negative targets within 32 bits are accepted; Read and Write then move nothing until the
  // position is back at 0 or above.
  if (target < std::numeric_limits<std::int32_t>::min() || target > std::numeric_limits<std::int32_t>::max()) {
    throw ERangeError();
  }
  position_ = static_cast<std::int32_t>(target);
  return position_;
}

// ---- TQBXFileStream ----

TQBXFileStream::TQBXFileStream(const std::string& file_name, std::uint16_t mode)
    : file_name_(file_name), mode_(mode) {
  // Compared as a whole value before masking: 0xFFFF & 0x3 is 3, which the switch below would open
  // read-only.
  if (mode == fmCreate) {
    if (!handle_.Open(file_name, platform::FileOpenMode::kCreateTruncate)) {
      throw EQBXException::CreateFmt(10104, "Cannot create file. FileName = %s", {file_name});
    }
    return;
  }
  platform::FileOpenMode open_mode = platform::FileOpenMode::kReadOnly;
  // The low two bits choose the access, so fmOpenReadWrite | fmShareDenyWrite (0x22) gives 2; 0
  // and 3 both mean read-only.
  switch (mode & 0x3) {
    case fmOpenWrite:
      open_mode = platform::FileOpenMode::kWriteOnly;
      break;
    case fmOpenReadWrite:
      open_mode = platform::FileOpenMode::kReadWrite;
      break;
    default:
      break;
  }
  if (!handle_.Open(file_name, open_mode)) {
    throw EQBXException::CreateFmt(10105, "Cannot open file. FileName = %s, Mode = %d",
                                   {file_name, int{mode}});
  }
}

// handle_ is declared before file_name_ and so is initialized first; swapping the members would
// read the path from a handle not yet constructed.
TQBXFileStream::TQBXFileStream(platform::FileHandle handle)
    : handle_(std::move(handle)), file_name_(handle_.path()), mode_(fmCreate) {}

std::int64_t TQBXFileStream::GetSize() {
  platform::FileError error;
  const std::int64_t size = handle_.Size(&error);
  if (size < 0) throw EOSError(error.code);
  return size;
}

void TQBXFileStream::SetSize(std::int64_t size) {
  platform::FileError error;
  if (size < 0 || !handle_.Truncate(size, &error)) throw EOSError(size < 0 ? EINVAL : error.code);
  position_ = std::min(position_, size);
}

std::int32_t TQBXFileStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t n = handle_.ReadAt(position_, buffer, static_cast<std::size_t>(count));
  // End of file and a failed read look the same to the caller: 0 bytes, position unchanged.
  if (n <= 0) return 0;
  position_ += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t TQBXFileStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t n = handle_.WriteAt(position_, buffer, static_cast<std::size_t>(count));
  if (n <= 0) return 0;
  position_ += n;
  return static_cast<std::int32_t>(n);
}

std::int64_t TQBXFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position_;
  if (origin == SeekOrigin::kEnd) base = GetSize();
  const std::int64_t target = base + offset;
  // Refusal is a return value, not an exception, so SetPosition drops it silently;
  // SetStreamPosition detects it by reading the position back.
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

void TQBXFileStream::Flush() {
  platform::FileError error;
  if (!handle_.Sync(&error)) throw EOSError(error.code);
}

// ---- TQBXTemporaryStream ----

TQBXTemporaryStream::TQBXTemporaryStream(std::int64_t spill_limit)
    : spill_limit_(spill_limit), memory_(std::make_unique<TQBXMemoryStream>()) {}

// Exactly one of memory_ and file_ is set between calls. The reference must not be kept across a
// Write, which may spill and free the memory stream.
TQBXStream& TQBXTemporaryStream::Active() {
  if (memory_) return *memory_;
  return *file_;
}

std::int32_t TQBXTemporaryStream::Write(const void* buffer, std::int32_t count) {
  if (file_) return file_->Write(buffer, count);
  // The count is added as if appended, even when overwriting: with limit 100 and size 80, writing
  // 30 bytes at position 0 spills.
  if (memory_->GetSize() + count <= spill_limit_) return memory_->Write(buffer, count);
  Spill();
  return file_->Write(buffer, count);
}

void TQBXTemporaryStream::Spill() {
  platform::FileHandle handle;
  platform::FileError error;
  if (!platform::OpenUnlinkedTempFile(&handle, &error)) {
    throw EQBXException::CreateFmt(10104, "Cannot create file. FileName = %s",
                                   {platform::TempDirectory() + "/QBX"});
  }
  auto file = std::make_unique<TQBXFileStream>(std::move(handle));
  // Runs on the new file stream, which has no progress handler, so the spill neither reports
  // progress nor can be aborted.
  file->LoadFromStream(*memory_);
  // The load puts the file's position back to 0, so the memory position is carried over for the
  // pending write to land correctly.
  file->SetPosition(memory_->GetPosition());
  temp_file_name_ = file->FileName();
  // Members change only after the copy has succeeded; an earlier exception leaves the memory
  // stream in use with its content.
  file_ = std::move(file);
  memory_.reset();
}

// ---- module functions ----

std::string MakeTempFileName() {
  std::string path;
  platform::FileError error;
  if (!platform::MakeTempFile(&path, &error)) throw EOSError(error.code);
  return path;
}

namespace {
// The index is the algorithm number, so the order is fixed; the bounds in both functions below
// must follow the length.
constexpr const char* kCompressionNames[4] = {"NONE", "ZLIB", "BZIP", "PPM"};
}

// Case is ignored, so "zlib" gives 1. An unknown name cannot be told from "NONE".
std::int32_t CompressionAlgorithmFromName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::int32_t i = 0; i < 4; ++i) {
    if (upper == kCompressionNames[i]) return i;
  }
  return 0;
}

std::string CompressionAlgorithmName(std::int32_t algorithm) {
  if (algorithm < 0 || algorithm > 3) throw ERangeError();
  return kCompressionNames[algorithm];
}

}  // namespace qbx
