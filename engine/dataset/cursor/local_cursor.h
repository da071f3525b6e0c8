// TQBXLocalCursor: the cursor the table and query components open on a
// table of a local database (the memory database, the temporary database or
// a database file). Every operation works through the table object that the
// session's database object holds for the cursor's table, shared with every
// other cursor on that table in the process.
//
// Status of the edit operations (BeginEdit, CancelEdit, PostRecord,
// DeleteRecord) goes into Status and ErrorText instead of an exception; the
// dataset turns it into its own messages.
//
// Thread safety: a cursor is used by one thread at a time. It has no lock of
// its own: table-level operations hold the database object's lock while
// they find and use the table object, and the table object serialises the
// rest (lock order: database object, then table object).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/tables/table_data_cursor_state.h"
#include "engine/dataset/cursor/parked_record_set.h"
#include "engine/dataset/cursor/read_ahead.h"

namespace qbx {

class TQBXDatabaseData;
class TQBXTableData;

// Texts that go with the edit status codes.
inline constexpr const char* kInsertFailedText = "Error adding record";
inline constexpr const char* kUpdateFailedText = "Error updating record: ";
// Text of the refusals of table-level operations inside a transaction.
inline constexpr const char* kInTransactionText =
    "Cannot perform this operation inside a transaction";
// Text of the refusal to script records while one is being edited.
inline constexpr const char* kRecordBeingEditedText =
    "Cannot write the records of a table while a record is being edited";

class TQBXLocalCursor : public TQBXCursor, public TQBXCursorStateKeeper {
 public:
  TQBXLocalCursor() = default;
  // Closes the table; never raises.
  ~TQBXLocalCursor() override;

  // --- tables and definitions ------------------------------------------------
  // Raises 10523 when the database gives no table object.
  void CreateTable(TQBXFieldDefs& field_defs, TQBXIndexDefs& index_defs,
                   TQBXConstraintDefs& constraint_defs) override;
  // Raises 10838 for a file table inside a transaction, 10027 for a missing table.
  void DeleteTable(bool force) override;
  // Raises 10073 for a missing table.
  void EmptyTable() override;
  // Raises 10839 inside a transaction, 10151 for a missing table.
  void RenameTable(const std::string& new_name) override;
  // Raises 11165 inside a transaction, 11166 for a missing table.
  void RenameField(const std::string& old_name, const std::string& new_name) override;
  // Copies every readable record of a file table into a new table that then
  // replaces it. Raises 11165 when the table is not opened exclusively,
  // 10838 / 10839 when this cursor's / the copy's session is in a
  // transaction (before anything is copied).
  bool RepairTable(std::string& log, TQBXBaseSession* session) override;
  // Raise 11582 / 11484 without a table, 11583 / 11486 when not exclusive.
  void AddForeignKey(const TQBXConstraintDefForeignKey& definition) override;
  void DeleteConstraint(const std::string& name,
                        const TQBXDeleteConstraintOptions& options) override;
  // Raise 10154 when the table object cannot be had.
  void LoadTableFromStream(TQBXStream& stream) override;
  void SaveTableToStream(TQBXStream& stream, bool compress, std::int32_t algorithm,
                         std::int32_t mode) override;
  // Raises 10028 without an open table, and 11396 when records are asked
  // for while a record is being edited (its BLOB changes would be lost).
  std::string GetSQLScript(const TQBXSQLScriptOptions& options) override;
  void InitFieldDefs() override;
  // Opens the table (again after CloseTable). Raises 10028 for a missing
  // file or temporary table; a missing memory table is created from the
  // definitions.
  void OpenTable(TQBXFieldDefs* field_defs, TQBXIndexDefs* index_defs,
                 TQBXConstraintDefs* constraint_defs) override;
  void RefreshDefs() override;
  void CloseTable() override;
  void InitRecord(std::uint8_t* record_buffer, bool defaults) override;
  TQBXIndexDefs& GetIndexDefs() override;
  // Raises 20022 for a name already taken (without regard to case).
  void AddIndex(const TQBXIndexDef& definition) override;
  // Raises 20021 for an unknown index.
  void DeleteIndex(const std::string& name) override;
  void DeleteAllIndexes() override;
  std::string FindIndexForFields(const std::vector<std::string>& fields,
                                 const std::vector<std::string>& descending_fields,
                                 const std::vector<std::string>& case_insensitive_fields) override;
  // Raises 10321 for lists of different lengths, 10322 for none, 10323 for
  // an unknown field.
  void SetProjection(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& display_names) override;
  // Binds the cursor to a table object its caller holds; CloseTable then
  // leaves that object alone.
  TQBXLocalCursor& AttachTableData(TQBXTableData& table);

  // --- records -----------------------------------------------------------------
  bool BookmarkValid() override;
  std::int64_t GetRecordCount() override;
  std::uint8_t GetRecord(std::uint8_t direction) override;
  bool VisitShownRecords(std::uint8_t* record, const std::function<void()>& visit) override;
  void SetRecNo(std::int64_t record_number) override;
  std::int64_t GetRecNo() override;
  void BeginInsert() override { editing_ = true; }
  void BeginEdit() override;
  void CancelEdit(bool cancelling_insert) override;
  void PostRecord(bool is_insert) override;
  void DeleteRecord() override;
  // The number of records the operation was given (the cursor's record set).
  std::int32_t DeleteRecords() override;
  std::int32_t UpdateRecords(const std::vector<std::string>& field_names, std::uint8_t flag,
                             const TQBXBulkUpdateValues& values) override;
  void ClearRecordBitmap() override;

  // --- filters, ranges, searches -------------------------------------------
  void SetFilter(const std::string& text, bool case_insensitive, bool partial) override;
  // Does nothing while a filter expression is set.
  void ClearFilter() override;
  bool Locate(const std::string& field_names, const std::vector<const TQBXVariant*>& values,
              bool case_insensitive, bool partial) override;
  bool GotoKey(SearchCondition condition_type) override;
  // The key buffers stay the caller's.
  void CancelRange() override;
  void SetFilterExpression(std::shared_ptr<TQBXExpression> expression) override;

  // --- BLOB streams ------------------------------------------------------------
  // Raises 10110 for a bad field number, 10113 without an open table, 10115
  // for a second writable stream on one field.
  TQBXStream* OpenBlob(bool for_new_record, std::int32_t n, std::int32_t mode) override;
  // Writes back and frees every stream of the field. Raises 10118 / 10119.
  void CloseBlob(std::int32_t n) override;
  // Frees the streams (only the writable ones when asked). A stream a
  // wrapper still holds is written back first (when writable) and its
  // wrapper told; the others are freed without writing back.
  void FreeBlobs(bool only_writable) override;

  // --- sequences, reads and locks ------------------------------------------
  std::int64_t GetLastAutoIncValue(std::int32_t n) override;
  void SetAutoIncValue(std::int32_t n, std::int64_t value) override;
  void BeginRead() override;
  void EndRead() override;
  // Reads ahead from the first record of a file table outside a
  // transaction; a failure only leaves nothing held.
  void ReadAheadFromFirst() override;
  void SetFieldsToRead(std::vector<std::uint8_t> marks) override;
  // What source read ahead, for this cursor's steps while it holds (the
  // same order, filters, fields shown and table state): a second cursor on
  // source's result reads on from where source's read left off.
  void CopyReadAhead(const TQBXLocalCursor& source);
  // Inside a transaction these do nothing (the transaction holds its own
  // table locks); else a refusal raises code.
  void LockTableShared(std::int32_t code) override;
  void UnlockTableShared(std::int32_t code) override;
  void LockTableIRW(std::int32_t code) override;
  void UnlockTableIRW(std::int32_t code) override;
  void LockTableRW(std::int32_t code) override;
  void UnlockTableRW(std::int32_t code) override;
  // True inside a transaction; else whether the table object granted it.
  bool TryLockTableShared() override;
  bool TryUnlockTableShared() override;
  bool TryLockTableIRW() override;
  bool TryUnlockTableIRW() override;
  bool TryLockTableRW() override;
  bool TryUnlockTableRW() override;

  // --- state a transaction saves and restores -----------------------------------
  void SaveState() override;
  void RestoreState() override;
  void DropSavedState();

  // The table object; null while no table is open.
  TQBXTableData* TableData() const { return table_data_; }
  bool Attached() const { return attached_; }
  // Between BeginInsert / BeginEdit and the Post or Cancel that ends it,
  // or while a writable BLOB stream is open.
  bool RecordBeingEdited() const;
  std::size_t OpenBlobCount() const { return blob_streams_ ? blob_streams_->size() : 0; }

 private:
  // One stream handed out by OpenBlob.
  struct OpenBlobStream {
    std::int32_t field_no;                // table field number
    std::int32_t mode;                    // TQBXBlobMode
    std::unique_ptr<TQBXStream> stream;   // owned
    bool Writable() const { return mode == kBlobWrite || mode == kBlobReadWrite; }
  };
  // Which released streams go back into the record buffer (only a
  // Modified one is stored there).
  enum class BlobWriteBack {
    kNone,      // the table is closing: nothing goes back
    kWrapped,   // writable streams a wrapper still holds
    kModified,  // every writable stream
  };
  enum class TableLockMode { kShared, kIntentReadWrite, kReadWrite };
  enum class LockStep { kLock, kUnlock };

  // A projected cursor's records read ahead hold only the fields it shows
  // (TQBXReadAhead), and records read while FieldsToRead is set only those:
  // before an edit or a delete, which work on the whole record, the others
  // come from the stored record. Nothing when the record is gone: the edit
  // or delete reports that as it would.
  void ReadFieldsNotShown(TQBXTableData& table);
  // table.GetRecord, filling only FieldsToRead and the index's key when
  // FieldsToRead is set and the step reads straight from the table (a scan
  // with conditions says itself what each of its reads needs).
  std::uint8_t ReadFromTable(TQBXTableData& table, std::uint8_t direction);
  // FieldsToRead with the current index's key fields marked; empty when
  // whole records must be read. Worked out again only when FieldsToRead,
  // the index or the definitions change.
  const std::vector<std::uint8_t>& MarksToRead();
  // The session's database object. Raises 10523 without one.
  TQBXDatabaseData& SessionDatabase();
  // The open table object. Raises 10028 while no table is open (a closed
  // cursor never reaches a table object it no longer holds).
  TQBXTableData& OpenTableData() const;
  bool IsTemporaryTableData() const;
  bool SessionInTransaction() const;
  // Memory and temporary tables exist only as their table objects.
  bool TableLivesInObject() const { return InMemory || TemporaryTable; }
  // A table-level operation's table object, held under the database's lock.
  class TableOperation;
  // Closes the table and finds the object a table-level operation works on
  // (for a file table an object of the operation's own). Raises
  // in_transaction_code for a file table inside a transaction (0: allowed),
  // not_found_code when the table is missing.
  std::unique_ptr<TableOperation> StartTableOperation(std::int32_t in_transaction_code,
                                                      std::int32_t not_found_code);
  // Fresh copies of the table's index and constraint definitions.
  void CopyIndexAndConstraintDefs();
  void StartReading(TQBXTableData& table);
  std::int32_t CursorToTableField(std::int32_t n, std::int32_t code) const;
  void ReleaseBlobStreams(bool only_writable, BlobWriteBack write_back);
  // Tells the stream's wrapper, writes the value back as asked; the caller
  // has taken the stream off the list and frees it.
  void ReleaseBlobStream(OpenBlobStream& open, BlobWriteBack write_back);
  bool ChangeTableLock(TableLockMode mode, LockStep step);
  void ChangeTableLockOrRaise(TableLockMode mode, LockStep step, std::int32_t code);
  bool TryChangeTableLock(TableLockMode mode, LockStep step);
  void ReadRecordIDFromBuffer();
  // Whether each read takes the table's shared lock by itself: a file table
  // outside any transaction and read bracket, not opened exclusively. There
  // steps forward read ahead and a search shares one bracket with its read.
  bool EachReadLocks(TQBXTableData& table) const;

  TQBXTableData* table_data_ = nullptr;     // borrowed: the database object owns it
  TQBXDatabaseData* database_data_ = nullptr;  // borrowed: the session's, per operation
  TQBXCursorPositionPtr saved_position_;    // SaveState's position
  QBXMemPtr saved_record_buffer_;           // SaveState's record copy, when there was one
  bool attached_ = false;                   // bound by AttachTableData
  bool editing_ = false;                    // an insert or edit is under way
  // Streams open on the current record; null while no table is open.
  std::unique_ptr<std::vector<OpenBlobStream>> blob_streams_;
  TQBXReadAhead read_ahead_;  // dropped by every change of the cursor's records, order or filters
  // What MarksToRead answered last, and what it was worked out from.
  struct ReadMarks {
    std::vector<std::uint8_t> asked;    // FieldsToRead
    std::int32_t index = -1;            // IndexObjectID
    const void* fields = nullptr;       // TableFieldDefs
    const void* indexes = nullptr;      // CursorIndexDefs
    std::vector<std::uint8_t> marks;    // the answer
  };
  ReadMarks read_marks_;
  // The filter text last parsed, with its options, kept while the filter is
  // off: a handler turns the same filter off and on at every event, and
  // parsing it again each time costs more than the rest of turning it on.
  // Its field numbers are the open table's: dropped when the table closes.
  struct ParsedFilter {
    std::string text;
    bool case_insensitive = false;
    bool partial = false;
    std::shared_ptr<TQBXExpression> expression;
  };
  ParsedFilter parsed_filter_;
  // The filter text's record set while the filter is off (see
  // parked_record_set.h); dropped when the table closes.
  TQBXParkedRecordSet parked_record_set_;

  friend class TQBXLocalCursorRepair;
};

}  // namespace qbx
