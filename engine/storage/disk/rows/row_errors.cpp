// Texts of the disk record manager's errors.
#include "engine/storage/disk/rows/row_errors.h"

#include "engine/core/base/exception.h"

namespace qbx {

// Turns the details of a failed row or page access into an EQBXException and throws it, so control
// never returns to the caller. The functions share no state and test nothing themselves: the
// caller has already decided that the read failed. Braced values are listed in the order of the
// placeholders, so a text and its list must change together.
void RaiseRowOutsidePage(std::int32_t code, const std::string& table, std::int64_t offset,
                         std::int64_t size, std::int32_t page_no, std::int32_t next_page) {
  throw EQBXException::CreateFmt(code,
                                 "Error loading record from disk. TableName = '%s', Offset = %d, "
                                 "Size = %d, PageNo = %d, NextPageNo = %d",
                                 {table, offset, size, page_no, next_page});
}

// The code is fixed at 10525 here, while the other functions take theirs from the caller; slot is
// printed as PageItemNo.
void RaiseRecordDeleted(const std::string& table, std::int32_t page_no, std::int32_t slot) {
  throw EQBXException::CreateFmt(10525,
                                 "Error loading record - record is deleted. TableName = '%s', "
                                 "PageNo = %d, PageItemNo = %d",
                                 {table, page_no, slot});
}

void RaiseRecordCount(std::int32_t code, const std::string& table, std::int32_t value,
                      std::int32_t records_per_page) {
  throw EQBXException::CreateFmt(code,
                                 "Error - invalid page record count. TableName = '%s', "
                                 "PageRecordCount = %d, RecordsPerPage = %d",
                                 {table, value, records_per_page});
}

void RaisePageNotTable(std::int32_t code, std::uint16_t type, const std::string& table,
                       std::int32_t page_no) {
  // The type leads the list because the text names it before the table.
  throw EQBXException::CreateFmt(code,
                                 "Error - invalid page type = %d, table name = '%s', pageNo = %d",
                                 {type, table, page_no});
}

// The table name is printed without quotes, unlike in the other texts.
void RaiseRecordLoad(std::int32_t code, const std::string& table, std::int32_t session,
                     std::int32_t page_no, std::int32_t item_no) {
  throw EQBXException::CreateFmt(
      code, "Error loading record. TableName = %s, SessionID = %d, PageNo = %d, ItemNo = %d",
      {table, session, page_no, item_no});
}

}  // namespace qbx
