// The abstract record manager that stores a table's records, and the
// get-record request by which records are read in storage or index order.
//
// Get-record request (packed, passed by reference through the record
// manager, the indexes and the record set):
//
//   offset  width  field
//   0       4      session ID (int32)
//   4       1      direction: 0 current, 1 next, 2 prior
//   5       4      index ID (int32): ObjectID of the ordering index, -1 storage order
//   9       4      PageNo (int32)      } the position; on success the record found
//   13      2      PageItemNo (uint16) }
//   15      8      record buffer (pointer): where the record's data is copied
//   23      1      at-BOF flag
//   24      1      at-EOF flag
//   25      1      result: 0 found, 1 BOF reached, 2 EOF reached, 3 no record
//
// Thread safety: a record manager has a critical section of its own (Lock,
// Unlock) that engines take around reads that may race their writers; the
// table object's critical section surrounds every call made for a cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/record_id.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"

namespace qbx {

class TQBXStream;

#pragma pack(push, 1)
struct TQBXGetRecordRequest {
  std::int32_t SessionID = -1;
  std::uint8_t Direction = 0;      // TQBXGetRecordDirection
  std::int32_t IndexID = -1;
  std::int32_t PageNo = 0;
  std::uint16_t PageItemNo = 0;
  std::uint8_t* RecordBuffer = nullptr;  // borrowed
  std::uint8_t AtBOF = 0;
  std::uint8_t AtEOF = 0;
  std::uint8_t Result = 0;         // TQBXGetRecordResult

  TQBXRecordID Position() const { return TQBXRecordID{PageNo, PageItemNo}; }
  void SetPosition(const TQBXRecordID& id) {
    PageNo = id.PageNo;
    PageItemNo = id.PageItemNo;
  }
};
#pragma pack(pop)
static_assert(sizeof(TQBXGetRecordRequest) == 26, "a get-record request is 26 packed bytes");

// The fields of a row where it is stored, for a test put to the row before
// it is read whole (TQBXBaseRecordManager::VisitRecordsForward).
class TQBXStoredRowFields {
 public:
  // Field n (a table field number) as a read of the row puts it into a
  // record buffer: NULL, or its bytes (a string filling its field's size,
  // zeroes after its end). false when it cannot be told here: the row is
  // then read and tested whole.
  bool Field(std::int32_t n, const std::uint8_t*& data, std::int32_t& size, bool& null) {
    // A field lying in the row as in a record buffer is read without a call:
    // a scan asks for one of every row it tests.
    if (n >= 0 && static_cast<std::size_t>(n) < in_place_count_ && in_place_[n].size > 0) {
      null = IsNullBit(n, row_);
      size = in_place_[n].size;
      data = null ? nullptr : row_ + in_place_[n].offset;
      return true;
    }
    return OtherField(n, data, size, null);
  }
  // Narrow text field n as Field gives it, or in place of a copy the bytes
  // the text is read from where they lie: size of them (no more than
  // Field's), the text ending at the first zero byte or at the end. Only
  // for a test made before the next field is asked for.
  bool Text(std::int32_t n, const std::uint8_t*& data, std::int32_t& size, bool& null) {
    if (n >= 0 && static_cast<std::size_t>(n) < in_place_count_ && in_place_[n].size > 0) {
      return Field(n, data, size, null);
    }
    return OtherText(n, data, size, null);
  }

 protected:
  // Where a field's bytes lie in the stored row; size 0 for a field that
  // does not lie there as a record buffer holds it.
  struct InPlace {
    std::int32_t offset = 0;
    std::int32_t size = 0;
  };

  ~TQBXStoredRowFields() = default;

  // The row now tested, which holds its NULL bits as a record buffer does,
  // and its fields that lie in it, by field number.
  void SetRowInPlace(const std::uint8_t* row, const InPlace* in_place, std::size_t count) {
    row_ = row;
    in_place_ = in_place;
    in_place_count_ = count;
  }
  // Field for one that is not in place.
  virtual bool OtherField(std::int32_t n, const std::uint8_t*& data, std::int32_t& size,
                          bool& null) = 0;
  // Text for one that is not in place; the copy OtherField makes unless
  // overridden.
  virtual bool OtherText(std::int32_t n, const std::uint8_t*& data, std::int32_t& size,
                         bool& null) {
    return OtherField(n, data, size, null);
  }

 private:
  const std::uint8_t* row_ = nullptr;
  const InPlace* in_place_ = nullptr;
  std::size_t in_place_count_ = 0;
};

// What a test put to a stored row tells the walk to do with it.
enum class TQBXStoredRowVerdict : std::uint8_t {
  kPassOver,     // the visit would not take it: neither read nor visited
  kRead,         // read it, and let the visit decide
  kVisitUnread,  // the visit takes it on its position alone: visited unread
};

// Whether a comparison holding for the orders in accepted (a bit per
// kCompareEqual, kCompareLess, kCompareGreater) holds for value against
// constant.
inline bool IntegerOrderAccepted(std::uint8_t accepted, std::int64_t value, std::int64_t constant) {
  const std::uint8_t order =
      value == constant ? kCompareEqual : (value < constant ? kCompareLess : kCompareGreater);
  return (accepted >> order) & 1U;
}

// The comparison a stored-row test asks first, when it is of an integer
// field with a present integer constant: a row whose field is present and
// fails it is one the test turns down, whatever else it would ask. A walk
// may then pass over such rows without asking the test.
struct TQBXStoredRowLead {
  std::int32_t field_no = -1;
  std::int32_t size = 0;             // the field's size, as the test reads it
  BaseFieldType type = kBaseNone;    // an integer storage type
  std::int64_t constant = 0;
  std::uint8_t accepted_orders = 0;  // for IntegerOrderAccepted
};

// The test a walk puts to each stored row, and its lead when it has one.
struct TQBXStoredRowTest {
  std::function<TQBXStoredRowVerdict(TQBXStoredRowFields&)> test;
  std::optional<TQBXStoredRowLead> lead;

  explicit operator bool() const { return static_cast<bool>(test); }
  TQBXStoredRowVerdict operator()(TQBXStoredRowFields& row) const { return test(row); }
};

// What a read told to fill only some fields leaves out of the others: their
// strings and BLOBs alone, or every one of them.
enum class TQBXUnmarkedFields : std::uint8_t { kVariableLeftOut, kAllLeftOut };

class TQBXBaseRecordManager {
 public:
  TQBXBaseRecordManager() = default;
  virtual ~TQBXBaseRecordManager() = default;
  TQBXBaseRecordManager(const TQBXBaseRecordManager&) = delete;
  TQBXBaseRecordManager& operator=(const TQBXBaseRecordManager&) = delete;

  // Records stored.
  virtual std::int64_t GetRecordCount() { return record_count_; }
  // Removes every record for the session.
  virtual void EmptyRecords(std::int32_t session) = 0;
  // Stores a record buffer for the session and gives its ID; true on success.
  virtual bool InsertRecord(std::int32_t session, const std::uint8_t* record, TQBXRecordID& id) = 0;
  // Rewrites the record at id; true on success.
  virtual bool UpdateRecord(std::int32_t /*session*/, const TQBXRecordID& /*id*/,
                            const std::uint8_t* /*record*/) {
    return false;
  }
  // Whether PatchFixedFields rewrites records for this manager.
  virtual bool CanPatchFixedFields() const { return false; }
  // Rewrites only the fixed-size fields marked in fields (a nonzero byte per
  // field number) of the stored record at id, NULL bits included, from
  // record; every other stored value stays as it is, whatever record holds
  // for it. Only for a manager whose CanPatchFixedFields is true.
  virtual void PatchFixedFields(std::int32_t /*session*/, const TQBXRecordID& /*id*/,
                                const std::uint8_t* /*record*/,
                                const std::vector<std::uint8_t>& /*fields*/) {
    throw EQBXException::Create(10517, "Error - this record store cannot patch fields");
  }
  // Deletes the record at id; true on success.
  virtual bool DeleteRecord(std::int32_t /*session*/, const TQBXRecordID& /*id*/) { return false; }
  // Whether a live record is at id.
  virtual bool RecordExists(std::int32_t session, const TQBXRecordID& id) = 0;
  // Answers a request in storage order; direction 0 reads the record at the
  // request's position.
  virtual void GetRecord(TQBXGetRecordRequest& request) = 0;
  // Reads on from the request's position (from the start with AtBOF) in
  // storage order, one record after another into the request's buffer, and
  // hands each to visit, the request holding its position; ends when visit
  // answers false (Result found, at that record) or with the result of the
  // first read that finds none. A manager may read a run of records at less
  // cost than one GetRecord each, and may pass over, unread and unvisited,
  // a row for which skip_test (when given) answers kPassOver, and visit
  // unread (the buffer as it was) one it answers kVisitUnread for. Base:
  // GetRecord, direction next, in a loop.
  virtual void VisitRecordsForward(TQBXGetRecordRequest& request,
                                   const std::function<bool()>& visit,
                                   const TQBXStoredRowTest* /*skip_test*/ = nullptr) {
    request.Direction = 1;
    for (;;) {
      GetRecord(request);
      if (request.Result != 0 || !visit()) return;
    }
  }
  // Appends the positions of up to limit records in storage order, reading
  // no record; false when the manager cannot walk without reading.
  virtual bool CollectPositions(std::int32_t /*session*/, std::int64_t /*limit*/,
                                std::vector<TQBXRecordID>& /*positions*/) {
    return false;
  }
  // Record number of a position in storage order.
  virtual std::int64_t GetRecNoByPosition(const TQBXRecordID& id) = 0;
  virtual void LoadFromStream(TQBXStream& /*stream*/) {}
  virtual void SaveToStream(TQBXStream& /*stream*/) {}
  // Places one record read from a stream; slot carries the engine's walk.
  virtual void PutLoadedRecord(const std::uint8_t* /*record*/, std::int64_t& /*slot*/) {}

  // From now on the manager may keep the pages it reads for the session
  // taken from one read to the next. REQUIRES: a scan under the table's
  // critical section and read lock, with nothing changing the table until
  // StopKeepingScanPages; a change of the manager's own stops keeping.
  virtual void StartKeepingScanPages(std::int32_t /*session*/) {}
  // Hands back what StartKeepingScanPages kept; never throws.
  virtual void StopKeepingScanPages() noexcept {}

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  // While set, reads into buffer need fill only the fields marked (a
  // nonzero byte per field number) in fields: a manager may leave the others
  // out, marked NULL; with kVariableLeftOut it reads every fixed-size field
  // all the same. Reads into other buffers stay whole. Both borrowed;
  // nullptr clears the setting.
  void SetFieldsToRead(const std::uint8_t* buffer, const std::vector<std::uint8_t>* fields,
                       TQBXUnmarkedFields unmarked = TQBXUnmarkedFields::kVariableLeftOut) {
    partial_buffer_ = buffer;
    fields_to_read_ = fields;
    unmarked_ = unmarked;
  }

 protected:
  // Whether a read into buffer must fill field n (see SetFieldsToRead).
  bool MustReadField(const std::uint8_t* buffer, std::int32_t n) const {
    return fields_to_read_ == nullptr || buffer != partial_buffer_ ||
           static_cast<std::size_t>(n) >= fields_to_read_->size() || (*fields_to_read_)[n] != 0;
  }

  std::recursive_mutex mutex_;    // serialises reads against the engine's writers
  std::int64_t record_count_ = 0; // the table's record count
  const std::uint8_t* partial_buffer_ = nullptr;               // borrowed
  const std::vector<std::uint8_t>* fields_to_read_ = nullptr;  // borrowed
  TQBXUnmarkedFields unmarked_ = TQBXUnmarkedFields::kVariableLeftOut;  // with fields_to_read_
};

// While alive, reads into buffer fill only the fields marked in fields (see
// TQBXBaseRecordManager::SetFieldsToRead). Does nothing without a manager or
// with no marks, so reads stay whole.
class TQBXFieldsToReadScope {
 public:
  TQBXFieldsToReadScope(TQBXBaseRecordManager* records, const std::uint8_t* buffer,
                        const std::vector<std::uint8_t>& fields,
                        TQBXUnmarkedFields unmarked = TQBXUnmarkedFields::kVariableLeftOut)
      : records_(fields.empty() ? nullptr : records) {
    if (records_ != nullptr) records_->SetFieldsToRead(buffer, &fields, unmarked);
  }
  ~TQBXFieldsToReadScope() { End(); }
  // Reads are whole again from here on.
  void End() {
    if (records_ != nullptr) records_->SetFieldsToRead(nullptr, nullptr);
    records_ = nullptr;
  }
  TQBXFieldsToReadScope(const TQBXFieldsToReadScope&) = delete;
  TQBXFieldsToReadScope& operator=(const TQBXFieldsToReadScope&) = delete;

 private:
  TQBXBaseRecordManager* records_;  // borrowed; null once ended or when inactive
};

// While alive, the manager may keep the pages a scan reads taken (see
// TQBXBaseRecordManager::StartKeepingScanPages); hands them back on every
// way out. Does nothing without a manager.
class TQBXScanPagesScope {
 public:
  TQBXScanPagesScope(TQBXBaseRecordManager* records, std::int32_t session) : records_(records) {
    if (records_ != nullptr) records_->StartKeepingScanPages(session);
  }
  ~TQBXScanPagesScope() {
    if (records_ != nullptr) records_->StopKeepingScanPages();
  }
  TQBXScanPagesScope(const TQBXScanPagesScope&) = delete;
  TQBXScanPagesScope& operator=(const TQBXScanPagesScope&) = delete;

 private:
  TQBXBaseRecordManager* records_;  // borrowed; null when inactive
};

}  // namespace qbx
