// TQBXBaseIndexManager: a table's index definitions and its open index
// objects; opens, builds, clears and drops indexes, keeps every key current
// when a record is inserted, updated or deleted, and reads records in index
// order.
//
// The manager reaches its table and the storage engine through two narrow
// interfaces, so that the engine core does not depend on the storage code:
//   TQBXIndexedTable  what the table object offers (fields, records, pages,
//                     object IDs, a scanning cursor for builds);
//   TQBXIndexEngine   what the storage engine makes (index objects, the
//                     temporary page manager) and its page-commit call.
//
// An update moves only the keys of indexes that have a column whose field
// differs between the old and new record buffers (bytes or NULL bit); an
// index none of whose fields changed cannot have a changed key and is not
// touched.
//
// Stream form (SaveToStream / LoadFromStream):
//   the index definitions' list (index_defs.h; temporary ones not written),
//   then the table page manager's own page set (the whole set for the memory
//   and temporary engines, nothing for the disk engine).
// The list's form is kept between writes (saved_index_defs.h): a disk table
// writes it with every commit, mostly unchanged.
//
// Thread safety: none of its own; the table object's critical section
// surrounds every call made for a cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/cursor/changed_fields.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/tables/managers/saved_index_defs.h"

namespace qbx {

class TQBXBaseIndexManager;
class TQBXCursor;
class TQBXFieldDefs;
class TQBXPageManager;  // engine/storage/page_manager.h
class TQBXStream;

// What the index manager needs from the storage engine (engine/storage
// supplies the B-tree one).
class TQBXIndexEngine {
 public:
  virtual ~TQBXIndexEngine() = default;
  // A new index object bound to manager, prepared by neither CreateIndex nor
  // OpenIndex yet.
  virtual std::unique_ptr<TQBXIndex> NewIndex(TQBXBaseIndexManager& manager) = 0;
  // A new page manager for the pages of temporary indexes.
  virtual std::shared_ptr<TQBXPageManager> NewTemporaryPageManager() = 0;
  // Writes the session's pages of that page manager.
  virtual void CommitSessionPages(TQBXPageManager& pages, std::int32_t session) = 0;
  // The whole page set of a page manager to and from a stream.
  virtual void LoadPages(TQBXPageManager& pages, TQBXStream& stream) = 0;
  virtual void SavePages(TQBXPageManager& pages, TQBXStream& stream) = 0;
};

// What the index manager needs from the table it serves; the table object
// provides it.
class TQBXIndexedTable {
 public:
  virtual ~TQBXIndexedTable() = default;
  virtual TQBXIndexEngine& IndexEngine() = 0;
  // The page manager of the table's pages and persistent indexes.
  virtual TQBXPageManager* IndexPageManager() = 0;
  // The table's field definitions, offsets computed.
  virtual const TQBXFieldDefs* IndexFieldDefs() = 0;
  // The table's record manager.
  virtual TQBXBaseRecordManager* IndexRecordManager() = 0;
  // A new ObjectID from the database.
  virtual std::int32_t NextIndexObjectID() = 0;
  // Whether a page read under an older state counter must be read again.
  virtual bool IndexPagesNeedReread(std::int32_t /*state_counter*/) { return false; }
  // The database file's state counter while a shared read holds the table
  // in one state that only a commit of this process, raising the counter,
  // can change; none otherwise.
  virtual std::optional<std::int32_t> IndexHeldReadState() { return std::nullopt; }
  // A new cursor in the session of like, attached to this table, standing
  // before the first record and reading in storage order; it needs only a
  // record buffer to be used.
  virtual std::unique_ptr<TQBXCursor> NewScanCursor(TQBXCursor& like) = 0;
};

class TQBXBaseIndexManager {
 public:
  // Takes the table's page manager. REQUIRES: table outlives the manager.
  explicit TQBXBaseIndexManager(TQBXIndexedTable& table);
  // Drops the temporary indexes for session -2 and closes every index;
  // never throws.
  virtual ~TQBXBaseIndexManager();
  TQBXBaseIndexManager(const TQBXBaseIndexManager&) = delete;
  TQBXBaseIndexManager& operator=(const TQBXBaseIndexManager&) = delete;

  // --- virtual operations, in slot order -------------------------------------
  // The definitions' stream form (temporary ones are not written), then the
  // table page manager's own page set.
  virtual void LoadFromStream(TQBXStream& stream);
  // Checks the stored pages of every index that is not temporary against
  // the table's record_count records (TQBXIndex::CheckStoredPages). On
  // damage the indexes forget their pages, so that nothing walks them
  // again (not even dropping the table), and error_code is raised.
  void CheckLoadedIndexes(std::int64_t record_count, std::int32_t error_code);
  // Closes every index and gives each one that is not temporary no pages
  // (root -1) without walking them: for pages a failed load left unchecked.
  void ForgetStoredPages() noexcept;
  virtual void SaveToStream(TQBXStream& stream);
  // Made on first use; owned by the manager.
  virtual TQBXPageManager* GetTemporaryPageManager();
  // Copies a definition list in.
  virtual void AssignIndexDefs(const TQBXIndexDefs& definitions);

  // The page manager the pages of an index live in.
  TQBXPageManager* GetIndexPageManager(bool temporary);
  // ObjectID of the first index matching the lists (TQBXIndexDefs::FindIndexByColumns).
  std::int32_t FindIndexByFields(const std::vector<std::string>* names,
                                 const std::vector<std::string>* orders,
                                 const std::vector<std::string>* cases) const;
  // Always raise 11389 and 11390.
  std::int32_t CreateIndexForFields(const std::vector<std::string>& names);
  std::int32_t EnsureIndexForFields(const std::vector<std::string>& names);

  // The open index object of that ID, or null.
  TQBXIndex* FindOpenIndex(std::int32_t id) const;
  // The open index, opened first when needed. Raises 20018 for an unknown ID.
  TQBXIndex& GetIndex(std::int32_t id);
  TQBXIndex& OpenIndex(std::int32_t id);
  // Closes the open index object of that ID, if any.
  void CloseIndex(std::int32_t id);

  // Gives definition a new ObjectID, appends a copy and builds it from the
  // cursor's table; returns the ID. A failed build leaves no definition.
  std::int32_t CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition);
  // Builds the listed index of definition's ID; on failure the listed
  // definition is deleted and the error passed on.
  void BuildIndex(TQBXCursor& cursor, TQBXIndexDef& definition);
  // Frees the index's pages; root page -1; index closed. Raises 20018.
  void ClearIndex(std::int32_t session, std::int32_t id);
  void ClearAllIndexes(std::int32_t session);
  // ClearIndex, then the definition is deleted.
  void DropIndex(std::int32_t session, std::int32_t id);
  void DropAllIndexes(std::int32_t session);
  void DropTemporaryIndexes(std::int32_t session);

  // Keep every index current for the cursor's current record (RecordBuffer,
  // OldRecordBuffer for updates, RecordID). Called after the record store
  // changed for inserts, before the record is rewritten for updates.
  void InsertRecordKeys(TQBXCursor& cursor);
  void UpdateRecordKeys(TQBXCursor& cursor);
  // Marks in needed (a byte per field number) the fields of every index
  // whose key takes in a field marked in changed: what an update of those
  // fields must read to keep the indexes. Gives the number of such indexes;
  // -1 when an index has a column that names no field (its keys are then
  // rebuilt from the whole record).
  std::int32_t MarkKeyFieldsOf(const std::vector<std::uint8_t>& changed, std::vector<std::uint8_t>& needed);
  // Reads the record at the cursor's position first; when it no longer
  // exists nothing is done.
  void DeleteRecordKeys(TQBXCursor& cursor);
  // Opens and ends an insert run (TQBXInsertRun): records inserted one
  // after another, with nothing else changing the table or its indexes in
  // between, so that an index may go on from where its last insert of the
  // run stopped. An update or delete of keys ends the run.
  void BeginInsertRun() { insert_run_ = ++insert_runs_; }
  void EndInsertRun() { insert_run_ = 0; }
  // The run open now, told apart from every earlier one; 0 when none is.
  std::uint64_t InsertRun() const { return insert_run_; }

  // Reads the request's record (when not at BOF or EOF) and moves by the
  // order of the request's index.
  void GetRecordByIndex(std::int32_t session, TQBXGetRecordRequest& request);
  // While set, a step of GetRecordByIndex into buffer that starts from the
  // record the manager's last step stopped on (same session and index)
  // takes buffer as holding that record, whole, as reading it again would
  // give, and reads only the record it moves to. For a caller that reads
  // several steps in a row under the table's read lock, with nothing
  // changing the table in between; a change of the manager's own forgets
  // the last step. Borrowed; nullptr clears. From a setting out of nullptr
  // to the clearing every step is under that one read: a step that starts
  // where a step of the same stretch stopped may also take the index's kept
  // place of that step as it stands (StepStartsAtKeptPlace).
  void SetStepStartHeldIn(const std::uint8_t* buffer);
  // True during the index step of GetRecordByIndex that starts from the
  // record an earlier step of the current held stretch stopped on, with the
  // same session, index and buffer, or from the record the step before
  // stopped on under the same held read (IndexHeldReadState) with the same
  // state counter: nothing can have moved the index's entries since that
  // step, so the index needs no check of the place it kept then.
  bool StepStartsAtKeptPlace() const { return step_starts_at_kept_place_; }
  // -1, 0 or 1 by the leading column_count columns of index id (0: all; an
  // unknown ID then raises 11497).
  int CompareRecordKeys(std::int32_t id, const std::uint8_t* record1, std::int32_t column_count,
                        const std::uint8_t* record2);

  // A listed definition changes in place only in its RootPage; anything
  // else is changed by replacing it (SetIndexDef): updates find the indexes
  // by the list's Revision, and the kept stream form follows it.
  TQBXIndexDefs& IndexDefs() { return definitions_; }
  const TQBXIndexDefs& IndexDefs() const { return definitions_; }
  TQBXIndexedTable& Table() { return table_; }
  const TQBXFieldDefs* FieldDefs() { return table_.IndexFieldDefs(); }
  TQBXBaseRecordManager* RecordManager() { return table_.IndexRecordManager(); }
  // The table's reread check, for the page reads of the indexes.
  const std::function<bool(std::int32_t)>* RereadCheck() const { return &reread_check_; }
  std::size_t OpenIndexCount() const { return open_.size(); }

 private:
  // A table field an index column names, by its number.
  struct ColumnField {
    std::int32_t number;
  };
  struct IndexFields {
    std::int32_t index_id = -1;
    std::vector<ColumnField> fields;  // empty: some column names no field
  };
  // Forgets the field numbers of the index columns when the table's fields
  // are no longer those they were taken from, and makes room for those of
  // every index definition. A field list of the Revision the numbers were
  // last checked at answers at once; another is compared by ObjectID, so
  // that a layout computed again keeps the numbers.
  void CheckFieldNumbersCurrent();
  // The fields of the columns of definition n; empty when a column names no
  // field (the index is then always maintained).
  // REQUIRES: CheckFieldNumbersCurrent since the table last changed its
  // fields or its index definitions.
  const std::vector<ColumnField>& IndexFieldNumbers(std::int32_t n, const TQBXIndexDef& definition) {
    IndexFields& cached = index_fields_[static_cast<std::size_t>(n)];
    return cached.index_id == definition.ObjectID ? cached.fields : TakeIndexFieldNumbers(cached, definition);
  }
  // Looks the fields of definition's columns up by name into cached.
  const std::vector<ColumnField>& TakeIndexFieldNumbers(IndexFields& cached, const TQBXIndexDef& definition);
  // Per table field: whether the old and new record buffers differ.
  void FindChangedFields(const std::uint8_t* old_record, const std::uint8_t* new_record);
  // Fills update_positions_ with the positions, ascending, of the
  // definitions whose key takes in a field FindChangedFields marked, or
  // that have a column naming no field; gives whether any definition is
  // temporary. REQUIRES: CheckFieldNumbersCurrent, FindChangedFields.
  bool FindIndexesOverChangedFields();
  // Takes indexes_by_field_ and any_temporary_ anew unless they were taken
  // at the definitions' current Revision. REQUIRES: CheckFieldNumbersCurrent.
  void CheckIndexesByFieldCurrent();
  // Rebuilds indexes_by_field_ and any_temporary_ from the definitions as
  // they stand.
  void TakeIndexesByField();
  // Fills update_positions_ with the positions, ascending, of the
  // definitions that have a column naming no field or whose key takes in
  // one of the fields numbered in changed.
  // REQUIRES: CheckIndexesByFieldCurrent.
  void FindIndexesOver(const std::vector<std::int32_t>& changed);
  // Moves the cursor's record's key in the index of definition.
  void UpdateKeyOf(TQBXIndexDef& definition, TQBXCursor& cursor);
  void CommitTemporaryPages(TQBXCursor& cursor, bool any_temporary);
  TQBXIndexDef* ListedDefinition(std::int32_t id) const;
  void DeleteListedDefinition(std::int32_t id);
  void ForgetFieldNumbers() {
    index_fields_.clear();
    field_object_ids_.clear();
    fields_revision_ = 0;
    by_field_revision_ = 0;
  }
  // Whether the step of request may take its buffer as its starting record
  // (SetStepStartHeldIn).
  bool StepStartHeld(std::int32_t session, const TQBXGetRecordRequest& request) const;
  // Whether the step of request starts from the record the last step
  // stopped on, both under the held read of state held_read.
  bool StepsOnUnderHeldRead(std::int32_t session, const TQBXGetRecordRequest& request,
                            const std::optional<std::int32_t>& held_read) const;
  // Whether the last step stopped on the request's record, by session and index.
  bool LastStepStoppedAt(std::int32_t session, const TQBXGetRecordRequest& request) const;

  // The record an index step last stopped on.
  struct LastStep {
    bool held = false;
    std::int32_t session = -1;
    std::int32_t index_id = -1;
    std::int32_t page_no = 0;
    std::uint16_t item_no = 0;
    bool in_held_stretch = false;  // taken within the current held stretch
    std::optional<std::int32_t> held_read;  // the held read's state counter it was taken under
  };

  TQBXIndexedTable& table_;                     // borrowed owner
  TQBXIndexDefs definitions_;                   // the table's index definitions
  TQBXSavedIndexDefs saved_definitions_;        // definitions_'s stream form as last written
  std::map<std::int32_t, std::unique_ptr<TQBXIndex>> open_;  // open index objects by ID
  TQBXPageManager* pages_;                      // the table's page manager, borrowed
  std::shared_ptr<TQBXPageManager> temporary_pages_;  // made on first use
  std::function<bool(std::int32_t)> reread_check_;   // asks the table
  std::vector<IndexFields> index_fields_;       // by definition position, checked by ID
  std::vector<std::int32_t> field_object_ids_;  // ObjectID of each table field index_fields_ was taken from
  std::uint64_t fields_revision_ = 0;           // Revision of the table's fields field_object_ids_ held at; 0: none
  std::vector<std::int32_t> changed_fields_;    // numbers of the fields an update changes, ascending
  TQBXChangedFields changed_field_finder_;      // the table's buffer layout, kept for FindChangedFields
  // An update of a table with hundreds of indexes changes a few fields: the
  // definitions over each field are found by the field rather than by
  // visiting every definition, not even to see whether they are still the
  // ones the map was taken from. The list's Revision, taken anew by every
  // definition added, replaced, moved or removed and by every load or copy
  // of the list (how another process's change reaches it), says so instead.
  // REQUIRES: a listed definition's ObjectID, Temporary and Columns are
  // set before an update uses the list (AddIndexDef, then filled in) and
  // changed later only by replacing the definition (SetIndexDef) or through
  // the manager, never in place.
  std::vector<std::vector<std::int32_t>> indexes_by_field_;  // definition positions by field number
  std::vector<std::int32_t> indexes_without_fields_;  // positions of definitions a column of which names no field
  bool any_temporary_ = false;        // whether a definition was temporary at by_field_revision_
  std::uint64_t by_field_revision_ = 0;  // Revision of definitions_ the three above were taken at; 0: none
  std::vector<std::int32_t> update_positions_;        // during an update
  const std::uint8_t* step_start_buffer_ = nullptr;  // borrowed (SetStepStartHeldIn)
  LastStep last_step_;
  bool step_starts_at_kept_place_ = false;  // during an index step only
  std::uint64_t insert_run_ = 0;   // the insert run open now; 0: none
  std::uint64_t insert_runs_ = 0;  // insert runs opened so far
};

// Keeps an insert run of manager open while it lives; null opens none.
class TQBXInsertRun {
 public:
  explicit TQBXInsertRun(TQBXBaseIndexManager* manager) : manager_(manager) {
    if (manager_ != nullptr) manager_->BeginInsertRun();
  }
  ~TQBXInsertRun() {
    if (manager_ != nullptr) manager_->EndInsertRun();
  }
  TQBXInsertRun(const TQBXInsertRun&) = delete;
  TQBXInsertRun& operator=(const TQBXInsertRun&) = delete;

 private:
  TQBXBaseIndexManager* manager_;  // borrowed; null: no run
};

}  // namespace qbx
