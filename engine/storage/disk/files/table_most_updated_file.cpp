// Table most-updated files.
#include "engine/storage/disk/files/table_most_updated_file.h"

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/system_file_ids.h"

namespace qbx {

// Wraps the internal file of a table's most-updated data: creation is done here, while reading,
// writing and access to the buffer pass straight through to the file object, which receives the
// reread check.
TQBXTableMostUpdatedFile::TQBXTableMostUpdatedFile(TQBXPageManager& pages,
                                                   const TQBXPageRereadCheck* reread_check)
    : file_(pages, reread_check, QBXPageTypeIDTableMostUpdated) {}

std::int32_t TQBXTableMostUpdatedFile::CreateFile(std::int32_t session, std::int32_t table_id) {
  file_.CreateFile(session, table_id);
  return file_.FirstPage();
}

}  // namespace qbx
