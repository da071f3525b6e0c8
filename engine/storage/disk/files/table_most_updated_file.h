// TQBXTableMostUpdatedFile: a table's sequences and index-manager state, as
// the disk table streams them, kept in a cached internal file owned by the
// table. The disk table fills and reads the content buffer itself.
#pragma once

#include <cstdint>

#include "engine/storage/disk/files/internal_db_file.h"

namespace qbx {

class TQBXTableMostUpdatedFile {
 public:
  // reread_check is the table's NeedsPageReread (may be null); it must outlive the object.
  TQBXTableMostUpdatedFile(TQBXPageManager& pages, const TQBXPageRereadCheck* reread_check);

  // A new empty file for the session, owned by the table; answers its first page.
  std::int32_t CreateFile(std::int32_t session, std::int32_t table_id);
  void OpenFile(std::int32_t first_page, bool keep_loaded) { file_.OpenFile(first_page, keep_loaded); }
  void DeleteFile(std::int32_t session, std::int32_t first_page) {
    file_.DeleteFile(session, first_page);
  }
  void Read(std::int32_t session) { file_.ReadFile(session); }
  void Write(std::int32_t session) { file_.WriteFile(session); }
  // The content buffer the disk table reads and fills.
  TQBXInternalDBFile& File() { return file_; }

 private:
  TQBXInternalDBFile file_;
};

}  // namespace qbx
