// TQBXDataSet: the engine's dataset. It supplies every buffer, bookmark and
// navigation step the host's TDataSet leaves to a descendant by driving the
// engine's abstract cursor, and attaches to a database component while it
// is open. The table and query components derive from it; it is never used
// by itself.
//
// Record and key buffers are laid out as record_layout.h draws them.
//
// Which record buffer field reads and writes address, by state:
//   browse, edit, insert   the active buffer (none when browsing an empty set)
//   key entry              CurrentKeyBuffer
//   calculating fields     the host's calculation buffer
//   filtering              FilterBuffer
//
// Thread safety: a dataset is used by one thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/components/attached_dataset.h"
#include "engine/dataset/components/record_events.h"
#include "engine/dataset/cursor_dataset/field_reads.h"
#include "engine/dataset/cursor_dataset/record_layout.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/definitions/foreign_key_defs.h"
#include "dataset_base/dataset.h"
#include "dataset_base/index_defs.h"

namespace qbx {

class TQBXDatabase;
class TQBXExpression;
class TQBXStream;

// Why a dataset is attached to its database; it stays attached while any is set.
enum TQBXDBFlag : int {
  kDBFlagOpenCursor = 0,
  kDBFlagPreparedQuery = 1,
  kDBFlagRunningQuery = 2,
  kDBFlagTableOperation = 3,
  kDBFlagReadingDefinitions = 4,
  kDBFlagIndexMaintenance = 5,
  kDBFlagProviderTransaction = 10,
};
inline constexpr int kDBFlagCount = 16;

// The six key buffers: what TQBXTable fills and the dataset resets.
enum TQBXKeyBufferIndex : int {
  kKeyLookup = 0,
  kKeyRangeStart = 1,
  kKeyRangeEnd = 2,
  kKeyCurrentRangeStart = 3,
  kKeyCurrentRangeEnd = 4,
  kKeySaved = 5,
};
inline constexpr int kKeyBufferCount = 6;

// Whether FieldNumbering counts among all table fields or the cursor's.
enum class TQBXFieldNumbering { kCursorFields, kTableFields };
// Whether a value read from a record keeps a copy or borrows the buffer.
enum class TQBXValueCopy { kBorrow, kCopy };

class TQBXDataSet : public host::TDataSet, public TQBXAttachedDataSet {
 public:
  static constexpr const char* kCurrentVersion = "4.20 ";
  static constexpr const char* kMemoryDatabaseName = "MEMORY";

  // owner: only asked whether it is in the design state; the caller inserts
  // the dataset into it.
  explicit TQBXDataSet(host::TComponent* owner = nullptr);
  // Closes; never raises.
  ~TQBXDataSet() override;

  // --- published properties ------------------------------------------------
  std::string CurrentVersion() const { return kCurrentVersion; }
  // Accepted and ignored.
  void SetCurrentVersion(const std::string&) {}
  bool StoreDefs = false;
  const std::string& DatabaseName() const { return database_name_; }
  // "MEMORY" (any case) switches InMemory on, any other name off. Raises
  // DatabaseError while attached to a database or open.
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return session_name_; }
  // Raises the host's inactive check while open.
  void SetSessionName(const std::string& name);
  bool InMemory() const { return in_memory_; }
  // True also names the database "MEMORY". Raises the inactive check while open.
  void SetInMemory(bool value);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }

  // --- attachment --------------------------------------------------------------
  // Closes the dataset; the database component calls it to close its datasets.
  void Disconnect() override;
  TQBXDataSet& DataSet() override { return *this; }
  const std::string& DataSetSessionName() const override { return session_name_; }
  void SetDataSetSessionName(const std::string& name) override { SetSessionName(name); }
  // Sets or clears one reason of attachment; the first reason attaches to
  // the database (raises 20002 for an unknown session, 11245 when no
  // database can be opened), the last one detaches.
  virtual void SetDBFlag(int flag, bool on);
  bool DBFlag(int flag) const { return DBFlags.test(static_cast<std::size_t>(flag)); }
  // The attached database component; null while no flag is set.
  TQBXDatabase* Database() const { return database_; }
  // Set by the table component's constructor.
  bool IsTable() const override { return IsTableFlag; }
  // The open cursor; null while closed.
  TQBXCursor* Cursor() const { return cursor_; }

  // --- navigation and position ------------------------------------------------
  bool BookmarkValid(const std::uint8_t* bookmark) override;
  // -1, 0, 1 by record number; a null bookmark sorts after any other, an
  // invalid one counts as record number -1.
  int CompareBookmarks(const std::uint8_t* b1, const std::uint8_t* b2) override;
  void SetRecNo(int value) override;
  bool GetCurrentRecord(host::TRecordBuffer buffer) override;
  // The cursor's position: record ID, before-first and after-last bytes.
  // Raises 11352 without a cursor.
  std::array<std::uint8_t, 8> GetCurrentRecordID() const;

  // --- field data ------------------------------------------------------------------
  bool GetFieldData(host::TField* field, void* buffer) override;
  // Narrow texts stored in the record; others answer false.
  bool GetFieldText(host::TField* field, std::size_t max_bytes, std::string& text) override;
  void SetFieldData(host::TField* field, const void* buffer) override;
  using host::TDataSet::GetFieldData;
  using host::TDataSet::SetFieldData;
  // Field i of the active record buffer into value (BLOBs read whole).
  // Raises 10315 without a cursor.
  void GetFieldValue(TQBXVariant& value, std::int32_t i, TQBXFieldNumbering numbering,
                     TQBXValueCopy copy);
  // value into field i of the active record buffer (a BLOB written whole).
  // Raises 10316 without a cursor.
  void SetFieldValue(const TQBXVariant& value, std::int32_t i, TQBXFieldNumbering numbering);
  // Deletes every record of the current record set; no record events.
  // Raises 11304 closed, 11305 read-only, 11306 without a cursor.
  std::int32_t DeleteRecords();
  // Sets the named fields to the values in every record of the current
  // record set; no record events. Raises 11463, 11464, 11465 likewise.
  std::int32_t UpdateRecords(const std::vector<std::string>& field_names,
                             const TQBXBulkUpdateValues& values);

  // --- record events of the attached database -------------------------------------
  bool HasBeforeInsertRecord() const;
  bool HasAfterInsertRecord() const;
  bool HasBeforeUpdateRecord() const;
  bool HasAfterUpdateRecord() const;
  bool HasBeforeDeleteRecord() const;
  bool HasAfterDeleteRecord() const;
  bool HasBeforeExecuteSQL() const;
  bool HasAfterExecuteSQL() const;

  // --- BLOB fields (blob_stream.cpp) ------------------------------------------------
  // A TQBXBlobStream on field of the active record. Raises 10107 for a
  // writing mode on a read-only dataset; a writing mode sets FieldsModified.
  std::unique_ptr<host::TStream> CreateBlobStream(host::TField* field,
                                                  host::TBlobStreamMode mode) override;
  // The cursor writes a changed value of field back into the active record
  // buffer and frees its streams on the field. Raises 10108 without a cursor.
  void CloseBlob(host::TField* field) override;
  // The cursor's stream on field of the active record. Raises 10108 without
  // a cursor, 10111 for a writing mode outside edit and insert.
  TQBXStream* OpenBlob(host::TField& field, host::TBlobStreamMode mode);

  // --- filters, searches, ranges ------------------------------------------------------
  void SetFiltered(bool value) override;
  void SetFilterText(const std::string& text) override;
  void SetFilterOptions(host::TFilterOptions options) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  bool Locate(const std::string& key_fields, const std::vector<host::Variant>& key_values,
              host::TLocateOptions options) override;
  host::Variant Lookup(const std::string& key_fields, const std::vector<host::Variant>& key_values,
                       const std::string& result_fields) override;
  // --- provider support (dataset_provider.cpp) -----------------------------------------
  // Applies a provider's change itself when assigned: gets the delta
  // dataset, the kind of change and an action that starts at uaFail.
  using TUpdateRecordEvent =
      std::function<void(host::TDataSet& delta, host::TUpdateKind kind, host::TUpdateAction& action)>;
  TUpdateRecordEvent OnUpdateRecord;
  bool PSIsSQLBased() override { return true; }
  bool PSIsSQLSupported() override { return true; }
  // A provider quotes an identifier as "@name@"; PSExecuteStatement turns
  // that into the engine's "[name]".
  std::string PSGetQuoteChar() override { return " @ "; }
  // The cursor's session, else the attached database or the default
  // session's database of DatabaseName; false without any.
  bool PSInTransaction() override;
  // Attaches for the transaction (flag 10) until PSEndTransaction.
  void PSStartTransaction() override;
  // Commits with flush, or rolls back; then detaches the transaction's flag.
  void PSEndTransaction(bool commit) override;
  // Whether OnUpdateRecord answered uaApplied; false when not assigned.
  bool PSUpdateRecord(host::TUpdateKind kind, host::TDataSet& delta) override;
  // Runs sql through a query component of this dataset's database and
  // session: "@name@" quoting becomes "[name]", each "?" the parameter of
  // its place (renamed "P" and its place). Returns the rows affected; with
  // result_set the query is handed over there.
  int PSExecuteStatement(const std::string& sql, const host::TParams& params,
                         std::unique_ptr<host::TDataSet>* result_set) override;

  // An expression built by the SQL processor filters the cursor besides any
  // filter text. Raises 10300 without a cursor.
  void SetFilterExpression(std::shared_ptr<TQBXExpression> expression);
  // Keeps only the named fields, in that order, under the display names;
  // true when the dataset opened again over them (false: they were already
  // its fields). Raises 10320 without a cursor.
  bool SetProjection(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& display_names);
  // From here on the records the dataset reads may hold only the named
  // fields (and its index's key): the others read NULL until an edit or a
  // delete, which reads the whole record first. For a walk that needs a
  // few fields of many records. No names: whole records again, and the
  // current record is read again whole. REQUIRES: an active dataset; an
  // unknown name raises as FieldByName does.
  void SetFieldsToRead(const std::vector<std::string>& field_names);
  // A shared table lock and a steady view of the table across several
  // reads; nestable.
  void BeginRead();
  void EndRead();
  // Opens the dataset with its read begun as soon as the cursor is open, so
  // that the records the open reads come from the read the caller goes on
  // holding (EndRead ends it); true when that read is held, false when the
  // dataset was open already. A failed open leaves no read behind.
  bool OpenReading();

  // --- definitions ------------------------------------------------------------------------
  host::TIndexDefs& IndexDefs() { return index_defs_; }
  // Copies the given definitions into IndexDefs.
  void SetIndexDefs(const host::TIndexDefs& defs) { index_defs_.Assign(defs); }
  // Whether the field definitions go into a stored form.
  bool IsFieldDefsStored();
  // The field and foreign key definitions, open to change: the restructure
  // copies of them are taken first.
  TQBXAdvFieldDefs& AdvFieldDefs() {
    TakeRestructureCopies();
    return *AdvFieldDefsList;
  }
  TQBXForeignKeyDefs& ForeignKeyDefs() {
    TakeRestructureCopies();
    return *ForeignKeyDefsList;
  }
  const TQBXAdvFieldDefs& AdvFieldDefs() const { return *AdvFieldDefsList; }
  const TQBXForeignKeyDefs& ForeignKeyDefs() const { return *ForeignKeyDefsList; }
  // The definitions a restructure rebuilds the table from: copies of the
  // current ones whenever those are read, edited by the caller before it.
  TQBXAdvFieldDefs& RestructureFields() {
    TakeRestructureCopies();
    return *RestructureAdvFieldDefs;
  }
  TQBXIndexDefs& RestructureIndexes() { return *RestructureIndexDefs; }
  TQBXForeignKeyDefs& RestructureForeignKeys() {
    TakeRestructureCopies();
    return *RestructureForeignKeyDefs;
  }
  // The engine's index definitions a table is created with when IndexDefs is empty.
  TQBXIndexDefs& EngineIndexes() { return *EngineIndexDefs; }
  // The table's constraints as the open cursor read them.
  const TQBXConstraintDefs& TableConstraints() const { return *ConstraintDefs; }

 protected:
  // Whether the cursor being opened begins its read as soon as it is open
  // (OpenReading): its table's open may lock for that read too.
  bool ReadBeginsOnOpen() const { return begin_read_on_open_; }

  // --- the host's buffer protocol ------------------------------------------------
  host::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(host::TRecordBuffer& buffer) override;
  host::TGetResult GetRecord(host::TRecordBuffer buffer, host::TGetMode mode, bool do_check) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(host::TRecordBuffer buffer) override;
  void InternalGotoBookmark(const std::uint8_t* bookmark) override;
  void InternalInitRecord(host::TRecordBuffer buffer) override;
  void InternalAddRecord(host::TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  host::TBookmarkFlag GetBookmarkFlag(host::TRecordBuffer buffer) override;
  void SetBookmarkFlag(host::TRecordBuffer buffer, host::TBookmarkFlag flag) override;
  void GetBookmarkData(host::TRecordBuffer buffer, std::uint8_t* data) override;
  void SetBookmarkData(host::TRecordBuffer buffer, const std::uint8_t* data) override;
  bool GetCanModify() override { return !read_only_; }
  int GetRecordCount() override;
  int GetRecNo() override;
  int GetRecordSize() override;
  bool GetIsIndexField(host::TField* field) override;
  bool FindRecord(bool restart, bool forward) override;
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  void InitRecord(host::TRecordBuffer buffer) override;
  void ClearCalcFields(host::TRecordBuffer buffer) override;
  void SetActive(bool value) override;

  // --- what descendants provide ----------------------------------------------------
  // A new cursor for the dataset to open (the table's); base: none.
  virtual std::unique_ptr<TQBXCursor> CreateHandle() { return nullptr; }
  // Frees the cursor unless it is borrowed; the dataset has none afterwards.
  virtual void DestroyHandle();
  // Called when the open cursor is ready; base: nothing.
  virtual void CursorOpened() {}

  // --- helpers for descendants ------------------------------------------------------
  // Index field list of the cursor's current index. Raises 10325 when the
  // index is not among the cursor's definitions.
  void GetIndexInfo();
  // Drops the cursor's range; whether the current range buffers held one.
  // Raises 10287 without a cursor.
  bool ResetCursorRange();
  // Drops any range, then orders the cursor by the named index ("" storage
  // order).
  void SwitchToIndex(const std::string& index_name);
  // Applies the filter text, options and record handler to the cursor.
  // Raises 10269 without a cursor.
  void ApplyFilter();
  // Drops the cursor's filter text. Raises 10270 without a cursor.
  void ClearFilter();
  // Zero-fills key buffer n and marks every field NULL.
  void InitKeyBuffer(int n);
  // Key buffer n of the open dataset, made (all fields NULL) when first
  // asked for: most opens never enter a key or a range. nullptr while closed.
  std::uint8_t* KeyBuffer(int n);
  // Key buffer n as it stands: nullptr when not made yet, which is a key
  // never entered.
  const std::uint8_t* KeyBufferIfMade(int n) const {
    return KeyBuffers[static_cast<std::size_t>(n)].get();
  }
  // The record buffer field reads and writes address in the current state.
  // Inline: every field read asks for it.
  std::uint8_t* ActiveRecordBuffer() const {
    switch (State()) {
      case host::dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
      case host::dsEdit:
      case host::dsInsert:
        return ActiveBuffer();
      case host::dsSetKey:
        return CurrentKeyBuffer;
      case host::dsCalcFields:
        return CalcBuffer();
      case host::dsFilter:
        return FilterBuffer;
      default:
        return nullptr;
    }
  }
  TQBXRecordLayout Layout() const;
  // The record events: fire the database's event; the Before ones answer
  // whether the operation may go on.
  bool DoBeforeInsertRecord();
  bool DoBeforeUpdateRecord();
  bool DoBeforeDeleteRecord();
  void DoAfterInsertRecord();
  void DoAfterUpdateRecord();
  void DoAfterDeleteRecord();
  // The cursor's table name, or "Unknown table".
  std::string EventTableName() const;

  // --- state descendants share (names as the table component uses them) ----------
  std::uint8_t* FilterBuffer = nullptr;          // borrowed: the record OnFilterRecord sees
  std::int32_t IndexFieldCount = 0;              // fields of the current index
  std::vector<std::uint16_t> IndexFieldNumbers;  // their 1-based field numbers
  std::bitset<kDBFlagCount> DBFlags;             // reasons of attachment
  QBXMemPtr EditCopy;                            // the record when editing began
  std::unique_ptr<TQBXConstraintDefs> ConstraintDefs;  // the table's, from the cursor
  TQBXCursor* BorrowedCursor = nullptr;          // handed out instead of a new cursor; never freed here
  bool JustPosted = false;                       // the cursor's RecordBuffer holds the posted record
  bool IsTableFlag = false;                      // a table component, not a query
  bool KeepCursorFieldDefs = false;              // projection or query result: keep the cursor's fields
  TQBXDataSet* EventSender = this;               // Sender of the record events
  TQBXArrayOfTQBXVariant OldValues;              // one value per field, for the record events
  TQBXArrayOfTQBXVariant NewValues;
  bool FieldsModified = false;                   // a field was written since the values were captured
  // The fields handed to a cursor that creates its table; an open
  // dataset's fields are its cursor's.
  std::unique_ptr<TQBXFieldDefs> EngineFieldDefs;
  std::unique_ptr<TQBXIndexDefs> EngineIndexDefs;
  std::unique_ptr<TQBXAdvFieldDefs> AdvFieldDefsList;
  std::unique_ptr<TQBXForeignKeyDefs> ForeignKeyDefsList;
  std::unique_ptr<TQBXIndexDefs> RestructureIndexDefs;
  std::unique_ptr<TQBXAdvFieldDefs> RestructureAdvFieldDefs;
  std::unique_ptr<TQBXForeignKeyDefs> RestructureForeignKeyDefs;
  std::array<QBXMemPtr, kKeyBufferCount> KeyBuffers;  // see TQBXKeyBufferIndex; made by KeyBuffer
  std::uint8_t* CurrentKeyBuffer = nullptr;      // borrowed: the key being entered
  bool RecNoJustSet = false;                     // next move starts from the cursor's own position

 private:
  // The cursor's RecordBuffer holds the record Locate or a find just
  // found: the resync after it takes that copy instead of reading the
  // record again.
  bool found_record_held_ = false;
  // OpenReading is opening: the cursor begins its read once it is open.
  bool begin_read_on_open_ = false;
  // The read begun for OpenReading, ended here should the open fail.
  bool read_begun_on_open_ = false;
  // Open: KeyBuffer makes the key buffers the cursor's size when first asked.
  bool key_buffers_open_ = false;
  // Fields the record events' value arrays hold, made when first needed
  // (most opens fire no record event); -1: none due.
  std::int32_t value_arrays_due_ = -1;
  // The restructure lists are to be copies of AdvFieldDefsList and
  // ForeignKeyDefsList, unchanged since the open read them.
  bool restructure_copies_due_ = false;
  // Marks its field changed and reports what its end raised.
  friend class TQBXBlobStream;

  // Record filter installed in the cursor while OnFilterRecord is assigned.
  bool FilterRecord(const std::uint8_t* record_buffer);
  // Locate in the filter state on the temporary buffer.
  bool LocateRecord(const std::string& key_fields, const std::vector<host::Variant>& key_values,
                    host::TLocateOptions options);
  // SetFilterText and SetFilterOptions share this.
  void ChangeFilter(const std::string& text, host::TFilterOptions options);
  // Ends the read begun for OpenReading while it is still this dataset's.
  void EndReadBegunOnOpen();
  // Attaches to the database (the first reason) / detaches (the last).
  void AttachDatabase();
  void DetachDatabase();
  // Host native form of field into the record's engine form.
  void WriteDataField(host::TField* field, std::uint8_t* record, const void* buffer);
  // The cursor field that a host data field shows.
  std::int32_t CursorFieldNo(const host::TField* field) const;
  // Puts the cursor on the record whose BLOB field i is about to be opened;
  // the field's cursor number.
  std::int32_t StandOnBlobField(std::int32_t i, TQBXFieldNumbering numbering,
                                const std::uint8_t* record);
  // Makes OldValues and NewValues one NULL value per field of the open, if
  // not made since.
  void MakeValueArrays();
  void FreeValueArrays();
  // Fills values from the active buffer; clears FieldsModified.
  void CaptureValues(TQBXArrayOfTQBXVariant& values);
  static void ClearValues(TQBXArrayOfTQBXVariant& values);
  // Raises "Nil pointer occured" with code when there is no cursor.
  TQBXCursor& CursorOrRaise(std::int32_t code) const;
  // The host database error for a failed cursor edit status.
  [[noreturn]] void RaiseStatus(std::int32_t status, const char* delete_prefix);
  void FreeKeyBuffers();
  // Makes the restructure field and foreign key lists the copies an open
  // left due (most statements never restructure, nor change the lists).
  void TakeRestructureCopies();

  std::string database_name_;
  std::string session_name_;
  bool in_memory_ = false;
  bool read_only_ = false;
  TQBXDatabase* database_ = nullptr;           // borrowed: attached while DBFlags is not empty
  TQBXCursor* cursor_ = nullptr;               // owned_cursor_ or BorrowedCursor
  std::unique_ptr<TQBXCursor> owned_cursor_;   // the cursor CreateHandle made
  host::TIndexDefs index_defs_{this};
  TQBXFieldReads field_reads_;                 // how each field reads from the open cursor's records
};

}  // namespace qbx
