// TQBXDataItems: stores, reads and deletes the data items of one disk table
// (layout in data_item_layout.h) on small-item pages and large-item chains,
// found and registered through the table's page maps. String items are page
// kind 2, BLOB items kind 3; the two never share a page. An item is never
// rewritten in place: a changed value is a new item.
//
// Everything is done for the calling session; its pages follow the session's
// commit or rollback, and nothing is undone here when an operation fails.
//
// Thread safety: none of its own; the record manager calls it under the
// table's critical section and table locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/record_id.h"
#include "engine/storage/disk/rows/data_item_layout.h"
#include "engine/storage/disk/rows/item_places.h"
#include "engine/storage/disk/rows/scan_page_hold.h"
#include "engine/storage/disk/rows/table_page_maps_manager.h"

namespace qbx {

class TQBXTableData;

class TQBXDataItems {
 public:
  // All borrowed; they must outlive the object.
  TQBXDataItems(TQBXTableData& table, TQBXPageManager& pages, TQBXTablePageMapsManager& maps,
                const TQBXPageRereadCheck* reread_check);
  TQBXDataItems(const TQBXDataItems&) = delete;
  TQBXDataItems& operator=(const TQBXDataItems&) = delete;

  // Stores header + stored bytes (header.StoredSize of them) as a new item of
  // the kind (string or BLOB items) and answers its reference. Raises 10535
  // when the page found with room has a damaged map.
  TQBXRecordID WriteDataItem(std::int32_t session, const TQBXDataItemHeader& header,
                             TQBXTablePageKind kind, const std::uint8_t* stored);
  // Reads an item into a new buffer of its stored size; size is the bytes
  // read. Raises 10536 for a page of another type or owner, 10537 for a
  // damaged map, 10549 for an id the map does not hold, 10538 for a chain
  // that ends short, 10248 / 10247 for a page outside the file in repair
  // read mode.
  QBXMemPtr ReadDataItem(std::int32_t session, const TQBXRecordID& reference, std::int64_t& size,
                         TQBXDataItemHeader& header);
  // The same into a caller's buffer of capacity bytes; answers the bytes
  // read. An item whose stored size passes capacity raises 10538.
  std::int64_t ReadDataItemInto(std::int32_t session, const TQBXRecordID& reference,
                                TQBXDataItemHeader& header, std::uint8_t* buffer,
                                std::int64_t capacity);
  // The stored bytes of the item at reference where they lie, stored of
  // them, when it is a small item and the session's pages are kept (see
  // StartKeepingPages): valid until the next read or change. false, with
  // nothing read, for an item of a chain or pages not kept. Raises as
  // ReadDataItem.
  bool ViewKeptSmallItem(std::int32_t session, const TQBXRecordID& reference,
                         TQBXDataItemHeader& header, const std::uint8_t*& bytes,
                         std::int64_t& stored);
  // Deletes the item of that kind. Raises 10544 for a page that is not the
  // table's item page of that kind, 10545 for a damaged map, 10546 for an id
  // the map does not hold (field_name names the field in the message).
  void DeleteDataItem(std::int32_t session, const TQBXRecordID& reference, TQBXTablePageKind kind,
                      const std::string& field_name);

  // From now on keeps the page of the item last read for the session taken
  // between reads (TQBXScanPageHold) until StopKeepingPages or a change.
  void StartKeepingPages(std::int32_t session) {
    hold_.Start(session);
    checked_small_page_ = nullptr;
  }
  void StopKeepingPages() noexcept {
    hold_.Stop();
    checked_small_page_ = nullptr;
  }

  // Whether an item of size bytes (header included) goes on a small-item page.
  bool IsSmallItem(std::int64_t item_size) const;

 private:
  // Where an item's stored bytes go, given their count: a callable borrowed
  // for one read. Not a std::function: that would allocate on every read of
  // a scan for the captures it holds.
  class Destination {
   public:
    template <typename Callable>
    Destination(Callable& callable)  // NOLINT(google-explicit-constructor): borrowed
        : callable_(&callable), call_([](void* target, std::int64_t stored_size) {
            return (*static_cast<Callable*>(target))(stored_size);
          }) {}
    std::uint8_t* operator()(std::int64_t stored_size) const { return call_(callable_, stored_size); }

   private:
    void* callable_;
    std::uint8_t* (*call_)(void*, std::int64_t);
  };

  // The page page_no when the hold keeps it for the session and it was
  // found to be one of the table's small-item pages since it was taken;
  // null otherwise.
  const TQBXPage* CheckedKeptSmallPage(std::int32_t session, std::int32_t page_no) const;
  // Takes the page of the item at reference into page (through the hold
  // when it keeps the session's pages), checks it and answers its type,
  // small or large item page; raises 10248 for no page, 10536 for a page of
  // another type or owner, 10549 for a chain's page named with an item
  // number.
  std::uint16_t TakeItemPage(std::int32_t session, const TQBXRecordID& reference,
                             std::optional<TQBXReadPage>& page);
  // The stored bytes of the item at reference on its small-item page, stored
  // of them; raises 10537 for a damaged map, 10549 for an id it does not
  // hold, 10538 for a header that disagrees with the map.
  const std::uint8_t* SmallItemBytes(std::int32_t session, const TQBXRecordID& reference,
                                     const TQBXPage& page, TQBXDataItemHeader& header,
                                     std::int64_t& stored);
  // Reads the item into what destination(stored size) answers. A template
  // (defined and used in data_items.cpp): a small item, read for every
  // string of a scanned row, calls its destination directly.
  template <typename Into>
  std::int64_t ReadItem(std::int32_t session, const TQBXRecordID& reference,
                        TQBXDataItemHeader& header, Into& destination);
  std::int64_t ReadLargeItem(std::int32_t session, TQBXPage& first, TQBXDataItemHeader& header,
                             const Destination& destination);
  void WriteLargeItem(std::int32_t session, TQBXPage* first, const TQBXDataItemHeader& header,
                      TQBXTablePageKind kind, const std::uint8_t* stored);
  void WriteSmallItem(std::int32_t session, TQBXPage* page, std::uint16_t free,
                      const TQBXDataItemHeader& header, TQBXTablePageKind kind,
                      const std::uint8_t* stored, TQBXRecordID& reference);
  void DeleteSmallItem(std::int32_t session, TQBXPage* page, const TQBXRecordID& reference,
                       TQBXTablePageKind kind, const std::string& field_name);
  void DeleteLargeItem(std::int32_t session, TQBXPage* first, TQBXTablePageKind kind);
  // Whether the page carries the header of one of the table's pages of that type.
  bool IsTablePage(const TQBXPage& page, std::uint16_t type) const;

  TQBXTableData& table_;                     // borrowed: names and owner ID
  TQBXPageManager& pages_;                   // borrowed: the database's page cache
  TQBXTablePageMapsManager& maps_;           // borrowed: the table's page maps
  const TQBXPageRereadCheck* reread_check_;  // borrowed, may be null
  std::int32_t data_size_;                   // D
  TQBXItemPlaces places_;                    // item places of pages read lately
  TQBXScanPageHold hold_;                    // the item page a scan keeps
  // The page the hold keeps, when it was found to be one of the table's
  // small-item pages after it was taken; null otherwise.
  const TQBXPage* checked_small_page_ = nullptr;
};

}  // namespace qbx
