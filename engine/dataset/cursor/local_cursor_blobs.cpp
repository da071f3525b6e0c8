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
    if (closing.Writable()) {
      const std::ptrdiff_t at = it - blob_streams_->begin();
      OpenTableData().WriteBLOBToRecord(*this, field_no, *closing.stream);
      it = blob_streams_->begin() + at;
    }
  }
}

void TQBXLocalCursor::FreeBlobs(bool only_writable) {
  if (blob_streams_ == nullptr) return;
  std::erase_if(*blob_streams_, [only_writable](const OpenBlobStream& open) {
    return !only_writable || open.Writable();
  });
}

}  // namespace qbx
