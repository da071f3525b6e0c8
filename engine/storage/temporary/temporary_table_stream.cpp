// Saving and loading the stream form of a temporary table.
#include "engine/storage/temporary/temporary_table_stream.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/storage/temporary/temporary_blob_file.h"
#include "engine/storage/temporary/temporary_record_manager.h"

namespace qbx {

bool LoadTemporaryTableFields(TQBXStream& stream, TQBXBaseFieldManager& fields) {
  fields.LoadFromStream(stream);
  TQBXFieldDefs& definitions = fields.FieldDefs();
  // Offsets follow from the definitions just read, so they are computed before the caller copies
  // the definitions or sizes a record store by them.
  definitions.CalcFieldOffsets();
  bool has_blob_fields = false;
  for (std::int32_t n = 0; n < definitions.GetCount(); ++n) {
    const TQBXFieldDef& field = definitions.GetFieldDef(n);
    if (!IsBlobBaseType(field.BaseType)) continue;
    // A value is cut into blocks of this size: 0 would never make progress.
    if (field.BlobBlockSize <= 0) {
      throw EQBXException::CreateFmt(11333, "BLOB block size should be > 0 for field %s", {field.Name});
    }
    has_blob_fields = true;
  }
  return has_blob_fields;
}

// The parts carry no tags, so their order here must match LoadTemporaryTableStream step by step.
// The size is written even when it is 0, because the load reads it unconditionally.
void SaveTemporaryTableStream(TQBXStream& stream, TQBXTemporaryTableStreamTable& table) {
  table.SaveStreamDefinitions(stream);
  table.StreamRecords().SaveToStream(stream);
  TQBXTemporaryBlobFile* blobs = table.StreamBlobFile();
  const std::int64_t blob_size = blobs != nullptr ? blobs->GetSize() : 0;
  WriteInt64(stream, blob_size, 11194);
  if (blob_size > 0) blobs->SaveToStream(stream);
  stream.Seek(0, SeekOrigin::kEnd);
}

void LoadTemporaryTableStream(TQBXStream& stream, TQBXTemporaryTableStreamTable& table) {
  // Must come first: it makes the record store that StreamRecords returns, and the field
  // definitions that decide whether NewStreamBlobFile gives a file.
  table.LoadStreamDefinitions(stream);
  table.StreamRecords().LoadFromStream(stream);
  // Taken before the read, so that the error reports where the size begins.
  const std::int64_t at = stream.GetPosition();
  const std::int64_t blob_size = ReadInt64(stream, 11195);
  TQBXTemporaryBlobFile* blobs = table.NewStreamBlobFile();
  // The remainder is measured after the size itself: with 100 bytes left, 100 passes and 101
  // raises. A size of 0 passes even without a BLOB file.
  if (blob_size < 0 || blob_size > RemainingBytes(stream) || (blob_size > 0 && blobs == nullptr)) {
    RaiseStreamReadError(11195, at, stream.GetSize(), 8, 8);
  }
  if (blob_size > 0) blobs->LoadFromStream(stream, blob_size);
}

}  // namespace qbx
