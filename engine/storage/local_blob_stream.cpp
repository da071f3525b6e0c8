/*
 * Wraps a compressed BLOB stream and passes writes and size changes on to it, unless the mode is
 * kBlobRead: then both raise, each with its own code, before the inner stream is reached.
 */
#include "engine/storage/local_blob_stream.h"

#include "engine/core/exception.h"

namespace qbx {

TQBXLocalBLOBStream::TQBXLocalBLOBStream(std::unique_ptr<TQBXCompressedBLOBStream> inner,
                                         std::unique_ptr<TQBXStream> source,
                                         std::int32_t field_no, std::int32_t mode,
                                         TQBXCursor* cursor)
    : source_(std::move(source)),
      inner_(std::move(inner)),
      field_no_(field_no),
      mode_(mode),
      cursor_(cursor) {}

// Destroys inner_ while source_ still exists, whatever order the class declares the two in.
TQBXLocalBLOBStream::~TQBXLocalBLOBStream() { inner_.reset(); }

void TQBXLocalBLOBStream::SetSize(std::int64_t size) {
  if (mode_ == kBlobRead) throw EQBXException::Create(10116, "Cannot write to read only stream");
  inner_->SetSize(size);
}

std::int32_t TQBXLocalBLOBStream::Write(const void* buffer, std::int32_t count) {
  if (mode_ == kBlobRead) throw EQBXException::Create(10115, "Cannot write to read only stream");
  return inner_->Write(buffer, count);
}

}  // namespace qbx
