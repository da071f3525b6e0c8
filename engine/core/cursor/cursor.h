// The abstract cursor: one open view of one table in one session, between
// the dataset components (and the SQL processor) and the table-data layer.
//
// Record buffer (RecordBufferSize = D + 7 bytes), D = RecordDataSize:
//   +0      D  record data (NULL bitmap and fields, see field_defs.h)
//   +D      6  the record's TQBXRecordID
//   +D+6    1  bookmark flag (3 after an append)
// Key buffer (KeyBufferSize = D + 6 bytes): record data, then a TQBXRecordID.
// Saved position (TQBXCursorPosition, 8 bytes):
//   +0 1 BOF flag   +1 1 EOF flag   +2 6 TQBXRecordID
//
// Field numbers are in cursor numbering (CursorFieldDefs, each definition
// carrying the number of the table field it shows) unless said otherwise.
//
// Thread safety: a cursor is used by one thread at a time; what it shares
// with other cursors lives in the table-data layer, which locks itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/record_id.h"
#include "engine/core/cursor/bulk_update_values.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"

namespace qbx {

class TQBXBaseSession;
class TQBXExpression;
struct TQBXLocatePlan;
class TQBXRecordBitmap;
class TQBXStream;
class TQBXVariant;

#pragma pack(push, 1)
struct TQBXCursorPosition {
  std::uint8_t AtBOF = 0;
  std::uint8_t AtEOF = 0;
  TQBXRecordID RecordID;
};
#pragma pack(pop)
static_assert(sizeof(TQBXCursorPosition) == 8, "a saved position is 8 packed bytes");

// A saved position in a block of the engine memory manager.
using TQBXCursorPositionPtr = std::unique_ptr<TQBXCursorPosition, QBXMemDeleter>;

// Status of the last BeginEdit, CancelEdit, PostRecord or DeleteRecord.
enum TQBXCursorStatus : std::int32_t {
  kCursorStatusOk = 0,
  kCursorStatusInsertFailed = -1,      // "Error adding record"
  kCursorStatusUpdateFailed = -2,      // "Error updating record: " + reason
  kCursorStatusDeleteFailed = -3,
  kCursorStatusConstraintFailed = -8,
  kCursorStatusEditRefused = -9,       // temporary table
  kCursorStatusDeleteRefused = -10,    // temporary table
  kCursorStatusCancelRefused = -11,    // temporary table
};

// GetRecord directions and results.
enum TQBXGetRecordDirection : std::uint8_t { kGetCurrent = 0, kGetNext = 1, kGetPrior = 2 };
enum TQBXGetRecordResult : std::uint8_t {
  kGetRecordOk = 0,
  kGetRecordBOF = 1,
  kGetRecordEOF = 2,
  kGetRecordNone = 3,
};

// BLOB stream modes of OpenBlob.
enum TQBXBlobMode : std::int32_t { kBlobWrite = 0, kBlobRead = 1, kBlobReadWrite = 2 };

// What GetSQLScript writes, in script order.
struct TQBXSQLScriptOptions {
  bool CreateTable = true;        // CREATE TABLE with columns and keys
  bool DropTableFirst = false;    // ... preceded by DROP TABLE
  bool CreateIndexes = true;      // CREATE INDEX for every non-primary index
  bool DropIndexesFirst = false;  // ... each preceded by DROP INDEX IF EXISTS
  bool InsertRecords = true;      // one INSERT per record the cursor shows
  bool IncludeBlobValues = true;  // BLOB columns in the INSERTs
  bool BracketNames = false;      // names in [ ] (a "]" inside doubled)
};

// Size of the bookmark-flag byte behind the record ID in a record buffer.
inline constexpr std::int32_t kBookmarkFlagSize = 1;
inline constexpr std::uint8_t kBookmarkFlagAppended = 3;

class TQBXCursor {
 public:
  // Asked for each record while a record set is built: accept or reject.
  using FilterRecordCallback = std::function<bool(const std::uint8_t* record_buffer)>;

  TQBXCursor() = default;
  TQBXCursor(const TQBXCursor&) = delete;
  TQBXCursor& operator=(const TQBXCursor&) = delete;
  virtual ~TQBXCursor();

  // --- the 63 operations, in slot order --------------------------------------
  virtual void CreateTable(TQBXFieldDefs& field_defs, TQBXIndexDefs& index_defs,
                           TQBXConstraintDefs& constraint_defs) = 0;
  virtual void DeleteTable(bool force) = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::string& new_name) = 0;
  // Base: renames the field in TableFieldDefs. Raises 30345 for an unknown
  // old name, 30346 when the new name is taken.
  virtual void RenameField(const std::string& old_name, const std::string& new_name);
  // Copies every readable record into a rebuilt table; log text in and out.
  virtual bool RepairTable(std::string& log, TQBXBaseSession* session) = 0;
  virtual void AddForeignKey(const TQBXConstraintDefForeignKey& definition) = 0;
  virtual void DeleteConstraint(const std::string& name,
                                const TQBXDeleteConstraintOptions& options) = 0;
  virtual void LoadTableFromStream(TQBXStream& stream) = 0;
  virtual void SaveTableToStream(TQBXStream& stream, bool compress, std::int32_t algorithm,
                                 std::int32_t mode) = 0;
  // The open table as SQL text that recreates it (see TQBXSQLScriptOptions).
  virtual std::string GetSQLScript(const TQBXSQLScriptOptions& options) = 0;
  virtual void InitFieldDefs() = 0;
  // The definitions are used only when the table is created on open.
  virtual void OpenTable(TQBXFieldDefs* field_defs, TQBXIndexDefs* index_defs,
                         TQBXConstraintDefs* constraint_defs) = 0;
  // Base: nothing.
  virtual void RefreshDefs() {}
  virtual void CloseTable() = 0;
  // Base: sets every NULL bit of the buffer; with defaults writes the
  // non-NULL default value of every table field.
  virtual void InitRecord(std::uint8_t* record_buffer, bool defaults);
  // Base: the cursor's own index definitions (empty when none).
  virtual TQBXIndexDefs& GetIndexDefs();
  virtual void AddIndex(const TQBXIndexDef& definition) = 0;
  virtual void DeleteIndex(const std::string& name) = 0;
  virtual void DeleteAllIndexes() = 0;
  // Name of an index matching the lists; empty when none.
  virtual std::string FindIndexForFields(const std::vector<std::string>& fields,
                                         const std::vector<std::string>& descending_fields,
                                         const std::vector<std::string>& case_insensitive_fields) = 0;
  // Raises 11394.
  virtual void ReservedOperation21();
  virtual bool BookmarkValid() = 0;
  virtual std::int64_t GetRecordCount() = 0;
  // Reads the record in direction into RecordBuffer; a TQBXGetRecordResult.
  virtual std::uint8_t GetRecord(std::uint8_t direction) = 0;
  // Reads each record the cursor shows, in its order, into record and calls
  // visit, in one pass that leaves the cursor where it stood; false, with
  // nothing visited, when the cursor offers no such pass (then its reads
  // serve). A filter on the table in storage order is what it serves.
  virtual bool VisitShownRecords(std::uint8_t* /*record*/, const std::function<void()>& /*visit*/) {
    return false;
  }
  virtual void SetRecNo(std::int64_t record_number) = 0;
  virtual std::int64_t GetRecNo() = 0;
  virtual void BeginInsert() = 0;
  virtual void BeginEdit() = 0;
  virtual void CancelEdit(bool cancelling_insert) = 0;
  virtual void PostRecord(bool append) = 0;
  virtual void DeleteRecord() = 0;
  virtual std::int32_t DeleteRecords() = 0;
  virtual std::int32_t UpdateRecords(const std::vector<std::string>& field_names,
                                     std::uint8_t flag,
                                     const TQBXBulkUpdateValues& values) = 0;
  virtual void ClearRecordBitmap() = 0;
  // Raises 11393.
  virtual void ReservedOperation35();
  virtual void SetProjection(const std::vector<std::string>& field_names,
                             const std::vector<std::string>& display_names) = 0;
  virtual void SetFilter(const std::string& text, bool case_insensitive, bool partial) = 0;
  virtual void ClearFilter() = 0;
  virtual bool Locate(const std::string& field_names,
                      const std::vector<const TQBXVariant*>& values, bool case_insensitive,
                      bool partial) = 0;
  virtual bool GotoKey(SearchCondition condition_type) = 0;
  virtual void CancelRange() = 0;
  // Limits the reads to the keys between start_key and end_key (null: an
  // open end) and drops the record set built for the old limits. The keys
  // stay the caller's.
  virtual void SetRange(const std::uint8_t* start_key, const std::uint8_t* end_key,
                        bool start_exclusive, bool end_exclusive, std::int32_t start_field_count,
                        std::int32_t end_field_count);
  // The cursor owns the expression from then on.
  virtual void SetFilterExpression(std::shared_ptr<TQBXExpression> expression) = 0;
  // Opens BLOB field n of the current record; the stream stays the cursor's.
  virtual TQBXStream* OpenBlob(bool for_new_record, std::int32_t n, std::int32_t mode) = 0;
  virtual void CloseBlob(std::int32_t n) = 0;
  virtual void FreeBlobs(bool only_writable) = 0;
  virtual std::int64_t GetLastAutoIncValue(std::int32_t n) = 0;
  virtual void SetAutoIncValue(std::int32_t n, std::int64_t value) = 0;
  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;
  // Inside the caller's read bracket: reads the first records of the
  // cursor's order ahead, for a reader that starts from the first record
  // after the bracket ends. Position and buffer stay. Base: nothing.
  virtual void ReadAheadFromFirst() {}
  // Sets FieldsToRead; a cursor forgets what it read under the old ones.
  virtual void SetFieldsToRead(std::vector<std::uint8_t> marks) { FieldsToRead = std::move(marks); }
  // The lock operations raise code when refused and do nothing inside a
  // transaction.
  virtual void LockTableShared(std::int32_t code) = 0;
  virtual void UnlockTableShared(std::int32_t code) = 0;
  virtual void LockTableIRW(std::int32_t code) = 0;
  virtual void UnlockTableIRW(std::int32_t code) = 0;
  virtual void LockTableRW(std::int32_t code) = 0;
  virtual void UnlockTableRW(std::int32_t code) = 0;
  virtual bool TryLockTableShared() = 0;
  virtual bool TryUnlockTableShared() = 0;
  virtual bool TryLockTableIRW() = 0;
  virtual bool TryUnlockTableIRW() = 0;
  virtual bool TryLockTableRW() = 0;
  virtual bool TryUnlockTableRW() = 0;

  // --- shared bodies -----------------------------------------------------
  // Stores the name and the ObjectID of the cursor's index of that name
  // (without regard to case); -1 when none.
  void SetIndexName(const std::string& name);
  // Whether field n is not NULL; copies it into destination (see
  // ReadRecordField). Raises 10005 for n outside the cursor's fields.
  bool GetFieldData(std::int32_t n, void* destination, const std::uint8_t* record_buffer) const;
  // The table field number of field n, for a reader that looks at the
  // stored bytes itself. Checks and raises as GetFieldData does.
  std::int32_t StoredFieldNumber(std::int32_t n) const;
  // Writes field n (see WriteRecordField); null source sets NULL. Raises 10006.
  void SetFieldData(std::int32_t n, const void* source, std::uint8_t* record_buffer) const;
  // Reads field n of RecordBuffer into value (copy false borrows the bytes).
  // In table numbering n indexes TableFieldDefs (bad n: 10317), else the
  // cursor's fields (10737). BLOB fields are read whole through their stream.
  void GetFieldValue(TQBXVariant& value, std::int32_t n, bool copy, bool table_numbering);
  // Reads BLOB field n (cursor numbering) whole into value, terminated.
  void ReadBlobValue(TQBXVariant& value, std::int32_t n);
  // Writes value into field n of record_buffer (RecordBuffer when null):
  // converted to the field's type, texts cut to the field on a character
  // boundary and terminated. Bad n raises 10318 / 10738; a non-NULL value
  // for a BLOB field raises 11589 / 11591.
  void SetFieldValue(const TQBXVariant& value, std::int32_t n, std::uint8_t* record_buffer,
                     bool table_numbering);

  // Buffers of RecordBufferSize / KeyBufferSize bytes from the memory manager.
  QBXMemPtr AllocRecordBuffer() const;
  void FreeRecordBuffer(QBXMemPtr& buffer) const { buffer.reset(); }
  QBXMemPtr AllocKeyBuffer() const;
  // Zero-fills a key buffer, then InitRecord without defaults.
  void InitKeyBuffer(std::uint8_t* key_buffer);

  void SetBOF();
  void SetEOF();
  TQBXCursorPositionPtr SavePosition() const;
  // The same position by value, for a caller that keeps it on its stack
  // (a lookup or a delete saves one for every record).
  TQBXCursorPosition Position() const;
  void RestorePosition(const TQBXCursorPosition& position);
  void FreePosition(TQBXCursorPositionPtr& position) const { position.reset(); }

  bool HasIndex() const { return IndexObjectID != -1; }
  bool HasKeyPosition() const { return GotoKeyFieldCount > 0; }
  bool HasFilter() const {
    return FilterTextExpression != nullptr || FilterExpression != nullptr ||
           static_cast<bool>(OnFilterRecord);
  }
  bool HasRange() const { return RangeStartKey != nullptr || RangeEndKey != nullptr; }
  // Reads go through the record set when this holds.
  bool HasScanConditions() const { return HasFilter() || HasRange() || HasKeyPosition(); }

  // Sets RecordDataSize, KeyBufferSize, RecordBufferSize and FirstFieldOffset
  // from TableFieldDefs (offsets computed). Raises EIntOverflow when the
  // record buffer size leaves int32.
  void CalcBufferSizes();

  // --- state ---------------------------------------------------------------
  TQBXBaseSession* Session = nullptr;  // borrowed
  std::string TableName;
  std::string IndexName;
  std::int32_t IndexObjectID = -1;     // -1: storage order
  std::int32_t MemoryTableAllocBy = 1000;
  bool Projected = false;
  // Table fields (a nonzero byte by table field number) the record steps
  // must fill; empty: every field. A cursor may leave the others NULL; its
  // edits and deletes read them first. Set through SetFieldsToRead.
  std::vector<std::uint8_t> FieldsToRead;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  bool TemporaryTable = false;
  bool DesignTime = false;
  bool TableOpen = false;
  bool KeepFieldDefs = false;
  bool KeepTemporaryTable = false;
  bool Repairing = false;
  // Set by the dataset before OpenTable when its read begins as soon as the
  // open is done: the open may lock for both at once. OpenTable clears it.
  bool ReadFollowsOpen = false;
  // The table layer's plan of the last Locate; dropped with the field layout.
  std::shared_ptr<TQBXLocatePlan> LocatePlan;
  bool KeepScanOrder = false;  // a record set keeps the order its search found

  std::uint8_t* RecordBuffer = nullptr;     // borrowed, set by the dataset
  std::uint8_t* OldRecordBuffer = nullptr;  // borrowed: the record before the edit
  std::uint8_t* ReadBuffer = nullptr;       // borrowed: work buffer of the table layer

  std::unique_ptr<TQBXConstraintDefs> CursorConstraintDefs;
  std::unique_ptr<TQBXFieldDefs> TableFieldDefs;   // offsets computed
  std::unique_ptr<TQBXFieldDefs> CursorFieldDefs;  // each with its TableFieldNo
  std::unique_ptr<TQBXIndexDefs> CursorIndexDefs;

  // Owned; shared_ptr only because the record set and the expressions are
  // defined by layers built on this one.
  std::shared_ptr<TQBXRecordBitmap> RecordSet;
  std::shared_ptr<TQBXExpression> FilterTextExpression;
  std::shared_ptr<TQBXExpression> FilterExpression;
  FilterRecordCallback OnFilterRecord;

  std::int32_t Status = kCursorStatusOk;
  std::string ErrorText;

  std::int32_t RecordDataSize = 0;    // D
  std::int32_t KeyBufferSize = 0;     // D + 6
  std::int32_t RecordBufferSize = 0;  // D + 7
  std::int32_t FirstFieldOffset = 0;  // size of the NULL bitmap

  std::uint8_t* GotoKeyBuffer = nullptr;  // borrowed
  std::int32_t GotoKeyFieldCount = 0;
  const std::uint8_t* RangeStartKey = nullptr;  // borrowed; null = open end
  const std::uint8_t* RangeEndKey = nullptr;
  bool RangeStartExclusive = false;
  bool RangeEndExclusive = false;
  std::int32_t RangeStartFieldCount = 0;
  std::int32_t RangeEndFieldCount = 0;
  std::uint8_t SearchOptions = 0;  // passed to the table's search

  TQBXRecordID RecordID;
  bool AtBOF = false;
  bool AtEOF = false;

 private:
  // Table field number of field n, checked against the list in use.
  std::int32_t TableFieldNumber(std::int32_t n, bool table_numbering, std::int32_t code) const;
};

}  // namespace qbx
