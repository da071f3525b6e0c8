// TQBXBTreeIndex: one B-tree index of a table, offered to the table layer:
// key maintenance on insert, update and delete, uniqueness tests, locating a
// record's entry, record numbers in key order, key-range scans and range
// estimates for search planning.
//
// The index holds no page between operations: everything durable is in its
// pages and in the root page number of its definition (-1 while the index
// has no page), which the index manager saves with the table's metadata.
// Every operation works for the session it is given.
//
// Scan state: the scan direction (recorded when the scan starts), a started
// flag, the end key path (none until the scan has an end) and the current
// key path.
//
// Thread safety: none of its own; the table layer calls it inside the
// table's critical section and under the table locks.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/index_defs.h"
#include "engine/core/record_manager.h"
#include "engine/core/record_id.h"
#include "engine/core/scan_search_condition.h"
#include "engine/storage/btree_key.h"
#include "engine/storage/btree_key_path.h"
#include "engine/storage/btree_tree.h"
#include "engine/storage/page_manager.h"

namespace qbx {

class TQBXCursor;
class TQBXFieldDefs;

struct TQBXBTreeScanState {
  bool forward = true;                     // direction, recorded at the start
  bool started = false;
  std::unique_ptr<TQBXKeyPath> end_path;   // last entry of the range; none without an end
  std::unique_ptr<TQBXKeyPath> current;    // the entry last offered
  bool deliver_without_step = false;       // the next call offers current itself
};

class TQBXBTreeIndex {
 public:
  // pages: the page manager the index's pages live in; check: the table's
  // reread check, or null.
  explicit TQBXBTreeIndex(TQBXPageManager& pages, const TQBXPageRereadCheck* check = nullptr)
      : pages_(pages), check_(check) {}
  TQBXBTreeIndex(const TQBXBTreeIndex&) = delete;
  TQBXBTreeIndex& operator=(const TQBXBTreeIndex&) = delete;

  // Takes a copy of the definition and builds the key layout (errors of
  // TQBXBTreeKeyRef::Init).
  void OpenIndex(const TQBXIndexDef& definition, const TQBXFieldDefs* fields);
  // Opens the index and gives it an empty root leaf for the session; the root
  // page number goes into the given definition and the index's copy.
  void CreateEmptyIndex(std::int32_t session, TQBXIndexDef& definition, const TQBXFieldDefs* fields);
  // Frees every page of the index; the definition is left to the caller.
  void DropIndex(std::int32_t session);

  // Moves by key order from the request's position (or from BOF / EOF) and
  // reads the record found through records. Raises 20053 for direction 0.
  void GetRecord(std::int32_t session, TQBXGetRecordRequest& request, TQBXBaseRecordManager& records);

  std::unique_ptr<TQBXKeyPath> CreateKeyPath() const { return std::make_unique<TQBXKeyPath>(); }
  void FreeKeyPath(std::unique_ptr<TQBXKeyPath>& path) const { path.reset(); }
  // Positions path on the entry of that record, its key made from record.
  bool FindKey(std::int32_t session, const TQBXRecordID& id, TQBXKeyPath& path,
               const std::uint8_t* record);
  // -1, 0 or 1. Raises 10384 / 10385 for a missing first / second path.
  int CompareKeyPaths(const TQBXKeyPath* path1, const TQBXKeyPath* path2) const;
  // 1-based position of the record in key order; -1 when it has no entry.
  std::int64_t GetRecNo(std::int32_t session, const TQBXRecordID& id, const std::uint8_t* record);
  // The record at position n (from 1) in key order. Raises 20074 on an empty
  // index and 20075 when there is no entry n.
  TQBXRecordID GetRecordByRecNo(std::int32_t session, std::int64_t n);

  std::unique_ptr<TQBXBTreeScanState> CreateScanState() const {
    auto state = std::make_unique<TQBXBTreeScanState>();
    state->current = CreateKeyPath();
    return state;
  }
  void FreeScanState(std::unique_ptr<TQBXBTreeScanState>& state) const { state.reset(); }
  // The next record of a key-range scan. Raises 20077 without a state and
  // 20078 when asked to start a state that has started. A range without
  // entries answers false.
  bool ScanNext(std::int32_t session, bool first, TQBXBTreeScanState* state, TQBXRecordID& id,
                const std::uint8_t* record, const TQBXScanSearchCondition* start,
                const TQBXScanSearchCondition* end, bool forward);

  // -1, 0 or 1 over the leading column_count columns of two record buffers
  // (all columns for 0).
  int CompareKeys(const std::uint8_t* record1, const std::uint8_t* record2, std::int32_t column_count);
  // -1 for greater and greater or equal, 1 for less and less or equal, else 0.
  static int GetConditionDirection(const TQBXScanSearchCondition& condition);
  // Records between the two conditions, estimated from two root-to-leaf paths.
  std::int64_t EstimateRangeCount(std::int32_t session, const TQBXScanSearchCondition& condition1,
                                  const TQBXScanSearchCondition& condition2, std::int64_t total);
  // True unless a unique or primary index already holds an equal key.
  bool IsKeyAbsent(std::int32_t session, const std::uint8_t* record);
  bool IsKeyUniqueOnUpdate(std::int32_t session, const std::uint8_t* old_record,
                           const std::uint8_t* new_record);

  // Key maintenance for one record. DeleteKey and UpdateKey raise 20027 when
  // the record has no entry.
  void InsertKey(std::int32_t session, const std::uint8_t* record, const TQBXRecordID& id);
  void DeleteKey(std::int32_t session, const std::uint8_t* record, const TQBXRecordID& id);
  void UpdateKey(std::int32_t session, const std::uint8_t* old_record,
                 const std::uint8_t* new_record, const TQBXRecordID& id);

  // The same for the cursor's current record: its record buffer (old record
  // buffer for the key being replaced) and record ID, in the cursor's session.
  void InsertKey(TQBXCursor& cursor);
  void DeleteKey(TQBXCursor& cursor);
  void UpdateKey(TQBXCursor& cursor);

  const TQBXIndexDef& Definition() const { return definition_; }
  std::int32_t GetRootPage() const { return definition_.RootPage; }
  TQBXBTreeKeyRef& Keys() { return keys_; }

 private:
  BTreeOperations Operations(std::int32_t session) {
    return BTreeOperations(pages_, keys_, session, check_);
  }
  bool PositionScan(std::int32_t session, BTreeOperations& ops, bool first, TQBXBTreeScanState& state,
                    const TQBXRecordID& id, const std::uint8_t* record,
                    const TQBXScanSearchCondition* start, bool forward);
  bool SetScanEnd(BTreeOperations& ops, TQBXBTreeScanState& state,
                  const TQBXScanSearchCondition* start, const TQBXScanSearchCondition* end,
                  bool forward);
  bool SeekCondition(BTreeOperations& ops, bool forward, TQBXKeyPath& path,
                     const TQBXScanSearchCondition& condition);

  TQBXPageManager& pages_;            // where the index's pages live
  const TQBXPageRereadCheck* check_;  // the table's reread check, or null
  TQBXIndexDef definition_;           // own copy; holds the root page
  TQBXBTreeKeyRef keys_;              // key layout, reference size 6
};

}  // namespace qbx
