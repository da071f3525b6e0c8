// TQBXTablePageMapsManager: a disk table's page maps. For every page number
// of the database file the table's map pages (table_pfs_page.h) say whether
// the page is the table's, what it holds and how full it is. The manager
// hands out new pages for the table, finds pages with room for a row or a
// data item, walks the row pages in page-number order (storage order), counts
// rows and turns record positions into record numbers and back.
//
// Coverage: with n entries per map page, the k-th map page of the list holds
// the entries of database pages k*n .. k*n + n - 1. Covered pages C = the
// highest page ever handed out for the table + 1; entries at or beyond C are
// not consulted. The list of map pages with a row count per map page (the
// sum of its kind-0 values) lives in the table's page-map file
// (TQBXTablePFSMapFile); it is kept in coverage order, whatever the page
// numbers of the map pages, so that map index k always covers k*n.
//
// Every map page read from the file is checked (page header, owner) before
// its entries are used, and every map page taken for an operation is handed
// back on every path.
//
// Thread safety: none of its own; the record manager and the disk table call
// it under the table's critical section and table locks. Pages are shared
// through the page cache.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/base/record_id.h"
#include "engine/storage/disk/files/table_pfs_map_file.h"
#include "engine/storage/disk/rows/table_pfs_page.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

class TQBXTableData;

class TQBXTablePageMapsManager {
 public:
  static constexpr std::int32_t kDefaultRandomSearchRetryCount = 10;

  // Pseudo-random numbers 0 .. 2^31 - 2 for the probes of FindPageWithRoom.
  using RandomSource = std::function<std::int32_t()>;

  // table and pages are borrowed and must outlive the manager; reread_check
  // (the table's NeedsPageReread, may be null) too. Raises 10502 for a page
  // manager whose pages have no room for a map.
  TQBXTablePageMapsManager(TQBXTableData& table, TQBXPageManager& pages,
                           const TQBXPageRereadCheck* reread_check,
                           std::int32_t random_search_retry_count = kDefaultRandomSearchRetryCount);
  ~TQBXTablePageMapsManager();
  TQBXTablePageMapsManager(const TQBXTablePageMapsManager&) = delete;
  TQBXTablePageMapsManager& operator=(const TQBXTablePageMapsManager&) = delete;

  // Binds the map list to the table's page-map file.
  void OpenMapFile(std::int32_t first_page, bool keep_loaded);
  // Reads the list from the page-map file. Raises 10663 for a list that
  // cannot be right (negative counts, map pages not covering C exactly, a
  // map page listed twice or outside the file) and forgets it.
  void LoadMap(std::int32_t session);
  // Writes the list to the page-map file.
  void SaveMap(std::int32_t session);
  // A copy of the list; the caller owns it.
  std::unique_ptr<TQBXTablePFSMapState> GetMapState() const;
  // Replaces the list by a copy of state. Raises 10840 without a state.
  void SetMapState(const TQBXTablePFSMapState* state);
  // Frees a copy (state becomes null).
  static void FreeMapState(std::unique_ptr<TQBXTablePFSMapState>& state) { state.reset(); }

  // Writes the page's kind bits. Raises 10512 for a page no map page covers.
  void SetPageKind(std::int32_t session, std::int32_t page_no, TQBXTablePageKind kind);
  // Writes the page's value; kind 0 adds the change to its map page's row
  // count. Raises 10513 for a page no map page covers.
  void SetPageValue(std::int32_t session, std::int32_t page_no, TQBXTablePageKind kind,
                    std::uint16_t value);
  // SetPageValue with 0xFFFF: the page is no longer the table's.
  void ClearPageEntry(std::int32_t session, std::int32_t page_no, TQBXTablePageKind kind);
  // Raise 10515 for a page no map page covers.
  std::uint16_t GetPageValue(std::int32_t session, std::int32_t page_no);
  TQBXTablePageEntry GetPageEntry(std::int32_t session, std::int32_t page_no);

  // A new page for the table, held by the caller (hand it back with
  // PutPage) and dirty, its kind set and its value still 0xFFFF. Adds map
  // pages as the covered range grows; raises 10511 when a new map page gets
  // no number.
  TQBXPage* AllocateTablePage(std::int32_t session, TQBXTablePageKind kind);
  // A held page of the kind whose value passes the threshold (kind 0: value
  // below it, other kinds: at least it), value set to its entry's value; or
  // a new page (AllocateTablePage) with value 0xFFFF. The page the last
  // search of the kind handed out is tried first, so that inserts fill one
  // page after another in page order; then no more than the random search
  // retry count of map pages are looked at.
  TQBXPage* FindPageWithRoom(std::int32_t session, TQBXTablePageKind kind, std::uint16_t& value,
                             std::int32_t threshold);

  // Row pages (kind 0) in page-number order; -1 when there is none.
  std::int32_t FirstRowPage(std::int32_t session);
  std::int32_t LastRowPage(std::int32_t session);
  std::int32_t NextRowPage(std::int32_t session, std::int32_t page_no);
  std::int32_t PriorRowPage(std::int32_t session, std::int32_t page_no);

  // Rows of the table: the sum of the map pages' row counts.
  std::int64_t GetRecordCount() const;
  // Rows on row pages numbered below the record's page; -1 when no map page
  // covers it.
  std::int64_t GetRowsBeforePage(std::int32_t session, const TQBXRecordID& id);
  // The page holding row position (from 0) and the row's ordinal among that
  // page's rows; page -1 when position is not below the row count.
  void FindRowByPosition(std::int32_t session, TQBXRecordID& id, std::int64_t position);
  // Frees every page with an entry and every map page; the list becomes
  // empty with C = 0 and the page-map file is emptied.
  void FreeAllPages(std::int32_t session);

  std::uint16_t EntriesPerMapPage() const { return entries_per_page_; }
  std::int32_t MapPageCount() const;
  std::int32_t CoveredPageCount() const { return map_file_->CoveredPageCount(); }
  std::int32_t RandomSearchRetryCount() const { return retry_count_; }
  const TQBXTablePFSMapFile& MapFile() const { return *map_file_; }
  // Replaces the probes' source (the process's generator by default).
  void SetRandomSource(RandomSource source) { random_ = std::move(source); }

 private:
  class HeldMapPage;

  // Last entry of map index k that is consulted.
  std::int32_t LastValidEntry(std::int32_t map_index) const;
  // The map page of index k, checked; raises error_code when it is damaged.
  TQBXPage* GetMapPage(std::int32_t session, std::int32_t map_index, std::int32_t error_code);
  void CheckCovered(std::int32_t page_no, std::int32_t error_code) const;
  void AddMapPages(std::int32_t session, std::int32_t wanted);
  // First entry of 0 .. last that passes the search of FindPageWithRoom, -1 when none.
  std::int32_t FindMatchingEntry(const TQBXTablePFSPageView& view, std::int32_t last,
                                 TQBXTablePageKind kind, std::int32_t threshold) const;
  // The first passing entry's page of the map pages searched (all of them
  // up to the retry count, random probes beyond), -1 when none.
  std::int32_t SearchMapPages(std::int32_t session, TQBXTablePageKind kind, std::int32_t threshold,
                              std::uint16_t& value);
  // The hinted page of the kind when its entry still passes; -1 otherwise.
  std::int32_t HintedPageWithRoom(std::int32_t session, TQBXTablePageKind kind,
                                  std::int32_t threshold, std::uint16_t& value);
  std::int32_t SearchMapPage(std::int32_t session, std::int32_t map_index, TQBXTablePageKind kind,
                             std::int32_t threshold, std::uint16_t& value);
  std::int32_t ScanRowPagesUp(std::int32_t session, std::int32_t map_index, std::int32_t entry);
  std::int32_t ScanRowPagesDown(std::int32_t session, std::int32_t map_index, std::int32_t entry);

  TQBXTableData& table_;                       // borrowed: the table the maps belong to
  TQBXPageManager& pages_;                     // borrowed: the database's page cache
  const TQBXPageRereadCheck* reread_check_;    // borrowed, may be null
  std::uint16_t entries_per_page_;             // n
  std::uint16_t kind_offset_;                  // 2n: where the kind bits start
  std::unique_ptr<TQBXTablePFSMapFile> map_file_;  // the list of map pages, coverage order
  std::int32_t retry_count_;                   // the table's RandomSearchRetryCount
  RandomSource random_;                        // probes of FindPageWithRoom
  // By kind, the page FindPageWithRoom handed out last (-1: none). Kept in
  // memory only and through reloads of the maps: its entry is read again
  // before the page is offered.
  std::array<std::int32_t, 4> room_hints_{-1, -1, -1, -1};
};

}  // namespace qbx
