// Data items: small items packed on shared pages, large ones in page chains.
#include "engine/storage/disk/rows/data_items.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "engine/core/base/exception.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/held_page.h"

namespace qbx {

namespace {

// Room a new item needs on a small-item page besides its bytes: its map entry.
constexpr std::int32_t kEntryRoom = TQBXDataItemsMap::kEntrySize;
// A small item leaves room for the map's count word and its own entry.
constexpr std::int32_t kSmallItemOverhead = TQBXDataItemsMap::kCountSize + kEntryRoom;

// The code names the operation that met the page: 10535 while writing, 10536 while reading, 10544
// while deleting. It never returns, so callers use it as a guard with no return after it.
[[noreturn]] void RaisePageType(std::int32_t code, std::uint16_t type, const std::string& table,
                                std::int32_t page_no) {
  throw EQBXException::CreateFmt(code,
                                 "Error - invalid page type = %d, table name = '%s', pageNo = %d",
                                 {type, table, page_no});
}

// size is what was found or read and stored is what was expected, except that ReadDataItemInto
// passes its buffer's capacity second. A page number of -1 means no page had been chosen yet.
[[noreturn]] void RaiseDataSize(std::int32_t code, std::int64_t size, std::int64_t stored,
                                const std::string& table, std::int32_t page_no) {
  throw EQBXException::CreateFmt(code,
                                 "Error reading row data - invalid DataSize. DataSize = %d, "
                                 "CompressedSize = %d, TableName = '%s', PageNo = %d",
                                 {size, stored, table, page_no});
}

[[noreturn]] void RaisePageNo(std::int32_t code, std::int32_t page_no) {
  throw EQBXException::CreateFmt(code, "Invalid PageNo = %d", {page_no});
}

std::uint16_t PageTypeOf(const TQBXPage& page) {
  return TQBXDiskPageHeader::GetPageType(page.GetBuffer());
}

}  // namespace

// data_size_ is read from the page manager once, here, and every later bound and offset in the
// class rests on it.
TQBXDataItems::TQBXDataItems(TQBXTableData& table, TQBXPageManager& pages,
                             TQBXTablePageMapsManager& maps,
                             const TQBXPageRereadCheck* reread_check)
    : table_(table),
      pages_(pages),
      maps_(maps),
      reread_check_(reread_check),
      data_size_(pages.GetPageDataSize()),
      hold_(pages) {}

// The limit is strict: if data_size_ were 1000 and the overhead 10, an item of 989 bytes would be
// small and one of 990 would get a chain. ReadLargeItem applies the same test to what it finds, so
// raising the limit would make it refuse chains already stored under the old one.
bool TQBXDataItems::IsSmallItem(std::int64_t item_size) const {
  return item_size < data_size_ - kSmallItemOverhead;
}

// The signature is tested first, so type and owner are compared only on a page that carries a page
// header at all.
bool TQBXDataItems::IsTablePage(const TQBXPage& page, std::uint16_t type) const {
  const std::uint8_t* header = page.GetBuffer();
  return TQBXDiskPageHeader::HasSignature(header) && PageTypeOf(page) == type &&
         TQBXDiskPageHeader::GetOwner(header) == table_.GetTableID();
}

// --- writing -------------------------------------------------------------------

TQBXRecordID TQBXDataItems::WriteDataItem(std::int32_t session, const TQBXDataItemHeader& header,
                                          TQBXTablePageKind kind, const std::uint8_t* stored) {
  // The page chosen below may be the very one a scan keeps, so the kept page and its checked mark
  // are dropped before anything changes.
  StopKeepingPages();
  // Tested before a page is looked for, so a bad size leaves the page maps and pages as they were.
  if (header.StoredSize < 0) {
    RaiseDataSize(10538, header.StoredSize, header.StoredSize, table_.TableName(), -1);
  }
  const std::int64_t size = TQBXDataItemHeader::kSize + header.StoredSize;
  // Still kNoTablePageValue after the search, this tells WriteSmallItem that the page is a fresh
  // one without an item map to read.
  std::uint16_t free = kNoTablePageValue;
  // The room asked for covers the item and its map entry but not the count word, which a page
  // already in use has. For a fresh page IsSmallItem has allowed for both.
  TQBXPage* page = IsSmallItem(size)
                       ? maps_.FindPageWithRoom(session, kind, free,
                                                static_cast<std::int32_t>(size) + kEntryRoom)
                       : maps_.AllocateTablePage(session, kind);
  // Item number 0 stands for a chain and for the first item of a fresh page; WriteSmallItem
  // replaces it when the page already holds items. The page number is taken now because both
  // writers give the page back.
  TQBXRecordID reference{page->GetPageNo(), 0};
  if (IsSmallItem(size)) {
    WriteSmallItem(session, page, free, header, kind, stored, reference);
  } else {
    WriteLargeItem(session, page, header, kind, stored);
  }
  return reference;
}

void TQBXDataItems::WriteSmallItem(std::int32_t session, TQBXPage* page, std::uint16_t free,
                                   const TQBXDataItemHeader& header, TQBXTablePageKind kind,
                                   const std::uint8_t* stored, TQBXRecordID& reference) {
  HeldPage held(pages_, page);
  // WriteDataItem must have found the item small: that keeps the narrowed size below data_size_.
  const auto size = static_cast<std::uint16_t>(TQBXDataItemHeader::kSize + header.StoredSize);
  std::uint8_t* data = page->GetData();
  TQBXDataItemsMap map;
  std::int32_t offset = 0;
  // A fresh page gets its whole header here, and its map starts with one entry, number 0 at offset
  // 0. Nothing already on the page is read.
  if (free == kNoTablePageValue) {
    std::uint8_t* page_header = page->GetBuffer();
    TQBXDiskPageHeader::SetNextPage(page_header, -1);
    TQBXDiskPageHeader::SetPageType(page_header, PageTypeIDTableDataSmall);
    TQBXDiskPageHeader::SetOwner(page_header, table_.GetTableID());
    map.Entries.push_back({0, size});
  } else {
    // The page maps chose this page: its bytes must agree before they are changed.
    if (!IsTablePage(*page, PageTypeIDTableDataSmall)) {
      RaisePageType(10535, PageTypeOf(*page), table_.TableName(), page->GetPageNo());
    }
    map = ReadItemMap(data, data_size_, 10535);
    // The page's own map decides whether the item fits, not the figure from the page maps: if the
    // two disagree, writing on would run the item into the map.
    if (map.FreeBytes(data_size_) < size + kEntryRoom) {
      throw EQBXException::CreateFmt(10535, "Invalid item count - ItemCount = %d",
                                     {map.Entries.size()});
    }
    // Items lie packed from the start of the data, so their total size is where the next one goes:
    // with items of 40 and 60 bytes the new one starts at 100. Offset and number must be taken
    // before the entry is added, or the new item would be counted in its own offset.
    offset = map.ItemBytes();
    reference.PageItemNo = map.FreeItemID();
    map.Entries.push_back({reference.PageItemNo, size});
  }
  // On a page already in use all checks are behind us here, so a raise above leaves its bytes
  // unchanged.
  page->SetDirty(true);
  header.Store(data + offset);
  // stored is not touched for an empty item, which is kept as a header alone.
  if (header.StoredSize > 0) {
    std::memcpy(data + offset + TQBXDataItemHeader::kSize, stored,
                static_cast<std::size_t>(header.StoredSize));
  }
  WriteItemMap(data, data_size_, map);
  // The free bytes are counted after the new entry is in the map, so the next search for room sees
  // what is really left.
  maps_.SetPageValue(session, page->GetPageNo(), kind,
                     static_cast<std::uint16_t>(map.FreeBytes(data_size_)));
  held.Put();
}

void TQBXDataItems::WriteLargeItem(std::int32_t session, TQBXPage* first,
                                   const TQBXDataItemHeader& header, TQBXTablePageKind kind,
                                   const std::uint8_t* stored) {
  // Held through a pointer so that the next page can be taken while this one is still held, and
  // then take its place.
  auto current = std::make_unique<HeldPage>(pages_, first);
  std::int64_t remaining = header.StoredSize;
  std::int32_t offset = TQBXDataItemHeader::kSize;  // the header goes on the first page only
  while (true) {
    TQBXPage* page = current->get();
    page->SetDirty(true);
    std::uint8_t* page_header = page->GetBuffer();
    TQBXDiskPageHeader::SetOwner(page_header, table_.GetTableID());
    TQBXDiskPageHeader::SetPageType(page_header, PageTypeIDTableDataLarge);
    // offset is above zero in the first round only, so this is where the first page is told from
    // the rest.
    if (offset > 0) header.Store(page->GetData());
    // The first page gives up room to the header and later ones do not. If data_size_ were 1000
    // and the header 20, an item of 2500 bytes would go out in pieces of 980, 1000 and 520.
    const std::int64_t piece = std::min<std::int64_t>(data_size_ - offset, remaining);
    if (piece > 0) {
      std::memcpy(page->GetData() + offset, stored, static_cast<std::size_t>(piece));
      stored += piece;
    }
    remaining -= piece;
    offset = 0;
    // A value of 0 marks a page with no room to share. DeleteDataItem and DeleteLargeItem insist
    // on it, so another value here would make the chain impossible to delete.
    maps_.SetPageValue(session, page->GetPageNo(), kind, 0);
    std::unique_ptr<HeldPage> next;
    // The next page is allocated before this one is put back, because its number has to go into
    // this page's header. It is allocated only while bytes remain, so a chain never ends in an
    // empty page.
    if (remaining > 0) {
      next = std::make_unique<HeldPage>(pages_, maps_.AllocateTablePage(session, kind));
    }
    // -1 ends the chain; the reading and deleting loops both stop on it.
    TQBXDiskPageHeader::SetNextPage(page_header, next ? next->get()->GetPageNo() : -1);
    current->Put();
    if (!next) return;
    current = std::move(next);
  }
}

// --- reading -------------------------------------------------------------------

template <typename Into>
std::int64_t TQBXDataItems::ReadItem(std::int32_t session, const TQBXRecordID& reference,
                                     TQBXDataItemHeader& header, Into& destination) {
  // With a checked kept page the optional below stays empty and no page is taken. Only the page is
  // known to be good then: the item number is still looked up in SmallItemBytes.
  const TQBXPage* checked = CheckedKeptSmallPage(session, reference.PageNo);
  std::optional<TQBXReadPage> page;
  if (checked == nullptr) {
    if (TakeItemPage(session, reference, page) == PageTypeIDTableDataLarge) {
      const std::int64_t read = ReadLargeItem(session, *page->get(), header, destination);
      page->Put();
      return read;
    }
    checked = page->get();
  }
  std::int64_t stored = 0;
  // Map and header are found to agree before the destination is asked for room, so a damaged size
  // never reaches the allocation or the capacity test.
  const std::uint8_t* bytes = SmallItemBytes(session, reference, *checked, header, stored);
  std::uint8_t* into = destination(stored);
  if (stored > 0) std::memcpy(into, bytes, static_cast<std::size_t>(stored));
  // Only a page taken by this call is put back; one that was already kept stays with the hold.
  if (page) page->Put();
  return stored;
}

QBXMemPtr TQBXDataItems::ReadDataItem(std::int32_t session, const TQBXRecordID& reference,
                                      std::int64_t& size, TQBXDataItemHeader& header) {
  QBXMemPtr buffer;
  auto into_new_buffer = [&buffer](std::int64_t stored) {
    // An empty item still asks for one byte, while the size reported to the caller stays 0.
    buffer = MakeQBXMem(static_cast<std::size_t>(std::max<std::int64_t>(stored, 1)));
    return buffer.get();
  };
  size = ReadItem(session, reference, header, into_new_buffer);
  return buffer;
}

// The capacity is tested once the stored size is known and before the first byte is copied, so an
// item too long leaves the buffer untouched. A chain that turns out short raises later, when part
// of the buffer is already filled.
std::int64_t TQBXDataItems::ReadDataItemInto(std::int32_t session, const TQBXRecordID& reference,
                                             TQBXDataItemHeader& header, std::uint8_t* buffer,
                                             std::int64_t capacity) {
  auto into_buffer = [&](std::int64_t stored) {
    // A value longer than the place it is read into is a damaged item.
    if (stored > capacity) {
      RaiseDataSize(10538, stored, capacity, table_.TableName(), reference.PageNo);
    }
    return buffer;
  };
  return ReadItem(session, reference, header, into_buffer);
}

const TQBXPage* TQBXDataItems::CheckedKeptSmallPage(std::int32_t session,
                                                    std::int32_t page_no) const {
  // A kept page whose header was checked since it was taken holds the same
  // bytes still: it is read as it stands, not taken or checked again. A
  // scan finds most strings of a row page on one item page.
  if (!hold_.Keeps(session)) return nullptr;
  // The hold may also keep a chain's page or one that failed its checks. Comparing with
  // checked_small_page_ sorts those out, since TakeItemPage sets it only after a small-item page
  // has passed.
  const TQBXPage* page = hold_.KeptPage(page_no);
  return page != nullptr && page == checked_small_page_ ? page : nullptr;
}

std::uint16_t TQBXDataItems::TakeItemPage(std::int32_t session, const TQBXRecordID& reference,
                                          std::optional<TQBXReadPage>& page) {
  // Cleared before the page is taken, so that a raise on the way cannot leave the mark on a page
  // the hold has given up.
  checked_small_page_ = nullptr;
  // A copy: emplace takes its arguments by reference, and the id's fields are packed.
  const std::int32_t page_no = reference.PageNo;
  const std::uint16_t item_id = reference.PageItemNo;
  places_.PrefetchPlace(page_no, item_id);
  page.emplace(pages_, hold_, session, page_no, [&](TQBXPage* hand_back) {
    // hand_back has been passed in for reuse, so it must be released here before the raise; on the
    // normal path it goes to the page manager with the request.
    if (page_no < 0) {
      HeldPage(pages_, hand_back).Release();
      RaisePageNo(10248, page_no);
    }
    // Taken to read an item: a change of the page takes it again, and its
    // old image is kept then.
    TQBXPage* found = pages_.GetStoredPageInPlaceOf(hand_back, session, page_no, reread_check_,
                                                    TQBXPageUse::kReadOnly);
    if (found == nullptr) RaisePageNo(10248, page_no);
    // The item's bytes are asked for early, while the header checks below still run.
    places_.PrefetchItem(page_no, item_id, found->GetData());
    return found;
  });
  const TQBXPage& taken = *page->get();
  const std::uint8_t* header = taken.GetBuffer();
  const std::uint16_t type = TQBXDiskPageHeader::GetPageType(header);
  // The same three tests as IsTablePage, written out because either item type is accepted here.
  if ((type != PageTypeIDTableDataSmall && type != PageTypeIDTableDataLarge) ||
      !TQBXDiskPageHeader::HasSignature(header) ||
      TQBXDiskPageHeader::GetOwner(header) != table_.GetTableID()) {
    RaisePageType(10536, type, table_.TableName(), reference.PageNo);
  }
  // The mark is set only when the hold keeps the page: without that the page goes back after this
  // read and the pointer would outlive it.
  checked_small_page_ = hold_.Keeps(session) && type == PageTypeIDTableDataSmall ? &taken : nullptr;
  // A chain holds a single item, numbered 0, so any other number is a reference that WriteDataItem
  // never gave out.
  if (type == PageTypeIDTableDataLarge && reference.PageItemNo != 0) {
    throw EQBXException::CreateFmt(
        10549, "Error loading record. TableName = %s, SessionID = %d, PageNo = %d, ItemNo = %d",
        {table_.TableName(), session, reference.PageNo, reference.PageItemNo});
  }
  return type;
}

const std::uint8_t* TQBXDataItems::SmallItemBytes(std::int32_t session,
                                                  const TQBXRecordID& reference,
                                                  const TQBXPage& page, TQBXDataItemHeader& header,
                                                  std::int64_t& stored) {
  const std::uint8_t* data = page.GetData();
  const TQBXDataItemPlace place =
      places_.Find(reference.PageNo, page.TrustedContentStamp(), data, data_size_,
                   reference.PageItemNo, 10537);
  // A negative offset means the map is sound but has no such number, as after the item was
  // deleted.
  if (place.Offset < 0) {
    throw EQBXException::CreateFmt(
        10549, "Error loading record. TableName = %s, SessionID = %d, PageNo = %d, ItemNo = %d",
        {table_.TableName(), session, reference.PageNo, reference.PageItemNo});
  }
  // The map counts the header in an item's size and StoredSize does not. With a header of 20
  // bytes, a map size of 120 must meet a StoredSize of 100.
  stored = place.Size - TQBXDataItemHeader::kSize;
  header = TQBXDataItemHeader::Load(data + place.Offset);
  if (header.StoredSize != stored) {
    RaiseDataSize(10538, stored, header.StoredSize, table_.TableName(), reference.PageNo);
  }
  // This points into the page itself, so it holds only as long as the page does.
  return data + place.Offset + TQBXDataItemHeader::kSize;
}

bool TQBXDataItems::ViewKeptSmallItem(std::int32_t session, const TQBXRecordID& reference,
                                      TQBXDataItemHeader& header, const std::uint8_t*& bytes,
                                      std::int64_t& stored) {
  // Only a kept page outlives the read: one taken for the read goes back.
  if (!hold_.Keeps(session)) return false;
  // Page and item are found as in ReadItem, but the caller gets a pointer and no bytes are copied.
  const TQBXPage* page = CheckedKeptSmallPage(session, reference.PageNo);
  std::optional<TQBXReadPage> taken;
  if (page == nullptr) {
    // The outputs are not set for a chain: its bytes lie on several pages and cannot be shown as
    // one run, so the caller has to read it into a buffer.
    if (TakeItemPage(session, reference, taken) == PageTypeIDTableDataLarge) return false;
    page = taken->get();
  }
  // taken ends with this method, but the hold goes on keeping the page, which is what keeps bytes
  // valid.
  bytes = SmallItemBytes(session, reference, *page, header, stored);
  return true;
}

std::int64_t TQBXDataItems::ReadLargeItem(std::int32_t session, TQBXPage& first,
                                          TQBXDataItemHeader& header,
                                          const Destination& destination) {
  // Read once and used for two bounds: the largest size believed and the highest page number a
  // link may name.
  const std::int32_t page_count = pages_.GetPageCount();
  header = TQBXDataItemHeader::Load(first.GetData());
  const std::int64_t stored = header.StoredSize;
  // The stored size sizes the buffer: it must be a large item the file can
  // hold (tested first, so the header's size is added to a bounded figure).
  if (stored < 0 || stored > static_cast<std::int64_t>(page_count) * data_size_ ||
      IsSmallItem(TQBXDataItemHeader::kSize + stored)) {
    // The 0 says that nothing has been read yet. No buffer has been asked for at this point.
    RaiseDataSize(10538, 0, stored, table_.TableName(), first.GetPageNo());
  }
  std::uint8_t* into = destination(stored);
  // An item just over the small limit can fit on its first page. With 1000 data bytes, a header of
  // 20 and an overhead of 10, 975 stored bytes make 995, too many for a shared page but within the
  // 980 left here.
  std::int64_t read = std::min<std::int64_t>(stored, data_size_ - TQBXDataItemHeader::kSize);
  std::memcpy(into, first.GetData() + TQBXDataItemHeader::kSize, static_cast<std::size_t>(read));
  std::int32_t next = TQBXDiskPageHeader::GetNextPage(first.GetBuffer());
  // The first page is entered at once, so a link back to the start is caught as well.
  std::unordered_set<std::int32_t> met{first.GetPageNo()};
  // The loop ends when the bytes are complete, even if the last page still names a next one.
  while (read < stored && next != -1) {
    // A number outside the file raises 10247 at once; a cycle or a foreign page only leaves the
    // loop and is reported below as a short item.
    if (next < 0 || next >= page_count) RaisePageNo(10247, next);
    if (!met.insert(next).second) break;  // a cycle: the chain ends short
    HeldPage page(pages_, pages_.GetPage(session, next, reread_check_));
    if (!IsTablePage(*page.get(), PageTypeIDTableDataLarge)) break;
    // Later pages carry no item header, so their bytes count from the start of the data. 2500
    // bytes are read as 980, 1000 and 520, just as WriteLargeItem split them.
    const std::int64_t piece = std::min<std::int64_t>(data_size_, stored - read);
    std::memcpy(into + read, page->GetData(), static_cast<std::size_t>(piece));
    read += piece;
    next = TQBXDiskPageHeader::GetNextPage(page->GetBuffer());
    page.Put();
  }
  // Every early end of the chain meets here, so a partly filled buffer is never answered as a
  // whole item.
  if (read < stored) RaiseDataSize(10538, read, stored, table_.TableName(), first.GetPageNo());
  return read;
}

// --- deleting ------------------------------------------------------------------

void TQBXDataItems::DeleteDataItem(std::int32_t session, const TQBXRecordID& reference,
                                   TQBXTablePageKind kind, const std::string& field_name) {
  // The page may be changed or freed below, so a scan must not go on keeping it.
  StopKeepingPages();
  // A reference read from a row is checked before anything is freed: it must
  // name one of this table's item pages of the field's kind.
  if (reference.PageNo < 0 || reference.PageNo >= maps_.CoveredPageCount() ||
      reference.PageNo >= pages_.GetPageCount()) {
    // No page has been read yet, so the type is reported as unknown.
    RaisePageType(10544, PageTypeIDUnknown, table_.TableName(), reference.PageNo);
  }
  const TQBXTablePageEntry entry = maps_.GetPageEntry(session, reference.PageNo);
  TQBXPage* page = pages_.GetPage(session, reference.PageNo, reread_check_);
  const std::uint16_t type = PageTypeOf(*page);
  const bool small = type == PageTypeIDTableDataSmall;
  // The page's header and its page map entry must both agree with the request. The kind comes from
  // the entry alone, which stops a string reference from deleting a BLOB item; a chain's page must
  // also have the value 0.
  if ((!small && type != PageTypeIDTableDataLarge) || !IsTablePage(*page, type) ||
      entry.Kind != kind || entry.Value == kNoTablePageValue || (!small && entry.Value != 0)) {
    // No holder has the page yet at this point, so it is released by hand before the raise.
    HeldPage(pages_, page).Release();
    RaisePageType(10544, type, table_.TableName(), reference.PageNo);
  }
  if (small) {
    DeleteSmallItem(session, page, reference, kind, field_name);
  } else if (reference.PageItemNo != 0) {
    HeldPage(pages_, page).Release();
    throw EQBXException::CreateFmt(
        10546,
        "Error deleting record - cannot delete blob item. TableName = '%s', FieldName = '%s', "
        "PageNo = %d, PageItemNo = %d, ItemCount = %d",
        {table_.TableName(), field_name, reference.PageNo, reference.PageItemNo, 1});
  } else {
    DeleteLargeItem(session, page, kind);
  }
}

void TQBXDataItems::DeleteSmallItem(std::int32_t session, TQBXPage* page,
                                    const TQBXRecordID& reference, TQBXTablePageKind kind,
                                    const std::string& field_name) {
  HeldPage held(pages_, page);
  std::uint8_t* data = page->GetData();
  TQBXDataItemsMap map = ReadItemMap(data, data_size_, 10545);
  // The item number is looked up, not used as a position: entries shift when an earlier item goes,
  // and numbers do not.
  const std::int32_t index = map.IndexOf(reference.PageItemNo);
  if (index < 0) {
    throw EQBXException::CreateFmt(
        10546,
        "Error deleting record - cannot delete blob item. TableName = '%s', FieldName = '%s', "
        "PageNo = %d, PageItemNo = %d, ItemCount = %d",
        {table_.TableName(), field_name, reference.PageNo, reference.PageItemNo,
         map.Entries.size()});
  }
  // The last item takes its page with it, so neither bytes nor map are edited. The entry is
  // cleared and the page put back before it is freed.
  if (map.Entries.size() == 1) {
    maps_.ClearPageEntry(session, reference.PageNo, kind);
    held.Put();
    pages_.FreeSessionPage(session, reference.PageNo);
    return;
  }
  // Later items move down so that the free bytes stay one run.
  const std::int32_t offset = map.OffsetOf(index);
  const std::int32_t size = map.Entries[static_cast<std::size_t>(index)].ItemSize;
  const std::int32_t end = map.ItemBytes();
  page->SetDirty(true);
  // With items of 40, 60 and 30 bytes, deleting the second moves 30 bytes from offset 100 to 40.
  // The ranges can overlap, hence memmove; for the last item the length is 0.
  std::memmove(data + offset, data + offset + size, static_cast<std::size_t>(end - offset - size));
  // Erased only after offset, size and end were worked out from the full map. The other entries
  // keep their numbers, so references to them in rows stay good.
  map.Entries.erase(map.Entries.begin() + index);
  WriteItemMap(data, data_size_, map);
  maps_.SetPageValue(session, reference.PageNo, kind,
                     static_cast<std::uint16_t>(map.FreeBytes(data_size_)));
  held.Put();
}

// first must already have passed the checks in DeleteDataItem; the loop itself checks only the
// pages it reaches by a link.
void TQBXDataItems::DeleteLargeItem(std::int32_t session, TQBXPage* first,
                                    TQBXTablePageKind kind) {
  TQBXPage* page = first;
  while (true) {
    const std::int32_t page_no = page->GetPageNo();
    std::int32_t next = -1;
    {
      HeldPage held(pages_, page);
      maps_.ClearPageEntry(session, page_no, kind);
      // The link has to be read before the page is freed, since freeing clears it. The inner block
      // makes sure the page is given back by then.
      next = TQBXDiskPageHeader::GetNextPage(page->GetBuffer());
      held.Put();
    }
    pages_.FreeSessionPage(session, page_no);
    if (next == -1) return;
    // A link is followed only to a page of this item's chain: a damaged one
    // must not free another table's page. Freed pages are cleared, so a
    // cycle stops here too.
    if (next < 0 || next >= maps_.CoveredPageCount() || next >= pages_.GetPageCount()) {
      // The pages before this link are already freed when this raises; taking that back is left to
      // the session's rollback.
      RaisePageType(10544, PageTypeIDUnknown, table_.TableName(), next);
    }
    const TQBXTablePageEntry entry = maps_.GetPageEntry(session, next);
    page = pages_.GetPage(session, next, reread_check_);
    // Entry and header are compared as in DeleteDataItem, so a page now used for shared items or
    // for the other kind ends the walk before it is touched.
    if (!IsTablePage(*page, PageTypeIDTableDataLarge) || entry.Kind != kind || entry.Value != 0) {
      const std::uint16_t type = PageTypeOf(*page);
      HeldPage(pages_, page).Release();
      RaisePageType(10544, type, table_.TableName(), next);
    }
  }
}

}  // namespace qbx
