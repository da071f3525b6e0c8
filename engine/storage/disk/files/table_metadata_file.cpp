// Table metadata files.
#include "engine/storage/disk/files/table_metadata_file.h"

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/system_file_ids.h"

namespace qbx {

// Moves a table's definitions between a stream and an internal file. One object serves any number
// of such files, because loading and saving open the file by the first page they are given. Both
// copy the content whole and leave the stream at position 0.
TQBXTableMetadataFile::TQBXTableMetadataFile(TQBXPageManager& pages)
    : file_(pages, nullptr, QBXPageTypeIDTableMetadata) {}

std::int32_t TQBXTableMetadataFile::CreateFile(std::int32_t session, std::int32_t table_id) {
  file_.CreateFile(session, table_id);
  return file_.FirstPage();
}

void TQBXTableMetadataFile::DeleteFile(std::int32_t session, std::int32_t first_page) {
  file_.DeleteFile(session, first_page);
}

void TQBXTableMetadataFile::LoadToStream(std::int32_t session, std::int32_t first_page,
                                         TQBXStream& stream) {
  file_.OpenFile(first_page, false);
  file_.ReadFile(session);
  if (file_.Size() <= 0) {
    throw EQBXException::CreateFmt(10667, "Error - invalid file size = %d", {file_.Size()});
  }
  // Set to the file's size first, so a longer earlier content leaves no tail behind.
  stream.SetSize(file_.Size());
  stream.SetPosition(0);
  stream.WriteBuffer(file_.Content(), file_.Size());
  stream.SetPosition(0);
}

void TQBXTableMetadataFile::SaveFromStream(std::int32_t session, std::int32_t first_page,
                                           TQBXStream& stream) {
  file_.OpenFile(first_page, false);
  const std::int64_t size = stream.GetSize();
  // Refused before the file is read or resized, so the stored definitions survive an empty stream.
  if (size <= 0) {
    throw EQBXException::CreateFmt(10668, "Error - invalid file size = %d", {file_.Size()});
  }
  file_.ReadFile(session);
  // The stream size has 64 bits and the file size 32, hence the range check in place of a plain
  // cast.
  file_.SetBufferSize(RangeChecked<std::int32_t>(size));
  stream.SetPosition(0);
  stream.ReadBuffer(file_.Content(), file_.Size());
  stream.SetPosition(0);
  file_.WriteFile(session);
}

}  // namespace qbx
