// The disk record manager's construction and its record operations.
#include "engine/storage/disk/rows/disk_record_manager.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/held_page.h"
#include "engine/storage/disk/rows/row_errors.h"

namespace qbx {

// Carries out the changes to a table's rows, picking the large-row or fixed-row routines by
// layout_.LargeRows. Record data passes through the shared row_buffer_: packing fills it and the
// row routine writes it out, while updates and deletes of tables with string or BLOB fields first
// read the old row into it to find its items. Packing overwrites that old row, so its item
// references must be used or copied before then. The operations that change rows first call
// StopKeepingScanPages, and GetRowPage checks a page's header before handing the page out.
TQBXDiskRecordManager::TQBXDiskRecordManager(std::int32_t map_file_first_page,
                                             TQBXTableData& table, TQBXPageManager& pages,
                                             std::int32_t stored_row_size,
                                             std::int32_t record_buffer_size,
                                             std::int32_t random_search_retry_count)
    : table_(table),
      pages_(pages),
      reread_check_([&table](std::int32_t counter) { return table.NeedsPageReread(counter); }),
      maps_(table, pages, &reread_check_, random_search_retry_count),
      items_(table, pages, maps_, &reread_check_),
      layout_(DecideRowLayout(stored_row_size, pages.GetPageDataSize())),
      record_buffer_size_(record_buffer_size),
      row_buffer_(MakeQBXMem(static_cast<std::size_t>(stored_row_size), true)),
      row_hold_(pages) {
  // The list is read afresh whenever the table reloads it: other processes change it.
  maps_.OpenMapFile(map_file_first_page, false);
}

TQBXDiskRecordManager::~TQBXDiskRecordManager() = default;

// The caller receives a held page and must let it go, usually by wrapping it in a HeldPage. When a
// check made here fails, the page in hand is released before the raise, so the caller has nothing
// to give back.
TQBXPage* TQBXDiskRecordManager::GetRowPage(std::int32_t session, std::int32_t page_no,
                                            std::int32_t code, std::int32_t slot,
                                            TQBXPage* hand_back, TQBXPageUse use) {
  // A negative number, such as the -1 that ends a chain, is refused before the cache is asked. The
  // cache call below would have taken hand_back, so this early exit must release it itself.
  if (page_no < 0) {
    HeldPage(pages_, hand_back).Release();
    RaisePageNotTable(code, PageTypeIDUnknown, table_.TableName(), page_no);
  }
  // A scan that keeps its pages changes nothing until it stops keeping.
  if (row_hold_.Keeps(session)) use = TQBXPageUse::kReadOnly;
  TQBXPage* page = pages_.GetStoredPageInPlaceOf(hand_back, session, page_no, &reread_check_, use);
  if (page == nullptr) RaisePageNotTable(code, PageTypeIDUnknown, table_.TableName(), page_no);
  // The row read next starts coming in while the header is checked.
  if (slot >= 0 && slot < layout_.RecordsPerPage &&
      layout_.SlotOffset(slot) + layout_.RowSize <= layout_.DataSize) {
    const std::uint8_t* row = page->GetData() + layout_.SlotOffset(slot);
    __builtin_prefetch(row);
    // The last byte is asked for too because a row can cross cache lines: a 100-byte row never
    // fits in one 64-byte line. The bounds test above keeps both addresses inside the page,
    // whatever slot was passed.
    __builtin_prefetch(row + layout_.RowSize - 1);
  }
  const std::uint8_t* header = page->GetBuffer();
  // Copied out of the header because the failure path releases the page before it reports the
  // type.
  const std::uint16_t type = TQBXDiskPageHeader::GetPageType(header);
  // The owner is compared as well as the type, since a damaged link can lead to a genuine row page
  // of another table.
  if (!TQBXDiskPageHeader::HasSignature(header) || type != PageTypeIDTableRows ||
      TQBXDiskPageHeader::GetOwner(header) != table_.GetTableID()) {
    HeldPage(pages_, page).Release();
    RaisePageNotTable(code, type, table_.TableName(), page_no);
  }
  return page;
}

std::int64_t TQBXDiskRecordManager::GetRecordCount() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return maps_.GetRecordCount();
}

void TQBXDiskRecordManager::EmptyRecords(std::int32_t session) {
  StopKeepingScanPages();
  maps_.FreeAllPages(session);
}

bool TQBXDiskRecordManager::InsertRecord(std::int32_t session, const std::uint8_t* record,
                                         TQBXRecordID& id) {
  StopKeepingScanPages();
  // Packing stores a BLOB copy the record owns and leaves its reference there.
  PackRecord(session, const_cast<std::uint8_t*>(record));
  if (layout_.LargeRows) {
    InsertLargeRow(session, id);
  } else {
    InsertFixedRow(session, id);
  }
  // Failures leave as exceptions, so a return means the row was stored.
  return true;
}

bool TQBXDiskRecordManager::UpdateRecord(std::int32_t session, const TQBXRecordID& id,
                                         const std::uint8_t* record) {
  StopKeepingScanPages();
  const TQBXFieldDefs& fields = table_.FieldDefs();
  std::vector<KeptItem>& kept = kept_;
  // The list is a member reused between updates, so it must be emptied even when the table has no
  // item fields; otherwise the previous row's references would reach PackRecord.
  kept.clear();
  if (fields.HasBlobOrVarStringFields) {
    ReadRow(session, id, row_buffer_.get());
    const std::uint8_t* row = row_buffer_.get();
    // Only fields stored as items have an item to keep or let go.
    for (const FieldPlace& place : FieldPlan(fields).items) {
      const std::int32_t n = place.field_no;
      const TQBXFieldDef& field = *place.field;
      // A field that was NULL has no item, and its reference bytes mean nothing.
      if (IsNullBit(n, row)) continue;
      // A string the update leaves as it was keeps its item: rewriting it
      // would change two more pages for nothing.
      if (IsVarStringBaseType(field.BaseType) && !IsNullBit(n, record) &&
          StoredStringUnchanged(session, field, record)) {
        // The reference is copied now because PackRecord is about to reuse the row buffer it
        // stands in.
        kept.push_back({n, LoadRecordID(row + field.RecordOffset)});
        continue;
      }
      // A BLOB item goes when the new record replaces the value or sets it
      // NULL; a reference the record still holds keeps it.
      const bool replaced =
          IsVarStringBaseType(field.BaseType) ||
          (IsBlobBaseType(field.BaseType) &&
           (IsNullBit(n, record) || TQBXTableData::HasBLOBCopy(record, field)));
      // A string that gets this far was changed or set NULL, so its item is always deleted. A
      // non-NULL BLOB without a copy in the new record gives false and keeps its item.
      if (replaced) DeleteDataItem(session, field);
    }
  }
  PackRecord(session, const_cast<std::uint8_t*>(record), kept);
  if (layout_.LargeRows) {
    WriteLargeRow(session, id);
  } else {
    WriteFixedRow(session, id);
  }
  return true;
}

void TQBXDiskRecordManager::PatchFixedFields(std::int32_t session, const TQBXRecordID& id,
                                             const std::uint8_t* record,
                                             const std::vector<std::uint8_t>& fields) {
  StopKeepingScanPages();
  const TQBXFieldDefs& definitions = table_.FieldDefs();
  // Marks are indexed by field number. With 3 marks for 5 fields only fields 0 to 2 can be
  // patched; marks beyond the last definition are ignored.
  const auto count = std::min<std::size_t>(fields.size(), definitions.GetCount());
  // Every marked field is checked before a byte moves: no page is left half patched.
  for (std::size_t n = 0; n < count; ++n) {
    if (fields[n] == 0) continue;
    const TQBXFieldDef& field = definitions.GetFieldDef(static_cast<std::int32_t>(n));
    // Raises when the field does not fit the row or the record buffer, which keeps the copies in
    // patch within both.
    CheckFieldPlace(field, 10517);
    if (IsBlobBaseType(field.BaseType) || IsVarStringBaseType(field.BaseType)) {
      throw EQBXException::CreateFmt(
          10517, "Error - field %s of table '%s' is stored as an item and cannot be patched",
          {field.Name, table_.TableName()});
    }
  }
  const auto patch = [&](std::uint8_t* row) {
    for (std::size_t n = 0; n < count; ++n) {
      if (fields[n] == 0) continue;
      const TQBXFieldDef& field = definitions.GetFieldDef(static_cast<std::int32_t>(n));
      const bool null = IsNullBit(static_cast<std::int64_t>(n), record);
      SetNullBit(null, static_cast<std::int64_t>(n), row);
      // A NULL field leaves zeroes, as a packed row does.
      if (null) {
        std::memset(row + field.RecordOffset, 0, static_cast<std::size_t>(field.DataSize));
      } else {
        // The two sides use different offsets: RecordOffset is the place in the stored row,
        // DataOffset the place in the record buffer.
        std::memcpy(row + field.RecordOffset, record + field.DataOffset,
                    static_cast<std::size_t>(field.DataSize));
      }
    }
  };
  if (layout_.LargeRows) {
    // A field may straddle two pages of the chain, so the whole row is gathered in the row buffer,
    // patched there and written back over the same pages.
    ReadLargeRow(session, id, row_buffer_.get());
    patch(row_buffer_.get());
    WriteLargeRow(session, id);
    return;
  }
  // The row is patched where it lies: one hold of its page.
  HeldPage page(pages_, GetUsedSlotPage(session, id, 10547));
  page->SetDirty(true);
  patch(page->GetData() + layout_.SlotOffset(id.PageItemNo));
  page.Put();
}

bool TQBXDiskRecordManager::DeleteRecord(std::int32_t session, const TQBXRecordID& id) {
  StopKeepingScanPages();
  const TQBXFieldDefs& fields = table_.FieldDefs();
  if (fields.HasBlobOrVarStringFields) {
    // The items can be found only through the references in the row, so it is read and its items
    // are freed before the row itself goes.
    ReadRow(session, id, row_buffer_.get());
    for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
      const TQBXFieldDef& field = fields.GetFieldDef(n);
      if (IsNullBit(n, row_buffer_.get())) continue;
      if (IsBlobBaseType(field.BaseType) || IsVarStringBaseType(field.BaseType)) {
        DeleteDataItem(session, field);
      }
    }
  }
  if (layout_.LargeRows) {
    DeleteLargeRow(session, id);
  } else {
    DeleteFixedRow(session, id);
  }
  return true;
}

// Call this only for a field that is not NULL in the row buffer, and before anything else is
// packed or read into that buffer.
void TQBXDiskRecordManager::DeleteDataItem(std::int32_t session, const TQBXFieldDef& field) {
  CheckFieldPlace(field, 10546);
  const TQBXRecordID reference = LoadRecordID(row_buffer_.get() + field.RecordOffset);
  // Strings and BLOBs lie on pages of different kinds, so the kind passed has to follow the
  // field's type.
  const TQBXTablePageKind kind =
      IsVarStringBaseType(field.BaseType) ? kTablePageStringItems : kTablePageBlobItems;
  items_.DeleteDataItem(session, reference, kind, field.Name);
}

bool TQBXDiskRecordManager::RecordExists(std::int32_t session, const TQBXRecordID& id) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // With no rows in the table the answer is known without looking up the page.
  if (maps_.GetRecordCount() == 0) return false;
  return layout_.LargeRows ? LargeRowExists(session, id) : FixedRowExists(session, id);
}

void TQBXDiskRecordManager::ReadRow(std::int32_t session, const TQBXRecordID& id,
                                    std::uint8_t* destination) {
  if (layout_.LargeRows) {
    ReadLargeRow(session, id, destination);
  } else {
    ReadFixedRow(session, id, destination);
  }
}

std::int64_t TQBXDiskRecordManager::GetRecNoByPosition(const TQBXRecordID& id) {
  const std::int64_t before = maps_.GetRowsBeforePage(table_.CurrentSessionID, id);
  // With 12 rows on earlier pages the result is 13, whichever slot the record has on its page; a
  // negative count becomes 0.
  return before < 0 ? 0 : before + 1;
}

}  // namespace qbx
