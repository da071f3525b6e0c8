// Reading records in storage order: ascending row page, then ascending slot.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/value_conversion.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/disk/files/held_page.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/rows/row_errors.h"

namespace qbx {

namespace {

enum TQBXGetRecordResult : std::uint8_t { kFound = 0, kBOF = 1, kEOF = 2, kNone = 3 };
enum TQBXGetRecordDirection : std::uint8_t { kCurrent = 0, kNext = 1, kPrior = 2 };
constexpr std::uint16_t kNoSlot = 0xFFFF;

}  // namespace

std::uint16_t TQBXDiskRecordManager::ScanUsedSlot(std::int32_t session, std::int32_t page_no,
                                                  SlotScan scan, std::uint16_t from,
                                                  bool& readable) {
  std::optional<TQBXReadPage> page;
  try {
    page.emplace(pages_, row_hold_, session, page_no,
                 [&](TQBXPage* hand_back) {
                   return GetRowPage(session, page_no, 10518, -1, hand_back, TQBXPageUse::kReadOnly);
                 });
  } catch (const EQBXException&) {
    readable = false;
    return kNoSlot;
  }
  readable = true;
  const std::uint8_t* bitmap = page->get()->GetData();
  const std::int32_t per_page = layout_.RecordsPerPage;
  std::int32_t slot = kNoSlot;
  switch (scan) {
    case SlotScan::kFirst:
    case SlotScan::kNext:
      for (std::int32_t s = scan == SlotScan::kFirst ? 0 : from + 1; s < per_page; ++s) {
        if (!IsSlotFree(bitmap, s)) {
          slot = s;
          break;
        }
      }
      break;
    case SlotScan::kLast:
    case SlotScan::kPrior:
      for (std::int32_t s = scan == SlotScan::kLast ? per_page - 1 : from - 1; s >= 0; --s) {
        if (s < per_page && !IsSlotFree(bitmap, s)) {
          slot = s;
          break;
        }
      }
      break;
  }
  // A row that does not fit the page is left to ReadRow, which raises for it.
  if (slot != kNoSlot && walk_row_destination_ != nullptr &&
      layout_.SlotOffset(slot) + layout_.RowSize <= layout_.DataSize) {
    std::memcpy(walk_row_destination_, page->get()->GetData() + layout_.SlotOffset(slot),
                static_cast<std::size_t>(layout_.RowSize));
    walk_row_read_ = true;
  }
  page->Put();
  return static_cast<std::uint16_t>(slot);
}

std::uint8_t TQBXDiskRecordManager::MoveToPage(std::int32_t session, std::int32_t page_no,
                                               SlotScan scan, TQBXGetRecordRequest& request) {
  std::uint16_t slot = 0;
  if (!layout_.LargeRows) {
    bool readable = false;
    slot = ScanUsedSlot(session, page_no, scan, 0, readable);
    if (!readable || slot == kNoSlot) return kNone;
  }
  request.SetPosition(TQBXRecordID{page_no, slot});
  return kFound;
}

std::uint8_t TQBXDiskRecordManager::MoveFromBOF(TQBXGetRecordRequest& request) {
  if (request.Direction == kPrior) return kBOF;
  if (request.Direction != kNext) return kNone;
  const std::int32_t page_no = maps_.FirstRowPage(request.SessionID);
  if (page_no < 0) return kEOF;
  return MoveToPage(request.SessionID, page_no, SlotScan::kFirst, request);
}

std::uint8_t TQBXDiskRecordManager::MoveFromEOF(TQBXGetRecordRequest& request) {
  if (request.Direction == kNext) return kEOF;
  if (request.Direction != kPrior) return kNone;
  const std::int32_t page_no = maps_.LastRowPage(request.SessionID);
  if (page_no < 0) return kBOF;
  return MoveToPage(request.SessionID, page_no, SlotScan::kLast, request);
}

std::uint8_t TQBXDiskRecordManager::MoveFromPosition(TQBXGetRecordRequest& request) {
  if (request.Direction == kCurrent) return kFound;
  const std::int32_t session = request.SessionID;
  const TQBXRecordID at = request.Position();
  const bool forward = request.Direction == kNext;
  if (!layout_.LargeRows) {
    // The current page may have lost its last row (and been freed) since the
    // position was taken: then the walk goes on with the next row page.
    bool readable = false;
    const std::uint16_t slot = ScanUsedSlot(session, at.PageNo,
                                            forward ? SlotScan::kNext : SlotScan::kPrior,
                                            at.PageItemNo, readable);
    if (readable && slot != kNoSlot) {
      request.SetPosition(TQBXRecordID{at.PageNo, slot});
      return kFound;
    }
  }
  const std::int32_t page_no =
      forward ? maps_.NextRowPage(session, at.PageNo) : maps_.PriorRowPage(session, at.PageNo);
  if (page_no < 0) return forward ? kEOF : kBOF;
  return MoveToPage(session, page_no, forward ? SlotScan::kFirst : SlotScan::kLast, request);
}

bool TQBXDiskRecordManager::ReadFromKeptPage(TQBXGetRecordRequest& request) {
  const TQBXPage* page = row_hold_.KeptPage(request.PageNo);
  const std::int32_t slot = request.PageItemNo;
  // A free slot or a row that does not fit is left to ReadRow, which raises for it.
  if (page == nullptr || slot >= layout_.RecordsPerPage || IsSlotFree(page->GetData(), slot) ||
      layout_.SlotOffset(slot) + layout_.RowSize > layout_.DataSize) {
    return false;
  }
  const std::uint8_t* row = page->GetData() + layout_.SlotOffset(slot);
  const TQBXFieldDefs& fields = table_.FieldDefs();
  if (!fields.HasBlobOrVarStringFields) {
    std::memcpy(request.RecordBuffer, row, static_cast<std::size_t>(layout_.RowSize));
    return true;
  }
  try {
    UnpackRow(FieldPlan(fields), request.SessionID, row, request.RecordBuffer);
  } catch (const EQBXException&) {
    RaiseRecordLoad(10519, table_.TableName(), request.SessionID, request.PageNo, slot);
  }
  return true;
}

bool TQBXDiskRecordManager::KeepRowPage(const TQBXGetRecordRequest& request) {
  const std::int32_t session = request.SessionID;
  const std::int32_t page_no = request.PageNo;
  const std::int32_t slot = request.PageItemNo;
  try {
    row_hold_.Take(page_no, [&](TQBXPage* hand_back) {
      return GetRowPage(session, page_no, 10526, slot, hand_back);
    });
  } catch (const EQBXException&) {
    return false;
  }
  return true;
}

void TQBXDiskRecordManager::GetRecord(TQBXGetRecordRequest& request) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // The row at a position on the page a scan keeps is read where it stands:
  // taking the page from the cache again would cost more than the row.
  // A row on another page takes that page for the hold first: read from
  // there, its row needs no copy through the row buffer.
  if (request.Direction == kCurrent && request.AtBOF == 0 && request.AtEOF == 0 &&
      !layout_.LargeRows && row_hold_.Keeps(request.SessionID) &&
      (ReadFromKeptPage(request) || (KeepRowPage(request) && ReadFromKeptPage(request)))) {
    request.Result = kFound;
    return;
  }
  const bool variable = table_.FieldDefs().HasBlobOrVarStringFields;
  // The slot scan that finds the row copies it too: the page is taken once.
  struct WalkRow {
    TQBXDiskRecordManager& records;
    ~WalkRow() { records.walk_row_destination_ = nullptr; }
  } walk_row{*this};
  walk_row_destination_ = variable ? row_buffer_.get() : request.RecordBuffer;
  walk_row_read_ = false;
  std::uint8_t result = kNone;
  if (request.AtBOF != 0) {
    result = MoveFromBOF(request);
    if (result == kFound) request.AtBOF = 0;
  } else if (request.AtEOF != 0) {
    result = MoveFromEOF(request);
    if (result == kFound) request.AtEOF = 0;
  } else {
    result = MoveFromPosition(request);
  }
  walk_row_destination_ = nullptr;
  if (result == kFound) {
    const TQBXRecordID at = request.Position();
    try {
      if (variable) {
        if (!walk_row_read_) ReadRow(request.SessionID, at, row_buffer_.get());
        UnpackRecord(request.SessionID, request.RecordBuffer);
      } else if (!walk_row_read_) {
        ReadRow(request.SessionID, at, request.RecordBuffer);
      }
    } catch (const EQBXException&) {
      RaiseRecordLoad(variable ? 10519 : 10518, table_.TableName(), request.SessionID, at.PageNo,
                      at.PageItemNo);
    }
  }
  request.Result = result;
}

// A stored row's fields as UnpackRow would put them into a record buffer.
class TQBXDiskRecordManager::StoredRow final : public TQBXStoredRowFields {
 public:
  StoredRow(TQBXDiskRecordManager& records, const std::vector<FieldPlace>& plan,
            std::int32_t session)
      : records_(records),
        plan_(plan),
        session_(session),
        scratch_(static_cast<std::size_t>(records.record_buffer_size_)),
        in_place_(plan.size()) {
    // A fixed field that fits is copied as it stands by UnpackRow.
    for (std::size_t n = 0; n < plan.size(); ++n) {
      if (plan[n].kind != FieldPlace::kFixed || !plan[n].fits) continue;
      in_place_[n].offset = plan[n].field->RecordOffset;
      in_place_[n].size = plan[n].field->DataSize;
    }
  }

  void SetRow(const std::uint8_t* row) {
    row_ = row;
    SetRowInPlace(row, in_place_.data(), in_place_.size());
  }

  // The offset in the row of field n when it lies there, size bytes, as in
  // a record buffer; nullopt when it does not.
  std::optional<std::int32_t> InPlaceOffset(std::int32_t n, std::int32_t size) const {
    if (n < 0 || static_cast<std::size_t>(n) >= in_place_.size()) return std::nullopt;
    const InPlace& place = in_place_[static_cast<std::size_t>(n)];
    if (place.size <= 0 || place.size != size) return std::nullopt;
    return place.offset;
  }

 protected:
  bool OtherField(std::int32_t n, const std::uint8_t*& data, std::int32_t& size,
                  bool& null) override {
    if (n < 0 || static_cast<std::size_t>(n) >= plan_.size()) return false;
    const FieldPlace& place = plan_[static_cast<std::size_t>(n)];
    const TQBXFieldDef& field = *place.field;
    // A field that does not fit raises when the row is read: left to that read.
    if (!place.fits || place.kind == FieldPlace::kBlob) return false;
    null = IsNullBit(n, row_);
    size = field.DataSize;
    if (null) {
      data = nullptr;
      return true;
    }
    if (place.kind == FieldPlace::kFixed) {
      data = row_ + field.RecordOffset;
      return true;
    }
    // A string whose item cannot be read is left to the read of the row,
    // which raises or (repairing) reads it NULL.
    try {
      records_.ReadVariableField(session_, field, row_, scratch_.data());
    } catch (const EQBXException&) {
      return false;
    }
    data = scratch_.data() + field.DataOffset;
    return true;
  }

  // A narrow string stored as it is is compared on its item's bytes where
  // they lie: no copy into a field, no zeroes after it.
  bool OtherText(std::int32_t n, const std::uint8_t*& data, std::int32_t& size,
                 bool& null) override {
    if (n < 0 || static_cast<std::size_t>(n) >= plan_.size()) return false;
    const FieldPlace& place = plan_[static_cast<std::size_t>(n)];
    const TQBXFieldDef& field = *place.field;
    if (!place.fits || place.kind != FieldPlace::kString || field.BaseType != kBaseString ||
        field.BlobCompressionAlgorithm != caNone || IsNullBit(n, row_)) {
      return OtherField(n, data, size, null);
    }
    TQBXDataItemHeader header;
    const std::uint8_t* bytes = nullptr;
    std::int64_t stored = 0;
    try {
      if (!records_.items_.ViewKeptSmallItem(session_, LoadRecordID(row_ + field.RecordOffset),
                                             header, bytes, stored)) {
        return OtherField(n, data, size, null);
      }
    } catch (const EQBXException&) {
      return false;
    }
    // A value longer than its field raises when the row is read: left to that read.
    if (stored > field.DataSize) return false;
    // Read into a field, the item's last byte becomes its terminator.
    null = false;
    data = bytes;
    size = static_cast<std::int32_t>(std::max<std::int64_t>(stored - 1, 0));
    return true;
  }

 private:
  TQBXDiskRecordManager& records_;
  const std::vector<FieldPlace>& plan_;
  std::int32_t session_;
  std::vector<std::uint8_t> scratch_;  // a record buffer for the strings read
  std::vector<InPlace> in_place_;      // by field number
  const std::uint8_t* row_ = nullptr;  // the stored row, on its page
};

// Made once for a walk, not for each of its pages: the stored-row fields
// for its test (the definitions cannot change while a scan holds the table,
// as it must to keep pages) and the slots a lead leaves.
struct TQBXDiskRecordManager::WalkScratch {
  std::optional<StoredRow> stored;
  std::vector<std::uint16_t> led_slots;
};

void TQBXDiskRecordManager::VisitRecordsForward(TQBXGetRecordRequest& request,
                                                const std::function<bool()>& visit,
                                                const TQBXStoredRowTest* skip_test) {
  request.Direction = kNext;
  WalkScratch scratch;
  for (;;) {
    // GetRecord finds the first row of each page and takes the page.
    GetRecord(request);
    if (request.Result != kFound || !visit()) return;
    if (!layout_.LargeRows && row_hold_.Keeps(request.SessionID) &&
        !VisitRestOfKeptPage(request, visit, skip_test, scratch)) {
      return;
    }
  }
}

std::int32_t TQBXDiskRecordManager::SlotsTheLeadLeaves(const std::uint8_t* data,
                                                      std::int32_t first,
                                                      const TQBXStoredRowLead& lead,
                                                      std::int32_t offset,
                                                      std::vector<std::uint16_t>& slots) const {
  const std::int32_t per_page = layout_.RecordsPerPage;
  slots.resize(static_cast<std::size_t>(std::max(per_page - first, 0)));
  std::size_t count = 0;
  std::int32_t last_used = -1;
  // Every slot's bytes are on the page: the free ones are read too, and
  // dropped by the sum rather than a branch the data would decide.
  for (std::int32_t slot = first; slot < per_page; ++slot) {
    const std::uint8_t* row = data + layout_.SlotOffset(slot);
    const bool used = !IsSlotFree(data, slot);
    const bool null = IsNullBit(lead.field_no, row);
    const bool holds = IntegerOrderAccepted(lead.accepted_orders,
                                            LoadInteger(row + offset, lead.type), lead.constant);
    slots[count] = static_cast<std::uint16_t>(slot);
    count += static_cast<std::size_t>(used & (null | holds));
    last_used = used ? slot : last_used;
  }
  slots.resize(count);
  return last_used;
}

bool TQBXDiskRecordManager::VisitRestOfKeptPage(TQBXGetRecordRequest& request,
                                                const std::function<bool()>& visit,
                                                const TQBXStoredRowTest* skip_test,
                                                WalkScratch& scratch) {
  const std::int32_t session = request.SessionID;
  const std::int32_t page_no = request.PageNo;
  const bool variable = table_.FieldDefs().HasBlobOrVarStringFields;
  // Asked once for the page: the definitions cannot change while a scan
  // holds the table, as it must to keep pages.
  const RowPlan& plan = FieldPlan();
  std::optional<StoredRow>& stored = scratch.stored;
  if (skip_test != nullptr && *skip_test && !stored) stored.emplace(*this, plan.places, session);
  // Held from row to row while rows are passed over; let go while visit runs.
  std::unique_lock<std::recursive_mutex> guard(mutex_);
  const std::int32_t first = request.PageItemNo + 1;
  // With a lead, the test is asked only of the rows it leaves, found in one
  // pass over the page: a row it turns down is one the test would.
  std::vector<std::uint16_t>& led_slots = scratch.led_slots;
  std::int32_t last_used = -1;
  bool led = false;
  if (stored && skip_test->lead &&
      layout_.SlotOffset(layout_.RecordsPerPage - 1) + layout_.RowSize <= layout_.DataSize) {
    const TQBXStoredRowLead& lead = *skip_test->lead;
    const std::optional<std::int32_t> offset = stored->InPlaceOffset(lead.field_no, lead.size);
    const TQBXPage* page = row_hold_.KeptPage(page_no);
    if (offset && page != nullptr) {
      last_used = SlotsTheLeadLeaves(page->GetData(), first, lead, *offset, led_slots);
      led = true;
    }
  }
  const std::size_t count = led ? led_slots.size()
                                : static_cast<std::size_t>(std::max(layout_.RecordsPerPage - first, 0));
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t slot = led ? led_slots[k] : first + static_cast<std::int32_t>(k);
    if (!guard.owns_lock()) guard.lock();
    // Asked for every row: a read that visit makes may move the hold on.
    const TQBXPage* page = row_hold_.KeptPage(page_no);
    if (page == nullptr) return true;
    if (IsSlotFree(page->GetData(), slot)) continue;
    if (layout_.SlotOffset(slot) + layout_.RowSize > layout_.DataSize) return true;
    const std::uint8_t* row = page->GetData() + layout_.SlotOffset(slot);
    // Set for a row passed over too: the walk goes on after it.
    request.SetPosition(TQBXRecordID{page_no, static_cast<std::uint16_t>(slot)});
    TQBXStoredRowVerdict verdict = TQBXStoredRowVerdict::kRead;
    if (stored) {
      stored->SetRow(row);
      verdict = (*skip_test)(*stored);
      if (verdict == TQBXStoredRowVerdict::kPassOver) continue;
    }
    if (verdict == TQBXStoredRowVerdict::kVisitUnread) {
      // Nothing to copy or unpack.
    } else if (!variable) {
      std::memcpy(request.RecordBuffer, row, static_cast<std::size_t>(layout_.RowSize));
    } else {
      try {
        UnpackRow(plan, session, row, request.RecordBuffer);
      } catch (const EQBXException&) {
        RaiseRecordLoad(10519, table_.TableName(), session, page_no, slot);
      }
    }
    // The lock is not held while the row is tested: visit may read other tables.
    guard.unlock();
    if (!visit()) return false;
  }
  // The rows the lead turned down after the last one tested are passed over
  // as well, while the hold keeps the page (as the rows are asked for above).
  if (led && last_used >= first) {
    if (!guard.owns_lock()) guard.lock();
    if (row_hold_.KeptPage(page_no) != nullptr && last_used > request.PageItemNo) {
      request.SetPosition(TQBXRecordID{page_no, static_cast<std::uint16_t>(last_used)});
    }
  }
  return true;
}

void TQBXDiskRecordManager::StartKeepingScanPages(std::int32_t session) {
  row_hold_.Start(session);
  items_.StartKeepingPages(session);
}

void TQBXDiskRecordManager::StopKeepingScanPages() noexcept {
  row_hold_.Stop();
  items_.StopKeepingPages();
}

bool TQBXDiskRecordManager::CollectPositions(std::int32_t session, std::int64_t limit,
                                             std::vector<TQBXRecordID>& positions) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  TQBXGetRecordRequest request;
  request.SessionID = session;
  request.Direction = kNext;
  // The slot bitmaps alone tell where the rows are.
  for (std::uint8_t result = MoveFromBOF(request);
       result == kFound && static_cast<std::int64_t>(positions.size()) < limit;
       result = MoveFromPosition(request)) {
    positions.push_back(request.Position());
  }
  return true;
}

}  // namespace qbx
