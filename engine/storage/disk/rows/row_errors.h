// The errors the disk record manager raises about rows and row pages.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

// A row or piece outside the data area: "Error loading record from disk ...".
[[noreturn]] void RaiseRowOutsidePage(std::int32_t code, const std::string& table,
                                      std::int64_t offset, std::int64_t size,
                                      std::int32_t page_no, std::int32_t next_page);
// A free slot read: "Error loading record - record is deleted ...".
[[noreturn]] void RaiseRecordDeleted(const std::string& table, std::int32_t page_no,
                                     std::int32_t slot);
// A page-map value that cannot be the page's row count.
[[noreturn]] void RaiseRecordCount(std::int32_t code, const std::string& table,
                                   std::int32_t value, std::int32_t records_per_page);
// A page that is not one of the table's pages of the expected type.
[[noreturn]] void RaisePageNotTable(std::int32_t code, std::uint16_t type,
                                    const std::string& table, std::int32_t page_no);
// A read that failed, named by record: "Error loading record. ...".
[[noreturn]] void RaiseRecordLoad(std::int32_t code, const std::string& table,
                                  std::int32_t session, std::int32_t page_no,
                                  std::int32_t item_no);

}  // namespace qbx
