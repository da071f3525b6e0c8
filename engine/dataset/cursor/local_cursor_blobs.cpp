// The local cursor's BLOB streams: one stream per request on a field of the
// current record. Any number of read streams may be open beside one
// writable stream per field; a written stream goes back into the record
// buffer when it is closed, and reaches the table when the record is posted.
#include <algorithm>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/core/tables/table_data.h"
#include "engine/dataset/cursor/local_cursor.h"

namespace qbx {

std::int32_t TQBXLocalCursor::CursorToTableField(std::int32_t n, std::int32_t code) const {
  const std::int32_t count = CursorFieldDefs ? CursorFieldDefs->GetCount() : 0;
  if (n < 0 || n >= count) {
    throw EQBXException::CreateFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                   {n, count});
  }
  return CursorFieldDefs->GetFieldDef(n).TableFieldNo;
}

TQBXStream* TQBXLocalCursor::OpenBlob(bool for_new_record, std::int32_t n, std::int32_t mode) {
  const std::int32_t field_no = CursorToTableField(n, 10110);
  if (blob_streams_ == nullptr) throw EQBXException::Create(10113, "Nil pointer occured");
  const bool writable = mode == kBlobWrite || mode == kBlobReadWrite;
  if (writable) {
    for (const OpenBlobStream& open : *blob_streams_) {
      if (open.field_no == field_no && open.Writable()) {
        throw EQBXException::CreateFmt(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s",
                                       {field_no, TableFieldDefs->GetFieldDef(field_no).Name});
      }
    }
  }
  std::unique_ptr<TQBXStream> stream =
      OpenTableData().OpenBLOBStream(*this, for_new_record, mode, field_no);
  if (stream == nullptr) return nullptr;
  blob_streams_->push_back({field_no, mode, std::move(stream)});
  return blob_streams_->back().stream.get();
}

void TQBXLocalCursor::CloseBlob(std::int32_t n) {
  const std::int32_t field_no = CursorToTableField(n, 10118);
  if (blob_streams_ == nullptr) throw EQBXException::Create(10119, "Nil pointer occured");
  for (auto it = blob_streams_->begin(); it != blob_streams_->end();) {
    if (it->field_no != field_no) {
      ++it;
      continue;
    }
    // Taken out of the list first: a failed write-back still frees it once.
    OpenBlobStream closing = std::move(*it);
    it = blob_streams_->erase(it);
    const std::ptrdiff_t at = it - blob_streams_->begin();
    ReleaseBlobStream(closing, BlobWriteBack::kModified);
    it = blob_streams_->begin() + at;
  }
}

void TQBXLocalCursor::FreeBlobs(bool only_writable) {
  ReleaseBlobStreams(only_writable, BlobWriteBack::kWrapped);
}

void TQBXLocalCursor::ReleaseBlobStreams(bool only_writable, BlobWriteBack write_back) {
  if (blob_streams_ == nullptr) return;
  // One at a time off the list: a wrapper told of its stream's end may not
  // find it again, and a failed write-back leaves the rest listed.
  for (auto it = blob_streams_->begin(); it != blob_streams_->end();) {
    if (only_writable && !it->Writable()) {
      ++it;
      continue;
    }
    OpenBlobStream releasing = std::move(*it);
    it = blob_streams_->erase(it);
    const std::ptrdiff_t at = it - blob_streams_->begin();
    ReleaseBlobStream(releasing, write_back);
    it = blob_streams_->begin() + at;
  }
}

void TQBXLocalCursor::ReleaseBlobStream(OpenBlobStream& open, BlobWriteBack write_back) {
  TQBXStream& stream = *open.stream;
  const bool wrapped = stream.Owner != nullptr;
  // The wrapper lets go first, so it never reaches the freed stream.
  if (TQBXStreamOwner* owner = std::exchange(stream.Owner, nullptr)) owner->StreamReleased(stream);
  const bool stores = open.Writable() && (write_back == BlobWriteBack::kModified ||
                                          (write_back == BlobWriteBack::kWrapped && wrapped));
  // A value still held by a wrapper when the record is posted or cancelled
  // goes into the record buffer like a closed one: never dropped unseen.
  if (stores) OpenTableData().WriteBLOBToRecord(*this, open.field_no, stream);
}

bool TQBXLocalCursor::RecordBeingEdited() const {
  if (editing_) return true;
  if (!blob_streams_) return false;
  return std::any_of(blob_streams_->begin(), blob_streams_->end(),
                     [](const OpenBlobStream& open) { return open.Writable(); });
}

}  // namespace qbx
