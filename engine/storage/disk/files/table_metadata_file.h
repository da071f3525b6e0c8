// TQBXTableMetadataFile: a table's definitions (fields, constraints), as the
// disk table streams them, kept in a cached internal file owned by the table.
// The content is never empty.
#pragma once

#include <cstdint>

#include "engine/storage/disk/files/internal_db_file.h"

namespace qbx {

class TQBXStream;

class TQBXTableMetadataFile {
 public:
  explicit TQBXTableMetadataFile(TQBXPageManager& pages);

  // A new empty file for the session, owned by the table; answers its first page.
  std::int32_t CreateFile(std::int32_t session, std::int32_t table_id);
  void DeleteFile(std::int32_t session, std::int32_t first_page);
  // Replaces the stream's content by the file's, position 0. Raises 10667
  // for an empty file.
  void LoadToStream(std::int32_t session, std::int32_t first_page, TQBXStream& stream);
  // Stores the whole stream; its position ends at 0. Raises 10668 for an
  // empty stream.
  void SaveFromStream(std::int32_t session, std::int32_t first_page, TQBXStream& stream);

 private:
  TQBXInternalDBFile file_;
};

}  // namespace qbx
