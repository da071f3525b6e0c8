// TQBXTableData: the engine's table object, one per open table per database
// object. Every cursor on the table works through it. Each storage engine
// derives its own table object and supplies the abstract operations; this
// class owns the table's managers, checks and installs its definitions,
// performs the data-definition work that does not depend on storage and
// offers neutral lock and transaction hooks.
//
// The table serves its index manager (TQBXIndexedTable) and its cursors'
// record sets (TQBXRecordSetTable). An engine that derives from it frees the
// managers in its own destructor (FreeManagers), while its overrides still
// answer: the index manager drops temporary indexes through the engine.
//
// Thread safety: several sessions may call one table object from their own
// threads; the table lock (Lock/Unlock, re-entrant) serialises them. Lock
// order: the database object's lock before the table lock, the table lock
// before the record manager's, page manager's and lock manager's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/record_id.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/bulk_update_values.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/tables/forward_steps.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_search_request.h"

namespace qbx {

class TQBXBaseConstraintManager;
class TQBXBaseFieldManager;
class TQBXBaseRecordManager;
class TQBXBaseSequenceManager;
class TQBXBaseSession;
class TQBXCursor;
class TQBXDatabaseData;
class TQBXExpression;
class TQBXIndexKeyPath;
struct TQBXKeyDisjunction;
struct TQBXKeyProbe;
struct TQBXLocatePlan;
struct TQBXCursorPosition;
struct TQBXSearchScan;
class TQBXPageManager;
class TQBXVariant;

// What may stand in the way of TQBXTableData::DeleteTable without stopping it.
struct TQBXDeleteTableOptions {
  bool force = false;           // foreign keys and actions (their pairs go too)
  bool ignore_cursors = false;  // cursors still attached to the table
};

class TQBXTableData : public TQBXIndexedTable, public TQBXRecordSetTable {
 public:
  // No managers, no cursors, no shared buffer. database is borrowed (it
  // owns this object) and may be null only where no ObjectIDs are needed.
  explicit TQBXTableData(TQBXDatabaseData* database);
  ~TQBXTableData() override;
  TQBXTableData(const TQBXTableData&) = delete;
  TQBXTableData& operator=(const TQBXTableData&) = delete;

  // --- virtual operations ----------------------------------------------------
  // The page manager holding the table's pages and persistent indexes.
  virtual TQBXPageManager* GetPageManager() = 0;
  virtual std::int32_t GetTableID() { return -1; }
  // Replaces the record manager by a new one made for the record size.
  virtual void CreateRecordManager(std::int32_t session) = 0;
  // Gives every definition a new ObjectID and installs copies of them.
  virtual void SetIndexDefs(TQBXIndexDefs& definitions);
  // Writes the first field's offset and the record size into the cursor.
  virtual void InitCursorLayout(TQBXCursor& cursor);
  virtual void CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs,
                           TQBXIndexDefs& index_defs, TQBXConstraintDefs& constraint_defs) = 0;
  // The engine-independent part of deleting the table: raises 20017 while a
  // cursor is attached (unless ignore_cursors), 11481 for a table with
  // foreign keys or actions (unless force); with a session and force
  // removes the paired constraints from the other tables first, all or none
  // (RemovePairedConstraints).
  virtual void DeleteTable(TQBXBaseSession* session, const TQBXDeleteTableOptions& options);
  // Raises 10072 while any cursor is attached; clears every index for the
  // cursor's session (-2 without one). Engines then empty the record store.
  virtual void EmptyTable(TQBXCursor* cursor);
  // Raises 10150 while a cursor is attached; renames in the foreign keys.
  virtual void RenameTable(TQBXCursor* cursor, const std::string& new_name);
  // Raises 10152 / 10153 while a cursor is attached; engines read / write.
  virtual void LoadFromStream(TQBXCursor* cursor, TQBXStream& stream);
  virtual void SaveToStream(TQBXStream& stream, bool flag);
  // Attaches the cursor; the first one allocates the shared record buffer.
  virtual void OpenTable(TQBXCursor& cursor);
  // Detaches the cursor; the last one frees the shared record buffer.
  virtual void CloseTable(TQBXCursor& cursor);
  // Raises 30343 (no such field), 30344 (name taken), 11489 (the field is
  // in an index), 11488 (in a foreign key). Constraints naming the field are
  // renamed with it.
  virtual void RenameField(TQBXCursor* cursor, const std::string& old_name,
                           const std::string& new_name);
  // Builds the index from the table's records (the cursor's position is
  // kept) and adds the key constraint a primary or unique index implies.
  virtual void AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor);
  // Drops the index and commits the pages of the cursor's session (-2
  // without a cursor); with a cursor the index's key constraint goes too.
  // Raises 20018 for an unknown index.
  virtual void DeleteIndex(std::int32_t index_id, TQBXCursor* cursor);
  virtual void ClearIndex(std::int32_t session, std::int32_t index_id);
  virtual void DeleteAllIndexes(TQBXCursor* cursor);
  virtual void ClearAllIndexes(std::int32_t session);
  // Engines write the definitions and commit.
  virtual void SaveMetadata(std::int32_t /*session*/) {}
  virtual std::int64_t GetRecordIDSpace() { return GetTableRecordCount(); }
  virtual std::int64_t RecordIDFromPosition(const TQBXRecordID& position) = 0;
  virtual TQBXRecordID PositionFromRecordID(std::int64_t record_id) = 0;
  // Whether a live record is at the cursor's position.
  virtual bool RecordExists(TQBXCursor& cursor);
  // -1, 0 or 1 in the order of the engine's storage.
  virtual int ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) = 0;
  // Under the table lock: the constraint manager's CheckRecord.
  virtual void CheckConstraints(TQBXCursor* cursor, std::int32_t session, bool skip_foreign_keys,
                                const TQBXRecordID& position, bool insert,
                                const std::uint8_t* old_record, const std::uint8_t* new_record);
  // Writes the fields' defaults (and autoincrement values) into record.
  virtual void ApplyFieldDefaults(TQBXCursor& cursor, std::uint8_t* record, bool with_autoinc);
  virtual void SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) = 0;
  virtual std::int64_t GetPhysicalRecNo(TQBXCursor& cursor) = 0;
  virtual std::int64_t GetTableRecordCount() = 0;
  virtual std::int64_t GetLastAutoIncValue(std::int32_t /*field_no*/, std::int32_t /*session*/) {
    return 0;
  }
  virtual void SetAutoIncValue(std::int32_t /*field_no*/, TQBXCursor* /*cursor*/,
                               std::int64_t /*value*/) {}
  virtual void BeginRead(std::int32_t /*session*/) { ++read_depth_; }
  virtual void EndRead(std::int32_t /*session*/) { --read_depth_; }
  // Whether an operation that reads several times must open a read bracket
  // of its own to see one state of the table (an engine shared with other
  // sessions, outside a bracket or transaction that already fixes it).
  virtual bool NeedsReadBracket() const { return false; }
  // Whether a read bracket holds the table in one state, outside a
  // transaction and an exclusive open: until it ends no other process
  // commits to the table, and a change made in this process meanwhile
  // commits at once, raising the database file's state counter.
  virtual bool HoldsReadBracket() const { return false; }
  // Table lock hooks (modes S, IRW, RW, X, IS); engines with locks between
  // sessions override them.
  virtual bool LockShared() { return true; }
  virtual bool UnlockShared() { return true; }
  virtual bool LockIntentReadWrite() { return true; }
  virtual bool UnlockIntentReadWrite() { return true; }
  virtual bool LockReadWrite() { return true; }
  virtual bool UnlockReadWrite() { return true; }
  virtual bool LockExclusive() { return true; }
  virtual bool UnlockExclusive() { return true; }
  virtual bool LockIntentShared() { return true; }
  virtual bool UnlockIntentShared() { return true; }
  // Transaction hooks, called on every table a transaction touches.
  virtual void BeginTransaction(std::int32_t /*session*/) {}
  virtual void CommitTransaction(std::int32_t /*session*/) {}
  virtual void RollbackTransaction(std::int32_t /*session*/) {}
  virtual void SetActiveTransaction(std::int32_t /*session*/) {}
  // Whether a page read under an older state counter must be read again.
  virtual bool NeedsPageReread(std::int32_t /*state_counter*/) { return false; }
  // The store's state counter as it stands (0 for a store no other process
  // changes), and whether every commit since the store stood at a counter
  // was one of this process's own handle on it.
  virtual std::int32_t PeekStoreStateCounter() { return 0; }
  virtual bool OnlyOwnCommitsSince(std::int32_t /*state_counter*/) { return true; }
  // Takes a step of request along its index (a direction other than
  // current) without the index, where the table stores its records in that
  // index's order, and reads the record it lands on: answers whether it
  // did. False leaves the step to the index. Base: false.
  virtual bool StepInStoredOrder(TQBXGetRecordRequest& /*request*/) { return false; }

  // --- non-virtual operations ----------------------------------------------
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  // Offset plus record-buffer size of the last field. Raises 10131 without fields.
  std::int32_t CalcRecordSize() const;
  // Each definition in order gets the database's next ObjectID.
  void AssignObjectIDs(TQBXMetaObjectDefs& definitions);
  // Installs copies of the field definitions (new ObjectIDs, offsets
  // computed). Raises 10421 for a BLOB field of block size 0, before
  // anything of the table changes.
  void SetFieldDefs(TQBXFieldDefs& definitions);
  // Installs copies of the constraint definitions (new ObjectIDs, the table
  // name as reference 2 of key and field rules), resolved and named. Raises
  // 30040 for an unknown kind and the resolve errors; the old constraints
  // stay in place on every failure.
  void SetConstraintDefs(TQBXConstraintDefs& definitions);
  // Makes the sequence manager, or empties the one there is (the field
  // manager keeps pointing at it).
  void CreateSequenceManager();
  // A sequence per autoincrement field, linked by the field's sequence ID.
  void CreateAutoIncSequences();
  // The sequences block. Raises 10218 / 10205 for a short count.
  void LoadSequenceDefs(TQBXStream& stream);
  void SaveSequenceDefs(TQBXStream& stream);
  // Creation checks (11429, 11432, 11430; 11433, 11434, 11428, 11427; 11431).
  void ValidateFieldDefs(const TQBXFieldDefs& definitions) const;
  void ValidateIndexDefs(const TQBXIndexDefs& definitions) const;
  void ValidateConstraintDefs(const TQBXConstraintDefs& definitions) const;
  // Name of the index whose leading columns match the lists; empty when
  // none. Raises the list errors of TQBXIndexDefs::FindIndexByColumns.
  std::string FindIndexForFields(TQBXCursor* cursor, const std::vector<std::string>& fields,
                                 const std::vector<std::string>& orders,
                                 const std::vector<std::string>& cases);
  // Always raises 11392.
  void EnsureIndexForFields(TQBXCursor* cursor);
  // Whether storing the record would duplicate a key of a unique or primary
  // index; false for an empty table. Raises 20018 for an unknown index.
  virtual bool IsDuplicateKey(std::int32_t session, std::int32_t index_id, const TQBXRecordID& position,
                      bool insert, const std::uint8_t* old_record, const std::uint8_t* record);
  // Whether an update from old_record to record moves the record's key in
  // the index: compares the two buffers only, reading nothing stored.
  // Raises 20018 for an unknown index.
  bool KeyChangesOnUpdate(std::int32_t index_id, const std::uint8_t* old_record,
                          const std::uint8_t* record);

  // --- search and record sets ------------------------------------------------
  // Searches the cursor's table for records that meet the request's
  // expression and extra condition and the cursor's filters, range and
  // callback. With a record set, fills it and answers false; otherwise
  // whether a record matches, its position in out_position when given: the
  // first in the cursor's order from the edge, else the nearest after
  // (forward) or before the cursor's position; with stop_at_first any match.
  // already_read_locked is for engines that wrap the search in a read lock.
  virtual bool Search(TQBXCursor& cursor, const TQBXTableSearchRequest& request);
  // Reads the cursor's current, next or prior record (through its record set
  // when it has scan conditions); a TQBXGetRecordResult, 2 on an empty table.
  virtual std::uint8_t GetRecord(TQBXCursor& cursor, std::uint8_t direction);
  // Steps the cursor on as GetRecord(cursor, kGetNext) would, up to most
  // times, for a caller that holds the table's critical section and a read
  // bracket over all the steps (reading ahead): what a read does before its
  // step is done once for the run. Before step n the cursor's RecordBuffer
  // becomes steps.Into(n); steps.Landed(n) follows a step that lands on a
  // record. Stops at the first step that does not; gives how many landed.
  virtual std::size_t StepForward(TQBXCursor& cursor, std::size_t most, TQBXForwardSteps& steps);
  // Fills the cursor's record set; it stays not valid on an empty table.
  void BuildRecordSet(TQBXCursor& cursor);
  // One pass in storage order over the records a cursor shows (all, or
  // those its filter keeps), without a record set: each record is read as
  // far as the filter looks, and one that passes is read whole into record
  // before visit is called. False, with nothing visited, for a cursor this
  // pass cannot serve: one ordered by an index, with a range, a key
  // position or an OnFilterRecord, one whose record set is built already,
  // or whose filter an index could drive. The cursor's position and buffer
  // stay as they were.
  bool VisitFilteredRecords(TQBXCursor& cursor, std::uint8_t* record,
                            const std::function<void()>& visit);
  // Moves to the first record in the cursor's order that matches expression
  // and the cursor's own conditions. Raises 11375 for a null expression.
  bool LocateRecord(TQBXCursor& cursor, TQBXExpression* expression);
  // Locate by field values: LocateRecord of the equalities of the named
  // fields (";"-separated) with the values. When the fields lead an index
  // and the values go into its key unchanged, the key is built straight from
  // the values and a unique key's seek stops at its one entry; the plan for
  // that is kept in the cursor for the next call of the same shape.
  bool Locate(TQBXCursor& cursor, const std::string& field_names,
              const std::vector<const TQBXVariant*>& values, bool case_insensitive, bool partial);
  // Moves to the first record whose key meets condition_type (not kNone) against
  // the cursor's key buffer; the record is not read. Raises 10388 without index.
  bool GotoKey(TQBXCursor& cursor, SearchCondition condition_type);
  // Answers a get-record request in index order (index and a direction) or
  // from the record manager. Raises 10015 / 10380 / 10016 for a missing part.
  void ReadRecord(std::int32_t session, TQBXGetRecordRequest& request);
  // The cursor's range, filters and callback on its record buffer.
  bool RecordMatchesCursor(TQBXCursor& cursor);
  bool IsInRange(TQBXCursor& cursor);
  // Record-set upkeep after the cursor's record was inserted or updated,
  // called while the cursor's record set is valid.
  void RepositionAfterInsert(TQBXCursor& cursor, const TQBXCursorPosition& saved);
  void RepositionAfterUpdate(TQBXCursor& cursor);
  void RefreshRecordSetPosition(TQBXCursor& cursor);

  // --- record changes --------------------------------------------------------
  // Changes of the table's records through this object, by any cursor or
  // session of the process, and the ends of transactions (which change what
  // other sessions see): each engine's change counts itself as it starts.
  std::uint64_t RecordChangeCount() const { return record_changes_.load(); }
  void NoteRecordsChanged() { ++record_changes_; }
  // Where a record set collected now would come from.
  TQBXRecordSetSource CurrentRecordSetSource();
  // Whether a set collected at source still holds what one collected now
  // would: no record changed through this object and no other handle
  // committed since.
  bool IsRecordSetSourceCurrent(const TQBXRecordSetSource& source);

  // --- record numbers --------------------------------------------------------
  // Records the cursor sees: the table's count without scan conditions, else
  // its record set's (built when not valid).
  std::int64_t GetRecordCount(TQBXCursor& cursor, bool flag = false);
  // Moves to the n-th record the cursor sees (n above the count: the last).
  void SetRecNo(TQBXCursor& cursor, std::int64_t n);
  // Number of the cursor's record among those it sees; -1 at BOF, EOF or
  // on an empty table.
  std::int64_t GetRecNo(TQBXCursor& cursor);
  // Engines take the edit lock.
  virtual void LockRecord(TQBXCursor& /*cursor*/) {}

  // --- single-record operations (the engines') -------------------------------
  // Each runs inside the table lock: foreign-key actions first, then the
  // index keys, then the record store, then the record set; the session's
  // pages are committed when it has no transaction.
  virtual bool InsertRecord(TQBXCursor& cursor) = 0;
  // Inserts each of records (record-buffer images) as InsertRecord inserts
  // the cursor's buffer, copying it into that buffer first; stops at the
  // first one refused (its reason in the cursor's ErrorText). Answers how
  // many were stored; the cursor stands on the last one. Base: InsertRecord
  // for each; an engine may commit once for the whole batch.
  // REQUIRES: the cursor's RecordBuffer is writable and holds a record.
  virtual std::size_t InsertRecords(TQBXCursor& cursor,
                                    const std::vector<const std::uint8_t*>& records);
  // Told that about records more records are to be appended, a store that
  // grows as records come may make their room at once. Changes nothing
  // stored; raises nothing. Base: nothing.
  virtual void ExpectAppendedRecords(std::int64_t /*records*/) noexcept {}
  virtual bool UpdateRecord(TQBXCursor& cursor) = 0;
  virtual bool DeleteRecord(TQBXCursor& cursor) = 0;

  // --- bulk operations on the cursor's record set -------------------------------
  // Deletes every record the cursor sees (its valid record set, else the
  // whole table): record IDs are collected first, then each record is read,
  // its delete actions run, its keys and the record removed.
  virtual void DeleteRecords(TQBXCursor& cursor);
  // Sets the named fields of every record the cursor sees to the values
  // (the same for all, or worked out from each record as it was) and checks
  // the constraints (foreign keys skipped with skip_foreign_keys). Raises
  // 11448 when the counts differ, 11447 for an unknown field.
  virtual void UpdateRecords(TQBXCursor& cursor, const std::vector<std::string>& field_names,
                             const TQBXBulkUpdateValues& values, bool skip_foreign_keys);
  // Frees the in-memory BLOB copies of the cursor's record.
  virtual void CancelEdit(TQBXCursor& cursor, bool flag);

  // --- foreign keys ------------------------------------------------------------
  // Adds the foreign key (checked against every existing row) and its
  // action in the referenced table; on failure neither is left behind.
  virtual void AddForeignKey(TQBXCursor& cursor, const TQBXConstraintDefForeignKey& key);
  // Deletes the named constraint; a foreign key or action takes its pair
  // in the other table with it unless keep_pair.
  virtual void DeleteConstraint(TQBXCursor& cursor, const std::string& name,
                                const TQBXDeleteConstraintOptions& options);
  // Points this table's foreign keys and actions that name old_name at
  // new_name and strips the temporary-name prefix from their names.
  virtual void RenameReferencedTable(TQBXCursor* cursor, const std::string& old_name,
                                     const std::string& new_name);
  // Makes the actions of a new table's foreign keys in the referenced tables.
  void CreateForeignKeyActions(TQBXCursor& cursor);
  // Whether the cursor's record lacks the parent row the foreign key needs.
  virtual bool ForeignKeyViolated(TQBXCursor* cursor, const TQBXConstraintDefForeignKey& key);
  // Carries a delete or an update of the cursor's record to the rows that
  // reference it, by each action's rule.
  void ApplyForeignKeyActions(TQBXCursor& parent, bool update);

  // --- BLOB values held in record buffers ------------------------------------
  // A stream over BLOB field field_no of the cursor's record (mode a
  // TQBXBlobMode); the caller owns it.
  virtual std::unique_ptr<TQBXStream> OpenBLOBStream(TQBXCursor& cursor, bool flag,
                                                     std::int32_t mode, std::int32_t field_no) = 0;
  // Stores a written BLOB stream's value in the cursor's record buffer.
  virtual void WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no,
                                 TQBXStream& stream) = 0;
  // Frees the in-memory copy of the field's value and sets it NULL.
  virtual void FreeRecordBLOB(std::uint8_t* record, std::int32_t field_no);
  void FreeRecordBLOBs(std::uint8_t* record);
  void FreeBLOBCopies(TQBXCursor& cursor);
  void MarkRecordBLOBs(bool owned, TQBXCursor& cursor);
  static bool HasBLOBCopy(const std::uint8_t* record, const TQBXFieldDef& field);
  static void SetBLOBCopyMarker(bool owned, std::uint8_t* record, const TQBXFieldDef& field);

  // --- TQBXIndexedTable and TQBXRecordSetTable ---------------------------------
  TQBXPageManager* IndexPageManager() override { return GetPageManager(); }
  const TQBXFieldDefs* IndexFieldDefs() override { return &FieldDefs(); }
  TQBXBaseRecordManager* IndexRecordManager() override { return record_manager_.get(); }
  std::int32_t NextIndexObjectID() override;
  bool IndexPagesNeedReread(std::int32_t state_counter) override {
    return NeedsPageReread(state_counter);
  }
  std::optional<std::int32_t> IndexHeldReadState() override {
    if (!HoldsReadBracket()) return std::nullopt;
    return PeekStoreStateCounter();
  }
  bool RecordIDsCompareByPage() const override { return MemoryTable; }
  bool RecordIDsComparePacked() const override { return TemporaryTable; }
  std::int64_t RecordSetTableRecordCount() override { return GetTableRecordCount(); }

  // --- state -----------------------------------------------------------------
  TQBXDatabaseData* Database() const { return database_; }
  const std::string& TableName() const { return table_name_; }
  void SetTableName(const std::string& name) { table_name_ = name; }
  // The field manager's definitions (an empty list while there is none).
  TQBXFieldDefs& FieldDefs();
  const TQBXFieldDefs& FieldDefs() const;
  // The index manager's definitions (an empty list while there is none).
  TQBXIndexDefs& IndexDefs();
  const TQBXIndexDefs& IndexDefs() const;
  TQBXBaseFieldManager* FieldManager() const { return field_manager_.get(); }
  TQBXBaseIndexManager* IndexManager() const { return index_manager_.get(); }
  TQBXBaseConstraintManager* ConstraintManager() const { return constraint_manager_.get(); }
  TQBXBaseSequenceManager* SequenceManager() const { return sequence_manager_.get(); }
  TQBXBaseRecordManager* RecordManager() const { return record_manager_.get(); }
  // The cursors that have the table open, in attach order.
  const std::vector<TQBXCursor*>& AttachedCursors() const { return cursors_; }
  bool HasBlobFields() const { return has_blob_fields_; }
  std::uint8_t* SharedRecordBuffer() const { return shared_buffer_.get(); }
  std::int32_t ReadDepth() const { return read_depth_; }

  bool MemoryTable = false;     // set by the memory engine
  bool TemporaryTable = false;  // set by the temporary engine
  std::int32_t CurrentSessionID = -1;  // session of the operation in progress
  std::uint8_t RecordManagerReadMode = 0;
  std::int64_t CachedRecordCount = 0;  // kept by the disk engine

 protected:
  // Steps of Search. MergeConditions answers false when no record can match;
  // the scans answer found.
  void CollectConditions(TQBXCursor& cursor, TQBXExpression* expression,
                         const TQBXScanSearchCondition* extra_condition,
                         TQBXScanSearchConditionArray& conditions);
  bool MergeConditions(std::unique_ptr<TQBXScanSearchConditionArray>& conditions);
  // False when no record can meet both; kept is overwritten when it absorbs added.
  bool MergeConditionPair(TQBXScanSearchCondition& kept, const TQBXScanSearchCondition& added,
                          bool& absorbed);
  bool IsSameCondition(const TQBXScanSearchCondition& a, const TQBXScanSearchCondition& b);
  void RemoveDuplicateConditions(TQBXScanSearchConditionArray& conditions);
  void ChooseDrivingConditions(TQBXCursor& cursor, TQBXSearchScan& scan);
  std::int32_t ChoosePreferredCondition(const TQBXScanSearchConditionArray& conditions,
                                        std::int32_t cursor_index);
  bool IsUniqueKeyIndex(std::int32_t index_id);
  void ChooseByEstimate(TQBXCursor& cursor, TQBXSearchScan& scan);
  // The ranges ChooseByEstimate weighs: index conditions, a bound pair counted once.
  std::int32_t CountCandidateRanges(const TQBXScanSearchConditionArray& conditions);
  std::int32_t ChooseFirstIndexCondition(const TQBXScanSearchConditionArray& conditions);
  std::int32_t BoundPartner(const TQBXScanSearchConditionArray& conditions, std::int32_t n);
  bool RunSearch(TQBXSearchScan& scan);
  bool ScanAllRecords(TQBXSearchScan& scan);
  bool ScanCursorIndex(TQBXSearchScan& scan);
  bool ScanIndexForStorageOrder(TQBXSearchScan& scan);
  // Puts a storage-order scan's matches (in scan order) into its record set.
  void AddInStorageOrder(TQBXSearchScan& scan, std::vector<TQBXRecordID>& matches);
  bool ScanOtherIndex(TQBXSearchScan& scan);
  // The key path in cursor_index of record id, just read into the shared
  // record buffer. Raises 11331 when the index does not hold it.
  std::unique_ptr<TQBXIndexKeyPath> KeyPathOfRead(TQBXIndex& cursor_index, const TQBXSearchScan& scan,
                                                  const TQBXRecordID& id);
  // Puts a scan's matches into its record set in the cursor index's key
  // order (paths[i] is the key path of positions[i]), or in scan order when
  // the cursor keeps it.
  void AddInKeyOrder(TQBXSearchScan& scan, std::vector<TQBXRecordID>& positions,
                     std::vector<std::unique_ptr<TQBXIndexKeyPath>>& paths, TQBXIndex& cursor_index);
  // Fills the record set of a search without driving index condition from
  // the key ranges of an OR of equalities (FindKeyDisjunction) among its
  // conditions; false, with nothing added, when the search is not of that
  // kind or the ranges hold more than half the table.
  bool ScanKeyDisjunction(TQBXSearchScan& scan);
  // The first key disjunction among the expressions of conditions.
  bool FindSearchKeyDisjunction(const TQBXScanSearchConditionArray& conditions,
                                TQBXKeyDisjunction& disjunction);
  // The records of the disjunction's ranges, once each, in storage order;
  // false when there is no disjunction or its ranges hold too many.
  bool CollectKeyDisjunctionCandidates(TQBXSearchScan& scan, std::vector<TQBXRecordID>& candidates);
  // Orders positions[lo..hi] by their key paths in index, moving both together.
  void SortByIndexKeys(std::vector<TQBXRecordID>& positions,
                       std::vector<std::unique_ptr<TQBXIndexKeyPath>>& paths, TQBXIndex& index,
                       std::int32_t lo, std::int32_t hi);
  bool NeedsResidualTest(const TQBXSearchScan& scan) const;
  bool RecordMatchesConditions(TQBXSearchScan& scan);
  bool KeyMatchesCondition(const TQBXScanSearchCondition& condition, const std::uint8_t* record);
  std::uint8_t GetRecordDirect(TQBXCursor& cursor, TQBXGetRecordRequest& request);
  // GetRecord's step once the table is known to hold records, under lock_
  // and the read mode of the cursor.
  std::uint8_t StepRecord(TQBXCursor& cursor, std::uint8_t direction);
  // StepForward by a GetRecord for each step, for an engine whose reads
  // must each do their own preparing.
  std::size_t StepForwardByReads(TQBXCursor& cursor, std::size_t most, TQBXForwardSteps& steps);
  // Answers request through record_set, reading the record it names; a
  // step onto a member another connection has deleted since skips it, and
  // the set forgets it (a read of the current record still fails there).
  void GetRecordThroughSet(TQBXRecordBitmap& record_set, TQBXGetRecordRequest& request);
  // Reads a member of a record set (direction current): false when the
  // read failed because no record is there any more; a failure on a record
  // that is there raises or answers as the read did.
  bool ReadSetMember(TQBXGetRecordRequest& read);
  // The index object of a condition's index ID; raises code ("Pointer is nil") for none.
  TQBXIndex& ConditionIndex(std::int32_t index_id, std::int32_t code);

  // --- foreign keys: constraint cursors ----------------------------------------
  // A cursor on the other table of a constraint for the span of one
  // operation: read-only, with a record buffer of its own, at BOF. An owning
  // holder frees the buffer and closes the cursor (errors while closing are
  // ignored) when it goes, also when the operation fails; a lending holder
  // wraps a cursor of the caller on this table and leaves it alone.
  class ConstraintCursor {
   public:
    ConstraintCursor() = default;
    ConstraintCursor(ConstraintCursor&& other) noexcept;
    ConstraintCursor& operator=(ConstraintCursor&& other) noexcept;
    ~ConstraintCursor();

    TQBXCursor& Cursor() const { return *cursor_; }
    // The table object the cursor is attached to.
    TQBXTableData& Table() const { return *table_; }

   private:
    friend class TQBXTableData;
    void Close() noexcept;

    std::unique_ptr<TQBXCursor> owned_;  // null when lent
    QBXMemPtr record_buffer_;            // the owned cursor's record buffer
    TQBXCursor* cursor_ = nullptr;       // owned_ or the lent cursor
    TQBXTableData* table_ = nullptr;     // borrowed
  };
  // A deque: references to listed cursors stay valid as more are added.
  using ConstraintCursorList = std::deque<ConstraintCursor>;

  // Opens a constraint cursor on the table named by the constraint's
  // reference 1 in the caller's session, with its in-memory and design-time
  // flags. Raises 11435 when the session does not know that table.
  ConstraintCursor OpenForeignKeyCursor(TQBXCursor& caller, bool exclusive,
                                        const TQBXConstraintDefForeignKeyAction& constraint);
  // The same in the given session with the given in-memory flag, design-time
  // clear. Raises 11487 when the session does not know that table.
  ConstraintCursor OpenActionCursor(TQBXBaseSession* session, bool exclusive,
                                    const TQBXConstraintDefForeignKeyAction& constraint,
                                    bool in_memory);
  // What both openers share; missing_code is raised for an unknown table.
  ConstraintCursor OpenConstraintCursor(TQBXBaseSession* session, bool in_memory,
                                        bool design_time, bool exclusive,
                                        std::int32_t missing_code,
                                        const TQBXConstraintDefForeignKeyAction& constraint);
  // Frees the cursor's record buffer and closes it.
  static void CloseConstraintCursor(TQBXCursor& cursor, QBXMemPtr& record_buffer);
  // The caller's own cursor on this table, serving a self-reference.
  ConstraintCursor LendConstraintCursor(TQBXCursor& caller);
  // The listed cursor on the constraint's other table; one is opened
  // exclusively and added to the list when there is none yet.
  ConstraintCursor& ListedConstraintCursor(ConstraintCursorList& list, TQBXCursor& caller,
                                           const TQBXConstraintDefForeignKeyAction& constraint);

  // --- foreign keys: checks -------------------------------------------------
  // Raises 11442 .. 11446 when the key cannot reference parent's primary key.
  void ValidateForeignKeyReference(const TQBXConstraintDefForeignKey& key,
                                   ConstraintCursor& parent);
  // Raises 11586 at the first row of child's table without its parent row.
  // child's record buffer and position are restored in every case.
  void CheckForeignKeyRows(TQBXCursor& child, ConstraintCursor& parent,
                           const TQBXConstraintDefForeignKey& key);
  bool RowViolatesForeignKey(TQBXCursor& child, ConstraintCursor& parent,
                             const TQBXConstraintDefForeignKey& key);
  // Whether the cursor's record needs no parent row under the key's match
  // type; mixed tells a full-match key that is partly NULL. Raises 11422 for
  // a column whose field is gone, 11421 for an unknown match type.
  bool GetForeignKeyValueState(TQBXCursor& cursor, const TQBXConstraintDefForeignKeyAction& key,
                               bool& mixed);
  // The parent's primary key the key references. Raises 11424 without a
  // primary key in the parent, 11425 when it is too short.
  const TQBXIndexDef& ReferencedPrimaryKey(ConstraintCursor& parent,
                                           const TQBXConstraintDefForeignKeyAction& key);
  // Whether parent's table lacks the row child's record references: by key
  // when an index serves, else by the general search.
  bool ParentRowMissing(ConstraintCursor& parent, TQBXCursor& child,
                        const TQBXConstraintDefForeignKeyAction& key);
  // Appends to parent's constraints the action paired with key.
  static TQBXConstraintDefForeignKeyAction& CreateActionConstraint(
      TQBXTableData& parent, const TQBXConstraintDefForeignKey& key,
      const std::string& child_table, std::int32_t child_table_id);
  // Removes the constraint of that ObjectID from this table's list, if there.
  void ForgetConstraint(std::int32_t object_id) noexcept;
  // Strips the temporary-name prefix from the constraint's name and from
  // its partner's. Raises 11585 for a name that is only the prefix.
  static void StripTempPrefixes(TQBXConstraintDefForeignKeyAction& constraint);

  // --- foreign keys: actions --------------------------------------------------
  // Whether a column of the primary key differs between parent's old and
  // new record (true when that cannot be told).
  bool PrimaryKeyChanged(const TQBXCursor& parent) const;
  // Filters child to the rows referencing parent's record (its old record on
  // update) and answers whether there are none. Raises 11457, 11458.
  bool HasNoReferencingRows(ConstraintCursor& child, TQBXCursor& parent, bool update,
                            const TQBXConstraintDefForeignKeyAction& action);
  // Sets the key fields of child's filtered rows by the rule (cascade, set
  // NULL, set default). Raises 11460, 11458, 11461, 11462.
  void ApplyForeignKeyChange(ConstraintCursor& child, TQBXCursor& parent, std::uint8_t rule,
                             const TQBXConstraintDefForeignKeyAction& action);

  // --- foreign keys: lookups by key -------------------------------------------
  // Whether parent's table holds the row child's record references, asked
  // of an index the referenced columns lead; answered false when no index
  // can tell and the general search must run.
  bool ProbeParentRow(ConstraintCursor& parent, TQBXCursor& child, const TQBXIndexDef& primary,
                      const TQBXConstraintDefForeignKeyAction& key, bool& answered);
  // Whether child's table holds a row referencing parent's record, the same way.
  bool ProbeReferencingRow(ConstraintCursor& child, TQBXCursor& parent,
                           const TQBXIndexDef& primary,
                           const TQBXConstraintDefForeignKeyAction& action, bool& answered);
  // Whether a record this cursor can read holds the probe's values in its
  // fields; answered false when the key cannot tell. Leaves the cursor on
  // the record found, if any.
  bool ProbeKey(TQBXCursor& cursor, TQBXKeyProbe& probe, bool& answered);
  // The probe kept for the constraint, its plan dropped when it was made
  // against another table object or in another session; a new one if none.
  std::unique_ptr<TQBXKeyProbe> TakeKeyProbe(std::int32_t constraint_id,
                                             const TQBXTableData& other, std::int32_t session);
  void ReturnKeyProbe(std::unique_ptr<TQBXKeyProbe> probe) noexcept;

  // --- bulk operations --------------------------------------------------------
  // The positions the cursor sees: its record set's members (the set is
  // built first for a cursor with scan conditions), else every record in
  // storage order.
  std::vector<TQBXRecordID> CollectRecordIDs(TQBXCursor& cursor);
  // Reads the record at position into the cursor's record buffer and
  // places the cursor there; false when it cannot be read.
  bool ReadRecordAt(TQBXCursor& cursor, const TQBXRecordID& position);
  // How a bulk update that sets fixed-size fields only patches the stored
  // rows: the fields it sets, and the fields a read must fill (empty: all);
  // no row is read when no index, constraint or value looks at it.
  struct FieldPatchPlan {
    std::vector<std::uint8_t> set;
    std::vector<std::uint8_t> read;
    bool reads_rows = true;
    bool touches_keys = true;  // an index key holds a field the update sets
  };
  // False when the update sets a string or BLOB field, names a field the
  // cursor lacks, or the record manager cannot patch.
  bool PlanFieldPatch(TQBXCursor& cursor, const std::vector<std::string>& field_names,
                      const TQBXBulkUpdateValues& values, FieldPatchPlan& plan);

  // Deletes the constraints paired with these in the other tables, all or
  // none: every other table is opened before any pair is removed, and one
  // that cannot be opened stops the deletion with nothing removed. A table
  // or pair that no longer exists has nothing to remove.
  virtual void RemovePairedConstraints(
      TQBXBaseSession& session, const std::vector<const TQBXConstraintDefForeignKeyAction*>& pairs);
  // Renames this table inside the related tables' constraints and its own.
  virtual void RenameInForeignKeys(TQBXCursor* cursor, const std::string& old_name,
                                   const std::string& new_name);
  void SetRecordManager(std::unique_ptr<TQBXBaseRecordManager> manager);
  // Frees the index manager first, then the field, constraint, record and
  // sequence managers. Engines call it from their destructors.
  void FreeManagers() noexcept;

 private:
  // The index of that id; raises 20018 without an index manager.
  TQBXIndex& IndexOrRaise(std::int32_t index_id);
  // VisitFilteredRecords for a cursor without a filter: every record, each
  // read whole into record. REQUIRES: the table lock is held.
  void VisitEveryRecord(TQBXCursor& cursor, std::uint8_t* record,
                        const std::function<void()>& visit);
  // The constraint manager, made empty for a table that has none yet.
  TQBXBaseConstraintManager& EnsureConstraintManager();
  // Locate's plan for this shape, rebuilt when the cursor's is stale.
  TQBXLocatePlan& LocatePlanFor(TQBXCursor& cursor, const std::string& field_names);
  bool IsLocatePlanCurrent(const TQBXLocatePlan& plan, const TQBXCursor& cursor,
                           const std::string& field_names);
  // Whether the plan's index is still there, led by the plan's fields, and
  // the cursor's key buffer still has the planned size.
  bool IsPlanIndexCurrent(const TQBXLocatePlan& plan, const TQBXCursor& cursor);
  // The index whose leading columns are the plan's fields, if any.
  void ChooseLocateIndex(TQBXLocatePlan& plan, const TQBXCursor& cursor);
  // Locate through the plan's key; answered false when the values
  // cannot be answered from the key and the general path must run.
  bool LocateByKey(TQBXCursor& cursor, TQBXLocatePlan& plan,
                   const std::vector<const TQBXVariant*>& values, bool& answered);
  // Moves the cursor onto the record found and reads it; when it cannot be
  // read, puts the cursor back and answers false in answered.
  bool MoveToFound(TQBXCursor& cursor, const TQBXRecordID& found_at, bool& answered);
  // Writes the values into the plan's key; false when the key would not
  // hold one of them unchanged.
  bool WritePlanKey(TQBXCursor& cursor, TQBXLocatePlan& plan,
                    const std::vector<const TQBXVariant*>& values);

  std::recursive_mutex lock_;             // the table lock
  TQBXDatabaseData* database_;            // borrowed: the owner
  std::string table_name_;
  std::unique_ptr<TQBXBaseFieldManager> field_manager_;
  std::unique_ptr<TQBXBaseIndexManager> index_manager_;
  TQBXFieldDefs no_fields_;     // what FieldDefs gives while there is no field manager
  TQBXIndexDefs no_indexes_;    // what IndexDefs gives while there is no index manager
  std::unique_ptr<TQBXBaseRecordManager> record_manager_;
  std::unique_ptr<TQBXBaseConstraintManager> constraint_manager_;
  std::unique_ptr<TQBXBaseSequenceManager> sequence_manager_;
  std::vector<TQBXCursor*> cursors_;      // borrowed: attached cursors
  bool has_blob_fields_ = false;          // some field has a BLOB base type
  std::int32_t read_depth_ = 0;           // nesting of BeginRead
  std::atomic<std::uint64_t> record_changes_{0};  // see RecordChangeCount
  QBXMemPtr shared_buffer_;               // one record, while a cursor is attached
  // The positions a range collects for a record set, kept between scans so
  // that each scan does not grow a new list; a scan takes it while it runs.
  std::vector<TQBXRecordID> spare_range_ids_;
  // Tells this table object from any other, also one made later at the
  // same address: what the other table's key probes were planned against.
  const std::uint64_t serial_;
  std::mutex key_probes_lock_;
  std::vector<std::unique_ptr<TQBXKeyProbe>> key_probes_;  // those not lent out
};

// The name without the prefix "QBXFKTNP_" (compared without regard to
// case) when it has one; raises 11585 for a name that is only the prefix.
std::string StripForeignKeyTempPrefix(const std::string& name);

}  // namespace qbx
