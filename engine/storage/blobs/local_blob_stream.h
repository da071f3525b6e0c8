// The stream a cursor hands out for one BLOB field of its current record: a
// window on a compressed BLOB stream, which it owns together with the data
// stream that holds the stored bytes. A read-only stream refuses writes and
// size changes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/field_defs.h"
#include "engine/storage/blobs/compressed_blob_stream.h"

namespace qbx {

// A new value's descriptor: the field's block size, compression algorithm
// and mode, no blocks yet.
TQBXCompressedBLOBDescriptor FieldBlobDescriptor(const TQBXFieldDef& field);

class TQBXLocalBLOBStream : public TQBXStream {
 public:
  // A stream over the value source holds: a new, empty value (new_value)
  // or the stored one the descriptor describes, read from source's start.
  static std::unique_ptr<TQBXLocalBLOBStream> Open(std::unique_ptr<TQBXStream> source,
                                                   bool new_value,
                                                   const TQBXCompressedBLOBDescriptor& descriptor,
                                                   std::int32_t field_no, std::int32_t mode,
                                                   TQBXCursor* cursor);

  // inner reads and writes source, which must hold the stored bytes (may be
  // null when inner's data lives elsewhere). mode is a TQBXBlobMode; cursor
  // is borrowed.
  TQBXLocalBLOBStream(std::unique_ptr<TQBXCompressedBLOBStream> inner,
                      std::unique_ptr<TQBXStream> source, std::int32_t field_no, std::int32_t mode,
                      TQBXCursor* cursor);
  // Frees the compressed stream before the data stream it reads.
  ~TQBXLocalBLOBStream() override;

  std::int64_t GetSize() override { return inner_->GetSize(); }
  // Raises 10116 in read mode.
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override { return inner_->Read(buffer, count); }
  // Raises 10115 in read mode. Whoever writes sets Modified.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return inner_->Seek(offset, origin);
  }

  TQBXCompressedBLOBStream& Inner() { return *inner_; }
  // The stored bytes the compressed stream reads and writes (null when they
  // live elsewhere).
  TQBXStream* Source() { return source_.get(); }
  std::int32_t FieldNo() const { return field_no_; }
  std::int32_t Mode() const { return mode_; }
  TQBXCursor* Cursor() const { return cursor_; }
  bool Writable() const { return mode_ == kBlobWrite || mode_ == kBlobReadWrite; }

 private:
  std::unique_ptr<TQBXStream> source_;               // declared first: freed last
  std::unique_ptr<TQBXCompressedBLOBStream> inner_;  // reads and writes source_
  std::int32_t field_no_;                            // table field number
  std::int32_t mode_;                                // TQBXBlobMode
  TQBXCursor* cursor_;                               // borrowed
};

}  // namespace qbx
