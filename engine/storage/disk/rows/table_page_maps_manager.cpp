// A disk table's page maps: entries, new pages, searches for room and walks.
#include "engine/storage/disk/rows/table_page_maps_manager.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "engine/core/base/exception.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/held_page.h"
#include "platform/process_random.h"

namespace qbx {

namespace {

// Codes of map pages that are damaged or missing, by the operation that met them.
constexpr std::int32_t kAllocateError = 10511;
constexpr std::int32_t kSetKindError = 10512;
constexpr std::int32_t kSetValueError = 10513;
// Shared by the entry reads, the searches for room, the row page walks, the position lookups and
// FreeAllPages, so the code alone does not tell which of them met the page.
constexpr std::int32_t kReadError = 10515;
constexpr std::int32_t kListError = 10663;

constexpr std::int32_t kMaxRandom = 2147483647;  // probes draw 0 .. 2^31 - 2

// The lock is one static for the whole process, so all managers that keep the default source take
// turns on it. A source given to SetRandomSource does not pass through this lock.
std::int32_t DrawProcessRandom() {
  static std::mutex lock;  // the process's generator is not thread-safe
  std::lock_guard<std::mutex> guard(lock);
  return platform::RandomBelow(ProcessRandom(), kMaxRandom);
}

// Whether a page's entry value passes a search for room: a row page with
// fewer rows than threshold, a data-item page with at least threshold free
// bytes.
bool HasRoom(TQBXTablePageKind kind, std::uint16_t value, std::int32_t threshold) {
  // With threshold 10 a row page holding 9 rows passes and one holding 10 does not; with threshold
  // 500 a data-item page with exactly 500 free bytes passes. The no-value mark is not recognised
  // here, so callers must rule it out first.
  return kind == kTablePageRows ? value < threshold : value >= threshold;
}

}  // namespace

// kind_offset_ is computed from entries_per_page_, and members are initialised in the order the
// class declares them, so entries_per_page_ must stay declared before kind_offset_.
TQBXTablePageMapsManager::TQBXTablePageMapsManager(TQBXTableData& table, TQBXPageManager& pages,
                                                   const TQBXPageRereadCheck* reread_check,
                                                   std::int32_t random_search_retry_count)
    : table_(table),
      pages_(pages),
      reread_check_(reread_check),
      entries_per_page_(TablePFSEntriesPerPage(pages.GetPageDataSize())),
      kind_offset_(static_cast<std::uint16_t>(entries_per_page_ * 2)),
      map_file_(std::make_unique<TQBXTablePFSMapFile>(pages, reread_check)),
      retry_count_(random_search_retry_count),
      random_(DrawProcessRandom) {
  // The other methods divide by entries_per_page_ to find a map index, so a manager with 0 entries
  // must never come into being.
  if (entries_per_page_ == 0) throw EQBXException::Create(10502, "Nil pointer occured");
}

TQBXTablePageMapsManager::~TQBXTablePageMapsManager() = default;

void TQBXTablePageMapsManager::OpenMapFile(std::int32_t first_page, bool keep_loaded) {
  map_file_->OpenFile(first_page, keep_loaded);
}

void TQBXTablePageMapsManager::LoadMap(std::int32_t session) {
  map_file_->Load(session);
  const std::int32_t covered = map_file_->CoveredPageCount();
  const auto& entries = map_file_->Entries();
  // 64 bits keep the products below from overflowing. With n = 100 and C = 250 exactly 3 map pages
  // are sound: 2 give 200, less than 250, and with 4 the first three already reach 300. For C = 0
  // only an empty list passes.
  const std::int64_t count = static_cast<std::int64_t>(entries.size());
  const std::int32_t file_pages = pages_.GetPageCount();
  // The list drives page numbers and loops: its map pages must be pages of
  // the file, and they must cover C exactly. C itself may pass the file's
  // end, which shrinks when the table's highest pages are freed.
  bool sound = covered >= 0 && count * entries_per_page_ >= covered &&
               (count == 0 || (count - 1) * entries_per_page_ < covered);
  std::unordered_set<std::int32_t> listed;
  for (const TQBXTablePFSMapEntry& entry : entries) {
    if (!sound) break;
    // insert reports false in second for a page number already seen, which catches a map page
    // listed twice. The range tests come first, so a number outside the file is never inserted.
    sound = entry.PageNo >= 0 && entry.PageNo < file_pages && entry.RowCount >= 0 &&
            listed.insert(entry.PageNo).second;
  }
  if (!sound) {
    // Nothing of a damaged list stays to be walked or freed.
    const TQBXTablePFSMapState empty;
    // covered and count were copied earlier, so the message still reports the damaged numbers
    // after the list is emptied. The entries reference must not be relied on from here on.
    map_file_->SetState(&empty);
    throw EQBXException::CreateFmt(
        kListError,
        "Error - damaged table page map list. TableName = '%s', CoveredPages = %d, MapPages = %d",
        {table_.TableName(), covered, count});
  }
}

void TQBXTablePageMapsManager::SaveMap(std::int32_t session) { map_file_->Save(session); }

std::unique_ptr<TQBXTablePFSMapState> TQBXTablePageMapsManager::GetMapState() const {
  return map_file_->GetState();
}

void TQBXTablePageMapsManager::SetMapState(const TQBXTablePFSMapState* state) {
  map_file_->SetState(state);
}

std::int32_t TQBXTablePageMapsManager::MapPageCount() const {
  return static_cast<std::int32_t>(map_file_->Entries().size());
}

// With n = 100 and C = 250, map index 0 gives 249 clamped to 99, index 2 gives 250 - 1 - 200 = 49,
// and index 3 gives -51 clamped to -1. Callers loop up to this entry, so -1 makes them look at
// nothing.
std::int32_t TQBXTablePageMapsManager::LastValidEntry(std::int32_t map_index) const {
  const std::int64_t last =
      static_cast<std::int64_t>(CoveredPageCount()) - 1 -
      static_cast<std::int64_t>(map_index) * entries_per_page_;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(last, -1, entries_per_page_ - 1));
}

void TQBXTablePageMapsManager::CheckCovered(std::int32_t page_no, std::int32_t error_code) const {
  const std::int32_t count = MapPageCount();
  // Negative numbers need their own case: -5 / 100 is 0 in C++ and would pass as the first map
  // page. The test is against the map pages, not C, so with n = 100 and three map pages page 299
  // is accepted even when C is 250, while 300 is refused.
  const std::int32_t map_index = page_no < 0 ? -1 : page_no / entries_per_page_;
  if (map_index < 0 || map_index >= count) {
    throw EQBXException::CreateFmt(error_code, "Invalid PageNo = %d, Count = %d",
                                   {map_index, count});
  }
}

// map_index is used unchecked, so callers must have it within the list already. The page comes
// back held, and the callers wrap it in a HeldPage at once.
TQBXPage* TQBXTablePageMapsManager::GetMapPage(std::int32_t session, std::int32_t map_index,
                                               std::int32_t error_code) {
  const std::int32_t page_no = map_file_->Entries()[static_cast<std::size_t>(map_index)].PageNo;
  TQBXPage* page = pages_.GetPage(session, page_no, reread_check_);
  try {
    CheckTablePFSPage(*page, table_.GetTableID(), table_.TableName().c_str(), error_code);
  } catch (...) {
    // When the check throws, the caller never receives the page and could not hand it back, so
    // that happens here before the exception goes on.
    HeldPage(pages_, page).Release();
    throw;
  }
  return page;
}

// Touches neither the value nor the row count. A page whose value is still the no-value mark
// therefore stays invisible to searches and walks, whatever its kind.
void TQBXTablePageMapsManager::SetPageKind(std::int32_t session, std::int32_t page_no,
                                           TQBXTablePageKind kind) {
  CheckCovered(page_no, kSetKindError);
  HeldPage map(pages_, GetMapPage(session, page_no / entries_per_page_, kSetKindError));
  map->SetDirty(true);
  TQBXTablePFSPageView(map->GetData(), entries_per_page_).SetKind(page_no % entries_per_page_, kind);
  map.Put();
}

void TQBXTablePageMapsManager::SetPageValue(std::int32_t session, std::int32_t page_no,
                                            TQBXTablePageKind kind, std::uint16_t value) {
  CheckCovered(page_no, kSetValueError);
  const std::int32_t map_index = page_no / entries_per_page_;
  const std::int32_t entry = page_no % entries_per_page_;
  HeldPage map(pages_, GetMapPage(session, map_index, kSetValueError));
  map->SetDirty(true);
  TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
  if (kind == kTablePageRows) {
    // Must be read before SetValue overwrites it, since the row count is kept by differences. From
    // no value to 5 adds 5, from 5 to 8 adds 3, from 8 to no value takes off 8, and no value to no
    // value changes nothing.
    const std::uint16_t old_value = view.GetValue(entry);
    std::int32_t change = 0;
    if (old_value == kNoTablePageValue && value != kNoTablePageValue) {
      change = value;
    } else if (old_value != kNoTablePageValue && value == kNoTablePageValue) {
      change = -old_value;
    } else if (old_value != kNoTablePageValue) {
      change = value - old_value;
    }
    // Changes only the list in memory; SaveMap writes it out. The decision rests on the kind
    // argument, not on the stored kind bits, so callers must pass the kind the page really has or
    // the count drifts from the entries.
    map_file_->Entries()[static_cast<std::size_t>(map_index)].RowCount += change;
  }
  view.SetValue(entry, value);
  map.Put();
}

// The kind bits stay behind, which is why readers test the value before they trust a kind. The
// kind is still needed here, so that clearing a row page takes its rows off the count.
void TQBXTablePageMapsManager::ClearPageEntry(std::int32_t session, std::int32_t page_no,
                                              TQBXTablePageKind kind) {
  SetPageValue(session, page_no, kind, kNoTablePageValue);
}

std::uint16_t TQBXTablePageMapsManager::GetPageValue(std::int32_t session, std::int32_t page_no) {
  return GetPageEntry(session, page_no).Value;
}

TQBXTablePageEntry TQBXTablePageMapsManager::GetPageEntry(std::int32_t session,
                                                          std::int32_t page_no) {
  CheckCovered(page_no, kReadError);
  HeldPage map(pages_, GetMapPage(session, page_no / entries_per_page_, kReadError));
  const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
  const std::int32_t entry = page_no % entries_per_page_;
  // Both parts are copied out before Put, because the view reads the memory of the held page.
  const TQBXTablePageEntry result{view.GetValue(entry), view.GetKind(entry)};
  map.Put();
  return result;
}

void TQBXTablePageMapsManager::AddMapPages(std::int32_t session, std::int32_t wanted) {
  auto& entries = map_file_->Entries();
  // wanted is the total length of the list, not the number to add; nothing happens when the list
  // is already that long.
  while (static_cast<std::int32_t>(entries.size()) < wanted) {
    HeldPage map(pages_, pages_.AddNewPage(session));
    const std::int32_t page_no = map->GetPageNo();
    if (page_no == -1) {
      throw EQBXException::CreateFmt(kAllocateError, "Invalid PageNo = %d", {page_no});
    }
    std::uint8_t* header = map->GetBuffer();
    // Type and owner go in before the page joins the list, because GetMapPage checks header and
    // owner each time it fetches a map page.
    TQBXDiskPageHeader::SetPageType(header, PageTypeIDTablePFS);
    TQBXDiskPageHeader::SetOwner(header, table_.GetTableID());
    TQBXDiskPageHeader::SetNextPage(header, -1);
    TQBXTablePFSPageView(map->GetData(), entries_per_page_).Initialize();
    // Appended, not sorted by page number: map index k must cover k*n even
    // when the new map page got a lower number than an earlier one.
    for (const TQBXTablePFSMapEntry& entry : entries) {
      // A page listed twice would serve as the map for two ranges of database pages, and LoadMap
      // would refuse the list later.
      if (entry.PageNo == page_no) {
        throw EQBXException::CreateFmt(
            10480,
            "Error - cannot add table PFS page. PageCount = %d, No = %d, Item[No].PageNo = %d, "
            "PageNo = %d",
            {entries.size(), &entry - entries.data(), entry.PageNo, page_no});
      }
    }
    // Joins the list only once its entries are initialised, with a row count of 0 because no page
    // has a value in it yet.
    entries.push_back({page_no, 0});
    map.Put();
  }
}

TQBXPage* TQBXTablePageMapsManager::AllocateTablePage(std::int32_t session,
                                                      TQBXTablePageKind kind) {
  TQBXPage* page = pages_.AddNewPage(session);
  try {
    const std::int32_t page_no = page->GetPageNo();
    // A page number below C, such as one used again after being freed, already has its entry, so
    // neither the list nor C changes.
    if (page_no >= CoveredPageCount()) {
      // Rounds (page_no + 1) / n up. With n = 100, page 299 gives 399 / 100 = 3 map pages and page
      // 300 gives 400 / 100 = 4. The 64-bit sum cannot overflow for page numbers near the 32-bit
      // limit.
      const std::int64_t needed = (static_cast<std::int64_t>(page_no) + entries_per_page_) /
                                  entries_per_page_;
      AddMapPages(session, static_cast<std::int32_t>(needed));
      // Comes after AddMapPages, so that C is not raised over pages without a map page when that
      // call throws.
      map_file_->SetCoveredPageCount(page_no + 1);
    }
    SetPageKind(session, page_no, kind);
  } catch (...) {
    // The caller gets no pointer when this throws, so the new page is handed back here.
    HeldPage(pages_, page).Release();
    throw;
  }
  return page;
}

std::int32_t TQBXTablePageMapsManager::FindMatchingEntry(const TQBXTablePFSPageView& view,
                                                         std::int32_t last,
                                                         TQBXTablePageKind kind,
                                                         std::int32_t threshold) const {
  // The value decides most entries (a full row page, a page not the
  // table's): the kind is read only for those it lets through.
  for (std::int32_t i = 0; i <= last; ++i) {
    const std::uint16_t value = view.GetValue(i);
    // The no-value mark has to be dropped before HasRoom: as the number 65535 it would pass every
    // data-item threshold up to that size.
    if (value == kNoTablePageValue || !HasRoom(kind, value, threshold)) continue;
    if (view.GetKind(i) == kind) return i;
  }
  return -1;
}

std::int32_t TQBXTablePageMapsManager::SearchMapPage(std::int32_t session, std::int32_t map_index,
                                                     TQBXTablePageKind kind,
                                                     std::int32_t threshold,
                                                     std::uint16_t& value) {
  HeldPage map(pages_, GetMapPage(session, map_index, kReadError));
  const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
  const std::int32_t entry = FindMatchingEntry(view, LastValidEntry(map_index), kind, threshold);
  if (entry >= 0) value = view.GetValue(entry);
  map.Put();
  // Turns the entry back into a database page number: with n = 100, entry 49 of map index 2 is
  // page 249. On a miss value is left alone.
  return entry < 0 ? -1 : map_index * entries_per_page_ + entry;
}

std::int32_t TQBXTablePageMapsManager::HintedPageWithRoom(std::int32_t session,
                                                          TQBXTablePageKind kind,
                                                          std::int32_t threshold,
                                                          std::uint16_t& value) {
  const std::int32_t hint = room_hints_[kind];
  // The hint may name a page the maps no longer cover (the table shrank),
  // or one another session or process filled, freed or gave another kind.
  if (hint < 0 || hint >= CoveredPageCount() || hint / entries_per_page_ >= MapPageCount()) {
    return -1;
  }
  const TQBXTablePageEntry entry = GetPageEntry(session, hint);
  if (entry.Value == kNoTablePageValue || entry.Kind != kind ||
      !HasRoom(kind, entry.Value, threshold)) {
    return -1;
  }
  value = entry.Value;
  return hint;
}

std::int32_t TQBXTablePageMapsManager::SearchMapPages(std::int32_t session,
                                                      TQBXTablePageKind kind,
                                                      std::int32_t threshold,
                                                      std::uint16_t& value) {
  const std::int32_t count = MapPageCount();
  std::int32_t found = -1;
  // With 10 retries, 8 map pages are all searched in order, while 50 get ten random draws. In the
  // random case a miss does not prove that there is no room, so a table can grow while older pages
  // still have some. The work per search stays bounded in return.
  if (retry_count_ >= count) {
    for (std::int32_t k = 0; k < count && found < 0; ++k) {
      found = SearchMapPage(session, k, kind, threshold, value);
    }
  } else {
    std::unordered_set<std::int32_t> probed;
    for (std::int32_t attempt = 0; attempt < retry_count_ && found < 0; ++attempt) {
      // The index stays within 0 .. count - 1 only while the source returns no negative number; a
      // source given to SetRandomSource must keep to that. count cannot be 0 here, since it is
      // above retry_count_, which is at least 1 inside the loop.
      const std::int32_t k = random_() % count;
      // A repeated pick still uses up an attempt.
      if (!probed.insert(k).second) continue;
      found = SearchMapPage(session, k, kind, threshold, value);
    }
  }
  return found;
}

TQBXPage* TQBXTablePageMapsManager::FindPageWithRoom(std::int32_t session,
                                                     TQBXTablePageKind kind,
                                                     std::uint16_t& value,
                                                     std::int32_t threshold) {
  std::int32_t found = HintedPageWithRoom(session, kind, threshold, value);
  if (found < 0) found = SearchMapPages(session, kind, threshold, value);
  TQBXPage* page = nullptr;
  if (found >= 0) {
    page = pages_.GetPage(session, found, reread_check_);
  } else {
    // A missed search leaves value as the caller passed it, so it is set here; this is how the
    // caller tells a new page from one already in use.
    value = kNoTablePageValue;
    page = AllocateTablePage(session, kind);
  }
  // Reached for found and new pages alike, so the next search of this kind starts at this page. If
  // a call above throws, the old hint stays.
  room_hints_[kind] = page->GetPageNo();
  return page;
}

std::int32_t TQBXTablePageMapsManager::ScanRowPagesUp(std::int32_t session,
                                                      std::int32_t map_index,
                                                      std::int32_t entry) {
  const std::int32_t count = MapPageCount();
  // The starting entry counts only for the first map page; the step resets it to 0, also when a
  // map page is skipped by continue.
  for (std::int32_t k = map_index; k < count; ++k, entry = 0) {
    // Saves fetching a map page that holds no rows. An empty row page is passed over with it, yet
    // one that shares its map page with filled row pages is still returned, so callers can meet a
    // page with 0 rows.
    if (map_file_->Entries()[static_cast<std::size_t>(k)].RowCount <= 0) continue;
    HeldPage map(pages_, GetMapPage(session, k, kReadError));
    const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
    const std::int32_t last = LastValidEntry(k);
    for (std::int32_t i = entry; i <= last; ++i) {
      if (view.GetValue(i) != kNoTablePageValue && view.GetKind(i) == kTablePageRows) {
        map.Put();
        return k * entries_per_page_ + i;
      }
    }
    map.Put();
  }
  return -1;
}

std::int32_t TQBXTablePageMapsManager::ScanRowPagesDown(std::int32_t session,
                                                        std::int32_t map_index,
                                                        std::int32_t entry) {
  for (std::int32_t k = map_index; k >= 0; --k, entry = entries_per_page_ - 1) {
    if (map_file_->Entries()[static_cast<std::size_t>(k)].RowCount <= 0) continue;
    HeldPage map(pages_, GetMapPage(session, k, kReadError));
    const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
    // The start may lie beyond C: with n = 100 and C = 250, a start at entry 99 of map index 2 is
    // cut to 49. A start of -1 skips this loop and goes on to the map page before.
    for (std::int32_t i = std::min(entry, LastValidEntry(k)); i >= 0; --i) {
      if (view.GetValue(i) != kNoTablePageValue && view.GetKind(i) == kTablePageRows) {
        map.Put();
        return k * entries_per_page_ + i;
      }
    }
    map.Put();
  }
  return -1;
}

std::int32_t TQBXTablePageMapsManager::FirstRowPage(std::int32_t session) {
  return ScanRowPagesUp(session, 0, 0);
}

std::int32_t TQBXTablePageMapsManager::LastRowPage(std::int32_t session) {
  // With no map pages the index is -1, the scan's loop does not run and the result is -1.
  return ScanRowPagesDown(session, MapPageCount() - 1, entries_per_page_ - 1);
}

std::int32_t TQBXTablePageMapsManager::NextRowPage(std::int32_t session, std::int32_t page_no) {
  if (page_no < 0) return -1;
  const std::int32_t map_index = page_no / entries_per_page_;
  if (map_index >= MapPageCount()) return -1;
  // After the last entry of a map page the start lies past its end: with n = 100, page 199 gives
  // entry 100 of map index 1, nothing matches there and the scan goes on at page 200.
  return ScanRowPagesUp(session, map_index, page_no % entries_per_page_ + 1);
}

std::int32_t TQBXTablePageMapsManager::PriorRowPage(std::int32_t session, std::int32_t page_no) {
  if (page_no <= 0) return -1;
  const std::int32_t map_index = page_no / entries_per_page_;
  // Everything the maps cover lies below a page beyond them.
  if (map_index >= MapPageCount()) return LastRowPage(session);
  // For the first entry of a map page the start is -1: with n = 100, page 200 moves the scan to
  // entry 99 of map index 1, which is page 199.
  return ScanRowPagesDown(session, map_index, page_no % entries_per_page_ - 1);
}

std::int64_t TQBXTablePageMapsManager::GetRecordCount() const {
  return map_file_->GetTotalRowCount();
}

// Only the page number of id is used; the rows that precede the record on its own page are not
// included.
std::int64_t TQBXTablePageMapsManager::GetRowsBeforePage(std::int32_t session,
                                                         const TQBXRecordID& id) {
  const std::int32_t count = MapPageCount();
  if (count == 0 || id.PageNo < 0 || id.PageNo / entries_per_page_ >= count) return -1;
  const std::int32_t map_index = id.PageNo / entries_per_page_;
  std::int64_t rows = 0;
  // Map pages wholly below the record's one are counted from the list without being fetched. With
  // n = 100, row counts 40 and 30 and page 205, this gives 70, and the loop further down adds
  // entries 0 to 4 of the third map page.
  for (std::int32_t k = 0; k < map_index; ++k) {
    rows += map_file_->Entries()[static_cast<std::size_t>(k)].RowCount;
  }
  if (map_file_->Entries()[static_cast<std::size_t>(map_index)].RowCount <= 0) return rows;
  HeldPage map(pages_, GetMapPage(session, map_index, kReadError));
  const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
  // Stops one short of the record's own page; for the first entry of a map page this is -1 and
  // nothing is added.
  const std::int32_t end = std::min(id.PageNo % entries_per_page_ - 1, LastValidEntry(map_index));
  for (std::int32_t i = 0; i <= end; ++i) {
    const std::uint16_t value = view.GetValue(i);
    if (value != kNoTablePageValue && view.GetKind(i) == kTablePageRows) rows += value;
  }
  map.Put();
  return rows;
}

void TQBXTablePageMapsManager::FindRowByPosition(std::int32_t session, TQBXRecordID& id,
                                                 std::int64_t position) {
  // Set first, so that each exit without a match leaves page -1 for the caller.
  id = TQBXRecordID{-1, 0};
  if (position < 0) return;
  std::int64_t total = 0;
  const std::int32_t count = MapPageCount();
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t rows = map_file_->Entries()[static_cast<std::size_t>(k)].RowCount;
    // Skips whole map pages by their counts. With counts 40 and 30, position 50 passes the first
    // (total 40) and opens the second, as 70 is above 50.
    if (total + rows <= position) {
      total += rows;
      continue;
    }
    HeldPage map(pages_, GetMapPage(session, k, kReadError));
    const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
    const std::int32_t last = LastValidEntry(k);
    for (std::int32_t i = 0; i <= last; ++i) {
      const std::uint16_t value = view.GetValue(i);
      if (value == kNoTablePageValue || view.GetKind(i) != kTablePageRows) continue;
      // Continuing with total 40 and row pages of 6 and 8 rows: 46 is not above 50, 54 is, so the
      // second page is it and the ordinal is 50 - 46 = 4. The ordinal is below value and so fits
      // 16 bits. A page with 0 rows can never match.
      if (total + value > position) {
        id = TQBXRecordID{k * entries_per_page_ + i, static_cast<std::uint16_t>(position - total)};
        break;
      }
      total += value;
    }
    map.Put();
    // A map page whose entries hold fewer rows than its count says: no row.
    return;
  }
}

void TQBXTablePageMapsManager::FreeAllPages(std::int32_t session) {
  const std::int32_t count = MapPageCount();
  for (std::int32_t k = 0; k < count; ++k) {
    HeldPage map(pages_, GetMapPage(session, k, kReadError));
    const TQBXTablePFSPageView view(map->GetData(), entries_per_page_);
    const std::int32_t last = LastValidEntry(k);
    for (std::int32_t i = 0; i <= last; ++i) {
      // The kind is not asked for, so row pages and data-item pages are freed alike.
      if (view.GetValue(i) != kNoTablePageValue) {
        pages_.FreeSessionPage(session, k * entries_per_page_ + i);
      }
    }
    // The number is taken while the page is still held, because map is not to be used after Put.
    // The map page is freed last, once its entries have been read.
    const std::int32_t map_page = map->GetPageNo();
    map.Put();
    pages_.FreeSessionPage(session, map_page);
  }
  // Has to wait until the loop is done, since GetMapPage looks up each map page in the list this
  // empties. The room hints need no reset: with C at 0, HintedPageWithRoom turns them down.
  map_file_->Clear(session);
}

}  // namespace qbx
