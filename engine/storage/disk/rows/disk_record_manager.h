// TQBXDiskRecordManager: the records of one disk table inside the database
// file. A record buffer (field_defs.h) becomes a stored row of S bytes:
//
//   record offset      size              field
//   0                  ceil(fields / 8)  NULL bitmap, as in the record buffer
//   RecordOffset(i)    InRecordSize(i)   field i: its bytes when fixed-size;
//                                        a 6-byte item reference for a
//                                        variable-length string or BLOB
//
// Bytes of a NULL field carry no meaning. Rows go on fixed-row pages or
// large-row chains (row_layout.h), the values of strings and BLOBs into data
// items (data_items.h); the table's page maps (table_page_maps_manager.h)
// register every page, find pages with room and give storage order:
// ascending page number, then ascending slot. A record ID is (row page,
// slot), or (first page of the chain, 0) in the large-row layout.
//
// Every page is taken for the calling session through the page cache and
// checked before its bytes are trusted: a damaged page raises the
// operation's error, never reads or writes outside the page. A scan may
// have the manager keep the row page and the item page it reads last taken
// between reads (StartKeepingScanPages); any change hands them back first.
//
// Thread safety: every operation runs under the table's critical section
// and table locks, which also guard the shared row buffer; GetRecordCount,
// RecordExists and GetRecord take the manager's own lock (Lock/Unlock) too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/storage/disk/rows/data_items.h"
#include "engine/storage/disk/rows/row_layout.h"
#include "engine/storage/disk/rows/scan_page_hold.h"
#include "engine/storage/disk/rows/table_page_maps_manager.h"

namespace qbx {

class TQBXFieldDef;
class TQBXFieldDefs;
class TQBXTableData;

class TQBXDiskRecordManager : public TQBXBaseRecordManager {
 public:
  // A manager over the table's page-map file at map_file_first_page (the
  // list is read by the caller: PageMaps().LoadMap). table and pages are
  // borrowed and must outlive it; pages are revalidated through the table's
  // NeedsPageReread. stored_row_size is S; record_buffer_size the table's
  // record data size. Raises 10522 when S does not fit the layouts.
  TQBXDiskRecordManager(std::int32_t map_file_first_page, TQBXTableData& table,
                        TQBXPageManager& pages, std::int32_t stored_row_size,
                        std::int32_t record_buffer_size,
                        std::int32_t random_search_retry_count =
                            TQBXTablePageMapsManager::kDefaultRandomSearchRetryCount);
  ~TQBXDiskRecordManager() override;

  // --- record manager operations ---------------------------------------------
  // Under the manager's lock: the page maps' row count.
  std::int64_t GetRecordCount() override;
  // Frees every page of the table's maps and the map pages; empties the
  // page-map file.
  void EmptyRecords(std::int32_t session) override;
  // Stores the record as a new row. Like UpdateRecord, packs the record and
  // so changes it (see PackRecord) although the slot's signature says const.
  bool InsertRecord(std::int32_t session, const std::uint8_t* record, TQBXRecordID& id) override;
  // Replaces the stored row; the record ID stays. Frees the items of the
  // old string values and of the BLOB values the new record replaces or
  // sets NULL.
  bool UpdateRecord(std::int32_t session, const TQBXRecordID& id,
                    const std::uint8_t* record) override;
  bool CanPatchFixedFields() const override { return true; }
  // Reads the stored row, puts the marked fields' bytes and NULL bits in and
  // writes it back: no data item is read or written. Raises 10517 for a
  // marked string or BLOB field.
  void PatchFixedFields(std::int32_t session, const TQBXRecordID& id, const std::uint8_t* record,
                        const std::vector<std::uint8_t>& fields) override;
  // Frees the row's data items, then the row.
  bool DeleteRecord(std::int32_t session, const TQBXRecordID& id) override;
  bool RecordExists(std::int32_t session, const TQBXRecordID& id) override;
  // Storage-order walk; a failed read raises 10518 (no string or BLOB
  // fields) or 10519. While the table's RecordManagerReadMode is set (a
  // repairing cursor reads), a string that cannot be read comes back NULL.
  void GetRecord(TQBXGetRecordRequest& request) override;
  // While the scan keeps its pages, the rows after the first one read on a
  // row page come straight off the kept page, without a walk for each.
  // A row after the first of a page that skip_test turns down is passed
  // over before it is unpacked; the test reads its strings itself.
  void VisitRecordsForward(TQBXGetRecordRequest& request, const std::function<bool()>& visit,
                           const TQBXStoredRowTest* skip_test = nullptr) override;
  bool CollectPositions(std::int32_t session, std::int64_t limit,
                        std::vector<TQBXRecordID>& positions) override;
  // Keeps the row page and the item page last read for the session taken
  // between reads (TQBXScanPageHold); every change stops keeping first.
  void StartKeepingScanPages(std::int32_t session) override;
  void StopKeepingScanPages() noexcept override;
  // 1 + rows on row pages below the record's page; 0 beyond the maps. Uses
  // the table's acting session.
  std::int64_t GetRecNoByPosition(const TQBXRecordID& id) override;

  // --- rows ------------------------------------------------------------------
  // Reads the stored row at id (S bytes) into destination.
  void ReadRow(std::int32_t session, const TQBXRecordID& id, std::uint8_t* destination);
  // A string field whose stored item stays as it is: its value is unchanged.
  struct KeptItem {
    std::int32_t field_no;
    TQBXRecordID reference;
  };
  // Packs record into the row buffer, writing its string values (but the
  // kept ones) and new BLOB values as items. Changes record: a BLOB copy it
  // owned is freed and replaced by the new item's reference.
  void PackRecord(std::int32_t session, std::uint8_t* record,
                  const std::vector<KeptItem>& kept = {});
  // Unpacks the row buffer into destination, reading the string items.
  void UnpackRecord(std::int32_t session, std::uint8_t* destination);

  // --- data items --------------------------------------------------------------
  TQBXRecordID WriteDataItem(std::int32_t session, const TQBXDataItemHeader& header,
                             TQBXTablePageKind kind, const std::uint8_t* stored) {
    return items_.WriteDataItem(session, header, kind, stored);
  }
  // A new buffer of the item's stored bytes (see TQBXDataItems).
  QBXMemPtr ReadDataItem(std::int32_t session, const TQBXRecordID& reference, std::int64_t& size,
                         TQBXDataItemHeader& header) {
    return items_.ReadDataItem(session, reference, size, header);
  }
  // Deletes the item whose reference stands at the field's record offset in
  // the row buffer (which holds the stored row).
  void DeleteDataItem(std::int32_t session, const TQBXFieldDef& field);

  TQBXTablePageMapsManager& PageMaps() { return maps_; }
  TQBXDataItems& DataItems() { return items_; }
  const TQBXRowLayout& Layout() const { return layout_; }
  std::int32_t DiskRecordBufferSize() const { return layout_.RowSize; }
  std::int32_t RecordsPerPage() const { return layout_.RecordsPerPage; }
  std::int32_t PageDataSize() const { return layout_.DataSize; }
  bool LargeRows() const { return layout_.LargeRows; }
  // The row buffer: the row last packed or read.
  std::uint8_t* RowBuffer() const { return row_buffer_.get(); }

 private:
  // Fixed-row layout (disk_fixed_rows.cpp).
  void InsertFixedRow(std::int32_t session, TQBXRecordID& id);
  void WriteFixedRow(std::int32_t session, const TQBXRecordID& id);
  void DeleteFixedRow(std::int32_t session, const TQBXRecordID& id);
  void ReadFixedRow(std::int32_t session, const TQBXRecordID& id, std::uint8_t* destination);
  bool FixedRowExists(std::int32_t session, const TQBXRecordID& id);
  // Large-row layout (disk_large_rows.cpp).
  void InsertLargeRow(std::int32_t session, TQBXRecordID& id);
  void WriteLargeRow(std::int32_t session, const TQBXRecordID& id);
  void DeleteLargeRow(std::int32_t session, const TQBXRecordID& id);
  void ReadLargeRow(std::int32_t session, const TQBXRecordID& id, std::uint8_t* destination);
  bool LargeRowExists(std::int32_t session, const TQBXRecordID& id);
  // Slot scans of a fixed-row page; 0xFFFF when none (disk_record_walk.cpp).
  enum class SlotScan { kFirst, kLast, kNext, kPrior };
  std::uint16_t ScanUsedSlot(std::int32_t session, std::int32_t page_no, SlotScan scan,
                             std::uint16_t from, bool& readable);
  // Moves the request to the first (kFirst) or last (kLast) used slot of a
  // row page; slot 0 in the large-row layout.
  std::uint8_t MoveToPage(std::int32_t session, std::int32_t page_no, SlotScan scan,
                          TQBXGetRecordRequest& request);
  std::uint8_t MoveFromBOF(TQBXGetRecordRequest& request);
  std::uint8_t MoveFromEOF(TQBXGetRecordRequest& request);
  std::uint8_t MoveFromPosition(TQBXGetRecordRequest& request);
  // What a walk keeps from page to page (disk_record_walk.cpp).
  struct WalkScratch;
  // Visits the used slots after the request's on its row page while the
  // hold keeps that page; false when visit said to stop. A row it cannot
  // take off the page ends the run there for GetRecord to read.
  bool VisitRestOfKeptPage(TQBXGetRecordRequest& request, const std::function<bool()>& visit,
                           const TQBXStoredRowTest* skip_test, WalkScratch& scratch);
  // The used slots from first on of the row page at data that lead leaves
  // (its field NULL, or the comparison holding), in order, into slots; the
  // last used slot from first on, -1 when none. offset: the lead's field in
  // a row. REQUIRES: every slot of the page fits it.
  std::int32_t SlotsTheLeadLeaves(const std::uint8_t* data, std::int32_t first,
                                  const TQBXStoredRowLead& lead, std::int32_t offset,
                                  std::vector<std::uint16_t>& slots) const;
  // The fields of a stored row for a skip test; strings are read into
  // scratch, a record-sized buffer.
  class StoredRow;
  // Reads the row at the request's position straight off the row page the
  // hold keeps; false, reading nothing, when the hold keeps another page or
  // the slot holds no row that fits it. Raises 10519 as GetRecord does for a
  // string that cannot be read.
  bool ReadFromKeptPage(TQBXGetRecordRequest& request);
  // Has the hold keep the request's row page; false, keeping no page, when
  // that is no row page of this table (the read that follows raises for
  // it). REQUIRES: the hold keeps pages for the request's session.
  bool KeepRowPage(const TQBXGetRecordRequest& request);
  // The row page page_no for the session, held: a page of the file that
  // carries this table's row-page header, else code is raised. slot: the
  // row about to be read from it, if any, whose bytes are asked for early.
  // hand_back, when not null, goes back to the cache in the same visit,
  // also when this raises. use kReadOnly: the row is only read, so the page
  // keeps no old image until a change takes it (most pages read are never
  // changed, and each image is a page of memory more).
  TQBXPage* GetRowPage(std::int32_t session, std::int32_t page_no, std::int32_t code,
                       std::int32_t slot = -1, TQBXPage* hand_back = nullptr,
                       TQBXPageUse use = TQBXPageUse::kMayChange);
  // Raises code when slot id.PageItemNo lies outside a row page.
  void CheckSlotInPage(const TQBXRecordID& id, std::int32_t code) const;
  // The row page of a fixed-row ID, held, whose slot holds a row; raises
  // code for a slot outside the page or a page that is not a row page, and
  // 10525 for a free slot.
  TQBXPage* GetUsedSlotPage(std::int32_t session, const TQBXRecordID& id, std::int32_t code);
  // Whether the field's place fits the row and the record buffer.
  bool FieldFits(const TQBXFieldDef& field) const;
  // Raises code when the field's place does not fit (FieldFits).
  void CheckFieldPlace(const TQBXFieldDef& field, std::int32_t code) const;
  // Packing steps (disk_record_packing.cpp).
  void WriteVariableField(std::int32_t session, const TQBXFieldDef& field, std::uint8_t* record);
  // Whether the item the row buffer references for the string field holds
  // the record's value, stored uncompressed; false too when it cannot be
  // read (the caller then replaces it as any changed value).
  bool StoredStringUnchanged(std::int32_t session, const TQBXFieldDef& field,
                             const std::uint8_t* record);
  // Reads the string or BLOB field whose item row (a stored row) references.
  void ReadVariableField(std::int32_t session, const TQBXFieldDef& field, const std::uint8_t* row,
                         std::uint8_t* destination);
  // Where each field of the table's definitions lies, worked out once: every
  // read row needs the same answers.
  struct FieldPlace {
    enum Kind : std::uint8_t { kFixed, kBlob, kString };
    const TQBXFieldDef* field;
    std::int32_t field_no;
    Kind kind;
    bool fits;  // FieldFits: a field that does not raises when read
  };
  // A fixed field that fits: its bytes copied as they stand.
  struct FixedCopy {
    std::int32_t field_no;
    std::int32_t record_offset;
    std::int32_t data_offset;
    std::int32_t size;
  };
  // The places, and the same sorted by what a row read does with them (in
  // field order), so that a read walks only the fields it copies or reads.
  struct RowPlan {
    std::vector<FieldPlace> places;   // one per field
    std::vector<FixedCopy> fixed;     // the fixed fields, when all fit
    std::vector<FieldPlace> blobs;    // the BLOB fields, when all fit
    std::vector<FieldPlace> strings;  // the string fields, when all fit
    std::vector<FieldPlace> items;    // the BLOB and string fields, in field order, fitting or not
    bool all_fit = true;              // else a read goes by places, raising for a misfit
  };
  // The plan of the table's current definitions. The table replaces its
  // definitions with a new list of new objects, so the list's address, its
  // first definition's and its count tell a stale plan.
  const RowPlan& FieldPlan();
  // FieldPlan for the table's definitions the caller has at hand.
  const RowPlan& FieldPlan(const TQBXFieldDefs& fields);
  // Builds the plan for fields anew (first: their first definition); kept
  // out of FieldPlan, which every row read calls.
  void MakeFieldPlan(const TQBXFieldDefs& fields, const void* first);
  // UnpackRecord from a stored row elsewhere, by plan (FieldPlan, asked for
  // once for many rows): a row on a page the scan keeps is read where it
  // stands, not through a copy just written (whose bytes would be read back
  // before the copy has landed).
  void UnpackRow(const RowPlan& plan, std::int32_t session, const std::uint8_t* row,
                 std::uint8_t* destination);
  // The steps of a plan whose fields all fit; unread, when not null, holds
  // NULL bits of fields left out, set in the destination's bitmap.
  void UnpackPlannedFields(const RowPlan& plan, std::int32_t session, const std::uint8_t* row,
                           std::uint8_t* destination, const std::uint8_t* unread);
  // A read that fills only the fields SetFieldsToRead marks (every other
  // one left out): the table's plan cut down to them, and the NULL bits that
  // stand for the others.
  struct MarkedPlan {
    RowPlan plan;
    std::vector<std::uint8_t> unread;  // NULL bitmap: set for each field left out
    std::vector<std::uint8_t> marks;   // the marks it was made for
    std::uint64_t made_from = 0;       // the plan_generation_ of field_plan_ it was cut from
  };
  // The marked plan for the marks in force, cut from field_plan_ (whose
  // fields all fit) again only when the marks or field_plan_ changed.
  const MarkedPlan& PlanForMarks();
  // UnpackRow for a plan with a field that does not fit, field by field.
  void UnpackRowByPlaces(const std::vector<FieldPlace>& places, std::int32_t session,
                         const std::uint8_t* row, std::uint8_t* destination);
  // Reads the string field of place into destination, as UnpackRow does.
  void UnpackString(const FieldPlace& place, std::int32_t session, const std::uint8_t* row,
                    std::uint8_t* destination);

  TQBXTableData& table_;                   // borrowed: the table, its fields and names
  TQBXPageManager& pages_;                 // borrowed: the database's page cache
  TQBXPageRereadCheck reread_check_;       // the table's NeedsPageReread
  TQBXTablePageMapsManager maps_;          // the table's page maps
  TQBXDataItems items_;                    // the table's data items
  TQBXRowLayout layout_;                   // S, D, R and the layout decision
  std::int32_t record_buffer_size_;        // the table's record data size
  QBXMemPtr row_buffer_;                   // S bytes: the row being packed or read
  // Where a storage-order walk copies the row of the slot it stops at, while
  // it holds the page anyway; null outside GetRecord.
  std::uint8_t* walk_row_destination_ = nullptr;
  bool walk_row_read_ = false;             // the walk copied the row
  TQBXScanPageHold row_hold_;              // the row page a scan keeps
  RowPlan field_plan_;                     // see FieldPlan
  const void* plan_fields_ = nullptr;      // the definitions field_plan_ was made for
  std::uint64_t plan_generation_ = 0;      // raised each time field_plan_ is made anew
  MarkedPlan marked_plan_;                 // see PlanForMarks
  const void* plan_first_field_ = nullptr;
  std::vector<std::uint8_t> compare_buffer_;  // a stored string read back (StoredStringUnchanged)
  std::vector<KeptItem> kept_;                // UpdateRecord's kept items, reused row after row
};

}  // namespace qbx
