// TQBXIndex: the abstract index of a table, as the index manager and the
// table-data layer drive it. The B-tree (engine/storage/btree_index.h) is the
// only implementation; this file fixes the contract.
//
// Every operation works for the session it is given (the session of the
// cursor where a cursor is passed). Key paths and scan states are opaque to
// callers: they are made by the index that reads them and belong to whoever
// asked for them.
//
// Thread safety: none of its own; the table object calls every operation
// inside its critical section and under the table locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/schema/index_defs.h"

namespace qbx {

class TQBXBaseIndexManager;
class TQBXCursor;
class TQBXRecordBitmap;

// A position in an index: the path from the root to one entry.
class TQBXIndexKeyPath {
 public:
  TQBXIndexKeyPath() = default;
  TQBXIndexKeyPath(const TQBXIndexKeyPath&) = delete;
  TQBXIndexKeyPath& operator=(const TQBXIndexKeyPath&) = delete;
  virtual ~TQBXIndexKeyPath() = default;
};

// The state of one key-range scan.
class TQBXIndexScanState {
 public:
  TQBXIndexScanState() = default;
  TQBXIndexScanState(const TQBXIndexScanState&) = delete;
  TQBXIndexScanState& operator=(const TQBXIndexScanState&) = delete;
  virtual ~TQBXIndexScanState() = default;
};

class TQBXIndex {
 public:
  // manager: the owning index manager; null for an index used on its own.
  explicit TQBXIndex(TQBXBaseIndexManager* manager) : manager_(manager) {}
  TQBXIndex(const TQBXIndex&) = delete;
  TQBXIndex& operator=(const TQBXIndex&) = delete;
  virtual ~TQBXIndex() = default;

  // --- the 22 operations, in slot order --------------------------------------
  // Makes the index's pages and inserts the key of every record of the
  // cursor's table; the root page goes into definition. Base: takes a copy
  // of the definition and its temporary flag.
  virtual void CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition);
  // Frees every page of the index; the definition is left to the caller.
  virtual void DropIndex(std::int32_t session) = 0;
  // Prepares the key layout for an existing index. Base: takes a copy of the
  // definition and its temporary flag, and returns that flag.
  virtual bool OpenIndex(const TQBXIndexDef& definition);
  // First, last, next or prior record in key order, read into the request's
  // buffer; direction 0 is not answered by an index.
  virtual void GetRecord(std::int32_t session, TQBXGetRecordRequest& request) = 0;
  virtual std::unique_ptr<TQBXIndexKeyPath> CreateKeyPath() = 0;
  virtual void FreeKeyPath(std::unique_ptr<TQBXIndexKeyPath>& path) { path.reset(); }
  // Positions path on the entry of record id, its key made from record.
  // REQUIRES: path was made by this index.
  virtual bool FindKey(std::int32_t session, const TQBXRecordID& id, TQBXIndexKeyPath& path,
                       const std::uint8_t* record) = 0;
  // -1, 0 or 1 by key order.
  virtual int CompareKeyPaths(const TQBXIndexKeyPath* path1, const TQBXIndexKeyPath* path2) = 0;
  // 1-based position of record id in key order, counting only members of a
  // valid record set when one is given; -1 when it has no entry.
  virtual std::int64_t GetRecNo(std::int32_t session, const TQBXRecordID& id,
                                TQBXRecordBitmap* record_set, const std::uint8_t* record) = 0;
  // The record at position n (from 1) in key order, counting only members of
  // a valid record set when one is given.
  virtual TQBXRecordID GetRecordByRecNo(std::int32_t session, TQBXRecordBitmap* record_set,
                                        std::int64_t n) = 0;
  // Keeps one member of the record set per distinct key, the first in key order.
  virtual void RemoveDuplicateKeys(std::int32_t session, TQBXRecordBitmap* record_set) = 0;
  virtual std::unique_ptr<TQBXIndexScanState> CreateScanState() = 0;
  virtual void FreeScanState(std::unique_ptr<TQBXIndexScanState>& state) { state.reset(); }
  // The next record of a key-range scan between two conditions (either may
  // be null); forward means ascending key order. REQUIRES: state made here.
  virtual bool ScanNext(std::int32_t session, bool first, TQBXIndexScanState* state,
                        TQBXRecordID& id, const std::uint8_t* record,
                        const TQBXScanSearchCondition* start, const TQBXScanSearchCondition* end,
                        bool forward) = 0;
  // -1, 0 or 1 over the leading column_count columns (0: all) by the index's
  // columns, orders and case flags.
  virtual int CompareKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                          std::int32_t column_count) = 0;
  // -1 for greater and greater-or-equal, 1 for less and less-or-equal, 0 otherwise.
  virtual int GetConditionDirection(const TQBXScanSearchCondition& condition);
  // Estimated records between two key conditions, at most total.
  virtual std::int64_t EstimateRangeCount(std::int32_t session,
                                          const TQBXScanSearchCondition& condition1,
                                          const TQBXScanSearchCondition& condition2,
                                          std::int64_t total) = 0;
  // True unless a unique or primary index already holds the record's key.
  virtual bool IsKeyAbsent(std::int32_t session, const std::uint8_t* record) = 0;
  // IsKeyAbsent of the new record, only when the key changed.
  virtual bool IsKeyUniqueOnUpdate(std::int32_t session, const std::uint8_t* old_record,
                                   const std::uint8_t* new_record) = 0;
  // Key maintenance for the cursor's current record (RecordBuffer, and
  // OldRecordBuffer for the key being replaced; RecordID as the reference).
  virtual void InsertKey(TQBXCursor& cursor) = 0;
  // Whether this object's last InsertKey put its entry after every other
  // entry of the index. Base: false, not known.
  virtual bool LastInsertWentLast() const { return false; }
  virtual void DeleteKey(TQBXCursor& cursor) = 0;
  // Moves the key from the old buffer to the new one when it changed.
  virtual void UpdateKey(TQBXCursor& cursor) = 0;
  // Raises error_code when the index's stored pages, just read from storage,
  // cannot be right or do not hold one entry for each of record_count
  // records. Base: an index without stored pages has nothing to check.
  virtual void CheckStoredPages(std::int32_t /*session*/, std::int64_t /*record_count*/,
                                std::int32_t /*error_code*/) {}

  // --- beyond the slots ---------------------------------------------------------
  // Appends every record of a key-range scan (as ScanNext offers them from
  // the start, in scan order) to ids. Base: ScanNext to the end.
  virtual void CollectRange(std::int32_t session, const TQBXScanSearchCondition* start,
                            const TQBXScanSearchCondition* end, bool forward,
                            std::vector<TQBXRecordID>& ids);
  // The first record in key order whose key equals the condition's key over
  // its KeyFieldCount columns; false when none. Base: one step of a scan.
  virtual bool FindFirstEqualKey(std::int32_t session, const TQBXScanSearchCondition& condition,
                                 TQBXRecordID& id);
  // Puts record buffers (laid out as the table's records) in this index's
  // key order; records of equal keys keep their order, as the index keeps
  // the entries of equal keys in the order the records were stored. Base:
  // a stable sort by CompareKeys.
  virtual void OrderRecords(std::vector<const std::uint8_t*>& records);
  // Whether the next GetRecord of session, a step from record id, finds
  // where to start in the index alone: the place the session's last step
  // stopped on still holds id's entry. When true, that step takes the key
  // from the entry, and the caller need not read the record into the
  // request's buffer first. REQUIRES: that GetRecord is the next call on
  // the index, under the same hold of the table. Base: false.
  virtual bool FindsStepStartOf(std::int32_t /*session*/, const TQBXRecordID& /*id*/) { return false; }

  // --- shared state ----------------------------------------------------------
  const TQBXIndexDef& Definition() const { return definition_; }
  std::int32_t GetRootPage() const { return definition_.RootPage; }
  bool IsTemporary() const { return temporary_; }
  TQBXBaseIndexManager* Manager() const { return manager_; }

 protected:
  // The base part of CreateIndex and OpenIndex.
  void TakeDefinition(const TQBXIndexDef& definition);

  TQBXIndexDef definition_;        // own copy; holds the root page
  bool temporary_ = false;         // pages live in the manager's temporary page manager
  TQBXBaseIndexManager* manager_;  // borrowed owner; null when used on its own
};

// The session a cursor works for: its session's ID, -1 without one.
std::int32_t CursorSessionID(const TQBXCursor& cursor);

}  // namespace qbx
