// Temporary bodies while the row storage is being written.
#include "engine/core/base/exception.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/rows/disk_record_manager.h"

namespace qbx {

namespace {
// Lets the row storage classes be constructed and destroyed while their operations raise error
// 10500. The three constructors store their arguments and wire the parts together: a
// TQBXDiskRecordManager holds the re-read check, the page maps and the data items, and passes the
// first two on to the third. The operations defined here go straight to NotYet, which throws
// before an argument is looked at or a page is touched. Being [[noreturn]], it lets bodies with a
// result type end without a return statement.
[[noreturn]] void NotYet() { throw EQBXException::Create(10500, "Nil pointer occured"); }
}  // namespace

TQBXTablePageMapsManager::TQBXTablePageMapsManager(TQBXTableData& table, TQBXPageManager& pages,
                                                   const TQBXPageRereadCheck* reread_check,
                                                   std::int32_t random_search_retry_count)
    : table_(table),
      pages_(pages),
      reread_check_(reread_check),
      entries_per_page_(0),
      kind_offset_(0),
      map_file_(std::make_unique<TQBXTablePFSMapFile>(pages, reread_check)),
      retry_count_(random_search_retry_count) {}
TQBXTablePageMapsManager::~TQBXTablePageMapsManager() = default;
void TQBXTablePageMapsManager::OpenMapFile(std::int32_t, bool) { NotYet(); }
void TQBXTablePageMapsManager::LoadMap(std::int32_t) { NotYet(); }
void TQBXTablePageMapsManager::SaveMap(std::int32_t) { NotYet(); }
std::unique_ptr<TQBXTablePFSMapState> TQBXTablePageMapsManager::GetMapState() const { NotYet(); }
void TQBXTablePageMapsManager::SetMapState(const TQBXTablePFSMapState*) { NotYet(); }
void TQBXTablePageMapsManager::SetPageKind(std::int32_t, std::int32_t, TQBXTablePageKind) { NotYet(); }
void TQBXTablePageMapsManager::SetPageValue(std::int32_t, std::int32_t, TQBXTablePageKind, std::uint16_t) { NotYet(); }
void TQBXTablePageMapsManager::ClearPageEntry(std::int32_t, std::int32_t, TQBXTablePageKind) { NotYet(); }
std::uint16_t TQBXTablePageMapsManager::GetPageValue(std::int32_t, std::int32_t) { NotYet(); }
TQBXTablePageEntry TQBXTablePageMapsManager::GetPageEntry(std::int32_t, std::int32_t) { NotYet(); }
TQBXPage* TQBXTablePageMapsManager::AllocateTablePage(std::int32_t, TQBXTablePageKind) { NotYet(); }
// The reference parameter value keeps what the caller had in it, since the throw comes before any
// assignment.
TQBXPage* TQBXTablePageMapsManager::FindPageWithRoom(std::int32_t, TQBXTablePageKind, std::uint16_t&, std::int32_t) { NotYet(); }
std::int32_t TQBXTablePageMapsManager::FirstRowPage(std::int32_t) { NotYet(); }
std::int32_t TQBXTablePageMapsManager::LastRowPage(std::int32_t) { NotYet(); }
std::int32_t TQBXTablePageMapsManager::NextRowPage(std::int32_t, std::int32_t) { NotYet(); }
std::int32_t TQBXTablePageMapsManager::PriorRowPage(std::int32_t, std::int32_t) { NotYet(); }
std::int64_t TQBXTablePageMapsManager::GetRecordCount() const { NotYet(); }
std::int64_t TQBXTablePageMapsManager::GetRowsBeforePage(std::int32_t, const TQBXRecordID&) { NotYet(); }
void TQBXTablePageMapsManager::FindRowByPosition(std::int32_t, TQBXRecordID&, std::int64_t) { NotYet(); }
// Throws before any page is freed, so the map list stays as it was.
void TQBXTablePageMapsManager::FreeAllPages(std::int32_t) { NotYet(); }
std::int32_t TQBXTablePageMapsManager::MapPageCount() const { NotYet(); }

// data_size_ starts at 0 and no body in this file changes it.
TQBXDataItems::TQBXDataItems(TQBXTableData& table, TQBXPageManager& pages,
                             TQBXTablePageMapsManager& maps, const TQBXPageRereadCheck* reread_check)
    : table_(table), pages_(pages), maps_(maps), reread_check_(reread_check), data_size_(0) {}
TQBXRecordID TQBXDataItems::WriteDataItem(std::int32_t, const TQBXDataItemHeader&, TQBXTablePageKind, const std::uint8_t*) { NotYet(); }
// Neither the size nor the header parameter is written before the throw.
QBXMemPtr TQBXDataItems::ReadDataItem(std::int32_t, const TQBXRecordID&, std::int64_t&, TQBXDataItemHeader&) { NotYet(); }
std::int64_t TQBXDataItems::ReadDataItemInto(std::int32_t, const TQBXRecordID&, TQBXDataItemHeader&, std::uint8_t*, std::int64_t) { NotYet(); }
void TQBXDataItems::DeleteDataItem(std::int32_t, const TQBXRecordID&, TQBXTablePageKind, const std::string&) { NotYet(); }
bool TQBXDataItems::IsSmallItem(std::int64_t) const { NotYet(); }

TQBXRowLayout DecideRowLayout(std::int32_t, std::int32_t) { NotYet(); }

// The two unnamed integers are accepted and ignored. maps_ and items_ receive the address of
// reread_check_, a member of this object, so that address is good only as long as the record
// manager itself. The lambda captures table by reference, so the table must outlive the manager
// too.
TQBXDiskRecordManager::TQBXDiskRecordManager(std::int32_t, TQBXTableData& table,
                                             TQBXPageManager& pages, std::int32_t,
                                             std::int32_t record_buffer_size,
                                             std::int32_t random_search_retry_count)
    : table_(table),
      pages_(pages),
      reread_check_([&table](std::int32_t counter) { return table.NeedsPageReread(counter); }),
      maps_(table, pages, &reread_check_, random_search_retry_count),
      items_(table, pages, maps_, &reread_check_),
      record_buffer_size_(record_buffer_size) {}
TQBXDiskRecordManager::~TQBXDiskRecordManager() = default;
std::int64_t TQBXDiskRecordManager::GetRecordCount() { NotYet(); }
void TQBXDiskRecordManager::EmptyRecords(std::int32_t) { NotYet(); }
// A caller gets the exception, not false, and the record number it passed in is unchanged. The
// same goes for the bool results of UpdateRecord, DeleteRecord and RecordExists.
bool TQBXDiskRecordManager::InsertRecord(std::int32_t, const std::uint8_t*, TQBXRecordID&) { NotYet(); }
bool TQBXDiskRecordManager::UpdateRecord(std::int32_t, const TQBXRecordID&, const std::uint8_t*) { NotYet(); }
bool TQBXDiskRecordManager::DeleteRecord(std::int32_t, const TQBXRecordID&) { NotYet(); }
bool TQBXDiskRecordManager::RecordExists(std::int32_t, const TQBXRecordID&) { NotYet(); }
void TQBXDiskRecordManager::GetRecord(TQBXGetRecordRequest&) { NotYet(); }
std::int64_t TQBXDiskRecordManager::GetRecNoByPosition(const TQBXRecordID&) { NotYet(); }
void TQBXDiskRecordManager::ReadRow(std::int32_t, const TQBXRecordID&, std::uint8_t*) { NotYet(); }
void TQBXDiskRecordManager::PackRecord(std::int32_t, std::uint8_t*) { NotYet(); }
void TQBXDiskRecordManager::UnpackRecord(std::int32_t, std::uint8_t*) { NotYet(); }
void TQBXDiskRecordManager::DeleteDataItem(std::int32_t, const TQBXFieldDef&) { NotYet(); }

}  // namespace qbx
