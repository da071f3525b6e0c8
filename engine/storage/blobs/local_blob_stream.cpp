/*
 * Puts a mode check in front of a compressed BLOB stream and forwards the calls that pass it. Open
 * binds that stream to the data stream, then hands both to the wrapper, which keeps them alive
 * together.
 */
#include "engine/storage/blobs/local_blob_stream.h"

#include "engine/core/base/exception.h"

namespace qbx {

TQBXCompressedBLOBDescriptor FieldBlobDescriptor(const TQBXFieldDef& field) {
  // Block count, size and start position stay 0; OpenRecordBlobCopyStream fills in the first two
  // for a stored value.
  TQBXCompressedBLOBDescriptor descriptor;
  descriptor.BlockSize = field.BlobBlockSize;
  descriptor.CompressionAlgorithm = field.BlobCompressionAlgorithm;
  descriptor.CompressionMode = field.BlobCompressionMode;
  return descriptor;
}

TQBXLocalBLOBStream::TQBXLocalBLOBStream(std::unique_ptr<TQBXCompressedBLOBStream> inner,
                                         std::unique_ptr<TQBXStream> source,
                                         std::int32_t field_no, std::int32_t mode,
                                         TQBXCursor* cursor)
    : source_(std::move(source)),
      inner_(std::move(inner)),
      field_no_(field_no),
      mode_(mode),
      cursor_(cursor) {}

std::unique_ptr<TQBXLocalBLOBStream> TQBXLocalBLOBStream::Open(
    std::unique_ptr<TQBXStream> source, bool new_value,
    const TQBXCompressedBLOBDescriptor& descriptor, std::int32_t field_no, std::int32_t mode,
    TQBXCursor* cursor) {
  // Must precede the move below, which empties source; the reference stays valid because only the
  // pointer changes hands. With allowShort false, a value shorter than described is not accepted.
  auto inner = std::make_unique<TQBXCompressedBLOBStream>(*source, false, new_value, descriptor);
  return std::make_unique<TQBXLocalBLOBStream>(std::move(inner), std::move(source), field_no, mode,
                                               cursor);
}

TQBXLocalBLOBStream::~TQBXLocalBLOBStream() { inner_.reset(); }

void TQBXLocalBLOBStream::SetSize(std::int64_t size) {
  // Checked first, so a refused call leaves the value untouched.
  if (mode_ == kBlobRead) throw EQBXException::Create(10116, "Cannot write to read only stream");
  inner_->SetSize(size);
}

std::int32_t TQBXLocalBLOBStream::Write(const void* buffer, std::int32_t count) {
  if (mode_ == kBlobRead) throw EQBXException::Create(10115, "Cannot write to read only stream");
  // Modified is not set here, and WriteRecordBlobCopy skips a stream where it is 0.
  return inner_->Write(buffer, count);
}

}  // namespace qbx
