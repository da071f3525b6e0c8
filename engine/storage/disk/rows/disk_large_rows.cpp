// Rows of the large-row layout: each row a chain of row pages, the first
// counted as one row (kind 0, value 1), the others continuation pages (kind
// 1, value 0). Chains read from the file are followed only through this
// table's row pages and never past the row's S bytes. S is at most
// kMaxStoredRowSize (row_layout.h), so no walk here, and no insert, takes
// more than ChainLength pages, however the file was damaged.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "engine/core/base/exception.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/held_page.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/rows/row_errors.h"

namespace qbx {

void TQBXDiskRecordManager::InsertLargeRow(std::int32_t session, TQBXRecordID& id) {
  auto current = std::make_unique<HeldPage>(pages_, maps_.AllocateTablePage(session, kTablePageRows));
  id = TQBXRecordID{current->get()->GetPageNo(), 0};
  std::int64_t offset = 0;
  bool first = true;
  while (true) {
    TQBXPage* page = current->get();
    page->SetDirty(true);
    const std::int64_t piece = std::min<std::int64_t>(layout_.DataSize, layout_.RowSize - offset);
    std::memcpy(page->GetData(), row_buffer_.get() + offset, static_cast<std::size_t>(piece));
    offset += piece;
    maps_.SetPageValue(session, page->GetPageNo(),
                       first ? kTablePageRows : kTablePageRowContinuation, first ? 1 : 0);
    std::unique_ptr<HeldPage> next;
    if (offset < layout_.RowSize) {
      next = std::make_unique<HeldPage>(pages_,
                                        maps_.AllocateTablePage(session, kTablePageRowContinuation));
    }
    std::uint8_t* header = page->GetBuffer();
    TQBXDiskPageHeader::SetOwner(header, table_.GetTableID());
    TQBXDiskPageHeader::SetPageType(header, PageTypeIDTableRows);
    TQBXDiskPageHeader::SetNextPage(header, next ? next->get()->GetPageNo() : -1);
    current->Put();
    if (!next) return;
    current = std::move(next);
    first = false;
  }
}

void TQBXDiskRecordManager::WriteLargeRow(std::int32_t session, const TQBXRecordID& id) {
  std::int64_t offset = 0;
  std::int32_t page_no = id.PageNo;
  std::unordered_set<std::int32_t> met;
  while (offset < layout_.RowSize) {
    const std::int64_t piece = std::min<std::int64_t>(layout_.DataSize, layout_.RowSize - offset);
    // A chain that ends, loops or leaves the table before the row is written is damaged.
    if (page_no == -1 || !met.insert(page_no).second) {
      RaiseRowOutsidePage(10547, table_.TableName(), offset, piece, page_no, -1);
    }
    HeldPage page(pages_, GetRowPage(session, page_no, 10547));
    page->SetDirty(true);
    std::memcpy(page->GetData(), row_buffer_.get() + offset, static_cast<std::size_t>(piece));
    offset += piece;
    const std::int32_t next = TQBXDiskPageHeader::GetNextPage(page->GetBuffer());
    page.Put();
    page_no = next;
  }
}

void TQBXDiskRecordManager::DeleteLargeRow(std::int32_t session, const TQBXRecordID& id) {
  const std::string& table = table_.TableName();
  if (id.PageNo < 0 || id.PageNo >= maps_.CoveredPageCount()) {
    RaiseRecordCount(10541, table, kNoTablePageValue, layout_.RecordsPerPage);
  }
  const TQBXTablePageEntry first_entry = maps_.GetPageEntry(session, id.PageNo);
  if (first_entry.Value != 1 || first_entry.Kind != kTablePageRows) {
    RaiseRecordCount(10541, table, first_entry.Value, layout_.RecordsPerPage);
  }
  std::int32_t page_no = id.PageNo;
  std::int64_t passed = 0;
  bool first = true;
  while (page_no != -1) {
    if (passed >= layout_.RowSize) {
      throw EQBXException::CreateFmt(10542,
                                     "Error reading row data - invalid DataSize. DataSize = %d, "
                                     "CompressedSize = %d, TableName = '%s', PageNo = %d",
                                     {passed, layout_.RowSize, table, page_no});
    }
    // Only this row's continuation pages are given up: a damaged link must
    // not free another row's or another table's page. Freed pages are
    // cleared, so a loop stops here too.
    bool sound = page_no >= 0 && page_no < maps_.CoveredPageCount();
    if (sound && !first) {
      const TQBXTablePageEntry entry = maps_.GetPageEntry(session, page_no);
      sound = entry.Kind == kTablePageRowContinuation && entry.Value == 0;
    }
    TQBXPage* held = nullptr;
    if (sound) {
      try {
        held = GetRowPage(session, page_no, 10543);
      } catch (const EQBXException&) {
        sound = false;
      }
    }
    if (!sound) {
      throw EQBXException::CreateFmt(10543,
                                     "Error deleting record - cannot remove page. TableName = "
                                     "'%s', RecordID.PageNo = %d, PageNo = %d, DataSize = %d, "
                                     "DiskRecordBufferSize = %d",
                                     {table, id.PageNo, page_no, passed, layout_.RowSize});
    }
    HeldPage page(pages_, held);
    maps_.ClearPageEntry(session, page_no, first ? kTablePageRows : kTablePageRowContinuation);
    const std::int32_t next = TQBXDiskPageHeader::GetNextPage(page->GetBuffer());
    page.Put();
    pages_.FreeSessionPage(session, page_no);
    passed += layout_.DataSize;
    page_no = next;
    first = false;
  }
}

void TQBXDiskRecordManager::ReadLargeRow(std::int32_t session, const TQBXRecordID& id,
                                         std::uint8_t* destination) {
  // A freed chain keeps its bytes: only the page maps know the row is gone.
  if (!LargeRowExists(session, id)) RaiseRecordDeleted(table_.TableName(), id.PageNo, id.PageItemNo);
  std::int64_t offset = 0;
  std::int32_t page_no = id.PageNo;
  std::unordered_set<std::int32_t> met;
  while (true) {
    if (!met.insert(page_no).second) {
      RaiseRowOutsidePage(10524, table_.TableName(), offset, 0, page_no, page_no);
    }
    HeldPage page(pages_, GetRowPage(session, page_no, 10524));
    const std::int32_t next = TQBXDiskPageHeader::GetNextPage(page->GetBuffer());
    const std::int64_t piece = next == -1 ? layout_.RowSize - offset : layout_.DataSize;
    // The last piece must fit its page, and no piece may pass the row's end.
    if (offset + piece > layout_.RowSize || piece > layout_.DataSize) {
      RaiseRowOutsidePage(10524, table_.TableName(), offset, piece, page_no, next);
    }
    std::memcpy(destination + offset, page->GetData(), static_cast<std::size_t>(piece));
    offset += piece;
    page.Put();
    if (next == -1) return;
    page_no = next;
  }
}

bool TQBXDiskRecordManager::LargeRowExists(std::int32_t session, const TQBXRecordID& id) {
  if (id.PageNo < 0 || id.PageNo >= maps_.CoveredPageCount() || id.PageItemNo != 0) return false;
  const TQBXTablePageEntry entry = maps_.GetPageEntry(session, id.PageNo);
  return entry.Kind == kTablePageRows && entry.Value == 1;
}

}  // namespace qbx
