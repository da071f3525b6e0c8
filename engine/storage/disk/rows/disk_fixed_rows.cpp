// Rows of the fixed-row layout: R slots per row page behind a slot bitmap
// (row_layout.h). The page maps keep each row page's row count.
#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/held_page.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/rows/row_errors.h"

namespace qbx {

void TQBXDiskRecordManager::InsertFixedRow(std::int32_t session, TQBXRecordID& id) {
  const std::int32_t per_page = layout_.RecordsPerPage;
  std::uint16_t value = kNoTablePageValue;
  TQBXPage* found = maps_.FindPageWithRoom(session, kTablePageRows, value, per_page);
  HeldPage page(pages_, found);
  const std::int32_t page_no = found->GetPageNo();
  const bool fresh = value == kNoTablePageValue;
  std::uint8_t* header = found->GetBuffer();
  // A page the maps call a row page with room must be one before a row goes in.
  if (!fresh && (!TQBXDiskPageHeader::HasSignature(header) ||
                 TQBXDiskPageHeader::GetPageType(header) != PageTypeIDTableRows ||
                 TQBXDiskPageHeader::GetOwner(header) != table_.GetTableID())) {
    RaisePageNotTable(10528, TQBXDiskPageHeader::GetPageType(header), table_.TableName(),
                      page_no);
  }
  if (!fresh && value >= per_page) RaiseRecordCount(10529, table_.TableName(), value, per_page);
  std::uint8_t* bitmap = found->GetData();
  std::int32_t slot = 0;
  if (!fresh) {
    while (slot < per_page && !IsSlotFree(bitmap, slot)) ++slot;
    if (slot == per_page) {
      throw EQBXException::CreateFmt(10527,
                                     "Error adding record to page. TableName = '%s', PageNo = %d",
                                     {table_.TableName(), page_no});
    }
  }
  found->SetDirty(true);
  if (fresh) std::memset(bitmap, 0xFF, static_cast<std::size_t>(layout_.BitmapSize()));
  TQBXDiskPageHeader::SetPageType(header, PageTypeIDTableRows);
  TQBXDiskPageHeader::SetOwner(header, table_.GetTableID());
  TQBXDiskPageHeader::SetNextPage(header, -1);
  const std::int64_t offset = layout_.SlotOffset(slot);
  if (offset + layout_.RowSize > layout_.DataSize) {
    RaiseRowOutsidePage(10528, table_.TableName(), offset, layout_.RowSize, page_no, -1);
  }
  MarkSlotUsed(bitmap, slot);
  std::memcpy(found->GetData() + offset, row_buffer_.get(),
              static_cast<std::size_t>(layout_.RowSize));
  maps_.SetPageValue(session, page_no, kTablePageRows,
                     static_cast<std::uint16_t>(fresh ? 1 : value + 1));
  page.Put();
  id = TQBXRecordID{page_no, static_cast<std::uint16_t>(slot)};
}

void TQBXDiskRecordManager::CheckSlotInPage(const TQBXRecordID& id, std::int32_t code) const {
  const std::int64_t offset = layout_.SlotOffset(id.PageItemNo);
  if (id.PageItemNo >= layout_.RecordsPerPage || offset + layout_.RowSize > layout_.DataSize) {
    RaiseRowOutsidePage(code, table_.TableName(), offset, layout_.RowSize, id.PageNo, -1);
  }
}

TQBXPage* TQBXDiskRecordManager::GetUsedSlotPage(std::int32_t session, const TQBXRecordID& id,
                                                 std::int32_t code) {
  CheckSlotInPage(id, code);
  TQBXPage* page = GetRowPage(session, id.PageNo, code);
  // A free slot holds no row: reading it would give a deleted row's bytes,
  // writing it a row the page's count does not know.
  if (IsSlotFree(page->GetData(), id.PageItemNo)) {
    HeldPage(pages_, page).Release();
    RaiseRecordDeleted(table_.TableName(), id.PageNo, id.PageItemNo);
  }
  return page;
}

void TQBXDiskRecordManager::WriteFixedRow(std::int32_t session, const TQBXRecordID& id) {
  HeldPage page(pages_, GetUsedSlotPage(session, id, 10547));
  page->SetDirty(true);
  std::memcpy(page->GetData() + layout_.SlotOffset(id.PageItemNo), row_buffer_.get(),
              static_cast<std::size_t>(layout_.RowSize));
  page.Put();
}

void TQBXDiskRecordManager::DeleteFixedRow(std::int32_t session, const TQBXRecordID& id) {
  const std::int32_t per_page = layout_.RecordsPerPage;
  if (id.PageNo < 0 || id.PageNo >= maps_.CoveredPageCount()) {
    RaiseRecordCount(10540, table_.TableName(), kNoTablePageValue, per_page);
  }
  const TQBXTablePageEntry entry = maps_.GetPageEntry(session, id.PageNo);
  if (entry.Value == 0) RaiseRecordCount(10539, table_.TableName(), entry.Value, per_page);
  if (entry.Value == kNoTablePageValue || entry.Kind != kTablePageRows || entry.Value > per_page) {
    RaiseRecordCount(10540, table_.TableName(), entry.Value, per_page);
  }
  HeldPage page(pages_, GetUsedSlotPage(session, id, 10540));
  // The slot is marked free even on a page about to be freed: a stale
  // record ID read later finds the row deleted, not its old bytes.
  page->SetDirty(true);
  MarkSlotFree(page->GetData(), id.PageItemNo);
  page.Put();
  if (entry.Value == 1) {
    maps_.ClearPageEntry(session, id.PageNo, kTablePageRows);
    pages_.FreeSessionPage(session, id.PageNo);
    return;
  }
  maps_.SetPageValue(session, id.PageNo, kTablePageRows,
                     static_cast<std::uint16_t>(entry.Value - 1));
}

void TQBXDiskRecordManager::ReadFixedRow(std::int32_t session, const TQBXRecordID& id,
                                         std::uint8_t* destination) {
  // Rows read one by one in storage order often share their page with the
  // row before: a page kept for the session answers without the cache.
  CheckSlotInPage(id, 10526);
  TQBXReadPage page(pages_, row_hold_, session, id.PageNo,
                    [&](TQBXPage* hand_back) {
                      return GetRowPage(session, id.PageNo, 10526, id.PageItemNo, hand_back,
                                        TQBXPageUse::kReadOnly);
                    });
  if (IsSlotFree(page->GetData(), id.PageItemNo)) {
    RaiseRecordDeleted(table_.TableName(), id.PageNo, id.PageItemNo);
  }
  std::memcpy(destination, page->GetData() + layout_.SlotOffset(id.PageItemNo),
              static_cast<std::size_t>(layout_.RowSize));
  page.Put();
}

bool TQBXDiskRecordManager::FixedRowExists(std::int32_t session, const TQBXRecordID& id) {
  if (id.PageNo < 0 || id.PageNo >= maps_.CoveredPageCount() ||
      id.PageItemNo >= layout_.RecordsPerPage) {
    return false;
  }
  const TQBXTablePageEntry entry = maps_.GetPageEntry(session, id.PageNo);
  if (entry.Kind != kTablePageRows || entry.Value == 0 || entry.Value == kNoTablePageValue) {
    return false;
  }
  HeldPage page(pages_, GetRowPage(session, id.PageNo, 10526));
  const bool used = !IsSlotFree(page->GetData(), id.PageItemNo);
  page.Put();
  return used;
}

}  // namespace qbx
