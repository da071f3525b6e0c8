// The stream type passed between engine layers: a positioned byte sequence
// with read, write, seek and resize, a block-wise whole-stream copy with
// progress reporting, and three concrete streams (engine memory, a file, and
// memory that spills to a temporary file past a limit).
//
// Read and Write return the bytes moved and never raise for a short
// transfer; ReadBuffer/WriteBuffer raise the host's EReadError/EWriteError,
// and the checked helpers of stream_io.h raise engine codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/file_handle.h"

namespace qbx {

// Seek origins, numbered as the host stream model numbers them.
enum class SeekOrigin : int { kBeginning = 0, kCurrent = 1, kEnd = 2 };

class TQBXStream;

// Whoever wraps a stream that another object owns and may free first (the
// dataset's BLOB stream over a cursor's): the holder tells it before the
// stream goes, so the wrapper never reaches a freed stream.
class TQBXStreamOwner {
 public:
  // stream is about to be freed (a modified value is written back by the
  // holder first): stop using it.
  virtual void StreamReleased(TQBXStream& stream) = 0;

 protected:
  ~TQBXStreamOwner() = default;
};

class TQBXStream {
 public:
  static constexpr std::int32_t kDefaultCopyBlockSize = 102400;
  // Handler of copy progress: sender, abort flag it may set, percent 0..100.
  using ProgressEvent = std::function<void(TQBXStream& sender, bool& abort, double percent)>;

  TQBXStream() = default;
  TQBXStream(const TQBXStream&) = delete;
  TQBXStream& operator=(const TQBXStream&) = delete;
  virtual ~TQBXStream() = default;

  virtual std::int64_t GetSize();                       // default: seeks to the end and back
  virtual void SetSize(std::int64_t size) = 0;
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;         // bytes read
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;  // bytes written
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;   // new position
  virtual void Lock() { lock_.lock(); }
  virtual void Unlock() { lock_.unlock(); }

  std::int64_t GetPosition() { return Seek(0, SeekOrigin::kCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::kBeginning); }
  // Reads/writes exactly count bytes; a short transfer raises EReadError/EWriteError.
  void ReadBuffer(void* buffer, std::int32_t count);
  void WriteBuffer(const void* buffer, std::int32_t count);

  std::int32_t CopyBlockSize() const { return copy_block_size_; }
  void SetCopyBlockSize(std::int32_t size) { copy_block_size_ = size; }
  void SetOnProgress(ProgressEvent handler) { on_progress_ = std::move(handler); }
  bool Aborted() const { return abort_; }

  // Set by whoever writes content through the stream (the dataset's BLOB
  // stream, the repair); a BLOB stream that was not written is not stored.
  std::uint8_t Modified = 0;
  // The wrapper to tell before this stream is freed; null when none.
  TQBXStreamOwner* Owner = nullptr;

  // Calls the progress handler, when one is set, with this stream and its abort flag.
  void DoProgress(double percent);
  // Copies the whole stream to destination at its position; both positions are
  // restored afterwards, also on failure. Raises 10418 (block size 0), 10146
  // (short read), 10147 (short write).
  void SaveToStream(TQBXStream& destination);
  // Replaces the content with the whole source.
  void LoadFromStream(TQBXStream& source);
  // Replaces the content with count bytes of source from start; both positions
  // restored. Raises 10419 (block size 0), 10148 (short read), 10149 (short write).
  void LoadFromStreamPart(TQBXStream& source, std::int64_t count, std::int64_t start);

 private:
  std::recursive_mutex lock_;                        // Lock/Unlock; unused by the engine
  std::int32_t copy_block_size_ = kDefaultCopyBlockSize;
  ProgressEvent on_progress_;                        // none by default
  bool abort_ = false;                               // set by the progress handler
};

// A stream over one block of engine memory (TQBXMemoryManager). Sizes and
// positions are 32-bit; a position may lie past the end.
class TQBXMemoryStream : public TQBXStream {
 public:
  TQBXMemoryStream() = default;
  // Adopts an engine memory block; size < 0 means the block's own size.
  TQBXMemoryStream(void* block, std::int32_t size);
  ~TQBXMemoryStream() override;

  std::int64_t GetSize() override { return size_; }
  // Grows or shrinks the block; bytes past the old size read as zero. Raises
  // ERangeError for sizes beyond 32 bits.
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Grows the stream when writing past its end; a gap before the position reads as zero.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // The position is kept unclipped; one beyond 32 bits raises ERangeError.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;

  // The block (nil when empty); borrowed, valid until the next resize or
  // write. It may be longer than GetSize(); bytes past the size are zero.
  std::uint8_t* Memory() { return memory_; }
  const std::uint8_t* Memory() const { return memory_; }

 private:
  // Makes the block hold at least end bytes, growing by half again so that a
  // stream written piece by piece is not copied anew on every write.
  void Reserve(std::int64_t end);

  // Invariant: bytes from size_ to capacity_ are zero.
  std::uint8_t* memory_ = nullptr;  // engine block of capacity_ bytes, owned
  std::int32_t size_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t position_ = 0;
};

// Host stream mode bits understood by TQBXFileStream.
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A stream over a file. Read and write report failures as short counts.
class TQBXFileStream : public TQBXStream {
 public:
  // mode fmCreate creates the file anew (old content dropped), raising 10104
  // when it cannot; any other mode opens an existing file with those access
  // bits (sharing bits are accepted and not enforced here), raising 10105.
  TQBXFileStream(const std::string& file_name, std::uint16_t mode);
  // Adopts an open handle (a temporary file, for instance).
  explicit TQBXFileStream(platform::FileHandle handle);
  ~TQBXFileStream() override = default;

  std::int64_t GetSize() override;
  // Cuts or extends the file; failure raises EOSError. The position becomes
  // the smaller of the old position and the new size.
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Positions below 0 are refused (position unchanged).
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;

  const std::string& FileName() const { return file_name_; }
  std::uint16_t Mode() const { return mode_; }
  platform::FileHandle& Handle() { return handle_; }
  // Forces written data to the disk; raises EOSError on failure.
  void Flush();

 private:
  platform::FileHandle handle_;  // owned
  std::string file_name_;
  std::uint16_t mode_ = fmCreate;
  std::int64_t position_ = 0;    // the stream position; reads and writes are positioned
};

// A stream held in engine memory up to the spill limit, then moved once and
// for good to an anonymous temporary file.
class TQBXTemporaryStream : public TQBXStream {
 public:
  static constexpr std::int64_t kDefaultSpillLimit = 104857600;

  explicit TQBXTemporaryStream(std::int64_t spill_limit = kDefaultSpillLimit);
  ~TQBXTemporaryStream() override = default;

  std::int64_t GetSize() override { return Active().GetSize(); }
  void SetSize(std::int64_t size) override { Active().SetSize(size); }
  std::int32_t Read(void* buffer, std::int32_t count) override { return Active().Read(buffer, count); }
  // Spills to the file when the memory size + count would pass the limit.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return Active().Seek(offset, origin);
  }

  bool InMemory() const { return memory_ != nullptr; }
  std::int64_t SpillLimit() const { return spill_limit_; }
  const std::string& TempFileName() const { return temp_file_name_; }

 private:
  TQBXStream& Active();
  void Spill();

  std::int64_t spill_limit_;                  // bytes held in memory at most
  std::unique_ptr<TQBXMemoryStream> memory_;  // while in memory
  std::unique_ptr<TQBXFileStream> file_;      // after the spill
  std::string temp_file_name_;                // name the file had (unlinked at once)
};

// Full path of a new, empty, uniquely named file ("QBX" prefix, mode 0600)
// in the temporary folder; the caller deletes it. Raises EOSError when none
// can be made.
std::string MakeTempFileName();

// Compression algorithm names: 0 "NONE", 1 "ZLIB", 2 "BZIP", 3 "PPM".
// Unknown names give 0.
std::int32_t CompressionAlgorithmFromName(const std::string& name);
// Name of algorithm 0..3; raises ERangeError for other numbers.
std::string CompressionAlgorithmName(std::int32_t algorithm);

}  // namespace qbx
