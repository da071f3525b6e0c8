// TQBXBTreeIndex: the B-tree implementation of the engine's abstract index
// (engine/core/index.h), offered to the table layer: building over a table,
// key maintenance on insert, update and delete, uniqueness tests, locating a
// record's entry, record numbers in key order (optionally counted over a
// record set), duplicate removal from a record set, key-range scans and
// range estimates for search planning.
//
// The index holds no page between operations: everything durable is in its
// pages and in the root page number of its definition (-1 while the index
// has no page), which the index manager saves with the table's metadata.
// Every operation works for the session it is given. An index bound to an
// index manager takes its page manager from it (the temporary one for a
// temporary definition), its field definitions and the record manager that
// reads the records it finds.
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
#include <mutex>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/storage/btree/btree_key.h"
#include "engine/storage/btree/btree_key_path.h"
#include "engine/storage/btree/btree_tree.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

class TQBXCursor;
class TQBXFieldDefs;
class TQBXRecordBitmap;

struct TQBXBTreeScanState : public TQBXIndexScanState {
  bool forward = true;                     // direction, recorded at the start
  bool started = false;
  std::unique_ptr<TQBXKeyPath> end_path;   // last entry of the range; none without an end
  std::unique_ptr<TQBXKeyPath> current;    // the entry last offered
  bool deliver_without_step = false;       // the next call offers current itself
  // An equal range ends at the first entry whose key differs from this one
  // (over equal_columns columns); empty for other ranges.
  std::vector<std::uint8_t> equal_key;
  std::int32_t equal_columns = 0;
  std::vector<std::uint8_t> entry_key;     // work buffer for the entry compared
};

// A key path handed out through the abstract index.
struct TQBXBTreeIndexKeyPath : public TQBXIndexKeyPath {
  TQBXKeyPath path;
};

class TQBXBTreeIndex : public TQBXIndex {
 public:
  // An index of manager's table; pages, fields and records come from it.
  explicit TQBXBTreeIndex(TQBXBaseIndexManager& manager) : TQBXIndex(&manager) {}
  // An index on its own over pages; check: the table's reread check, or null.
  explicit TQBXBTreeIndex(TQBXPageManager& pages, const TQBXPageRereadCheck* check = nullptr)
      : TQBXIndex(nullptr), pages_(&pages), check_(check) {}

  // --- the abstract index ------------------------------------------------------
  // Makes an empty root leaf for the cursor's session, then inserts the key
  // of every record a scanning cursor of the manager's table offers. Raises
  // 10425 without a manager.
  void CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition) override;
  void DropIndex(std::int32_t session) override;
  // Takes a copy of the definition and builds the key layout from the
  // manager's fields (errors of TQBXBTreeKeyRef::Init).
  bool OpenIndex(const TQBXIndexDef& definition) override;
  // Moves by key order from the request's position (or from BOF / EOF) and
  // reads the record found through the manager's record manager. Raises
  // 20053 for direction 0.
  void GetRecord(std::int32_t session, TQBXGetRecordRequest& request) override;
  std::unique_ptr<TQBXIndexKeyPath> CreateKeyPath() override {
    return std::make_unique<TQBXBTreeIndexKeyPath>();
  }
  bool FindKey(std::int32_t session, const TQBXRecordID& id, TQBXIndexKeyPath& path,
               const std::uint8_t* record) override;
  // -1, 0 or 1. Raises 10384 / 10385 for a missing first / second path.
  int CompareKeyPaths(const TQBXIndexKeyPath* path1, const TQBXIndexKeyPath* path2) override;
  // 1-based position of the record in key order (among the members of a
  // valid record set when one is given); -1 when it has no entry.
  std::int64_t GetRecNo(std::int32_t session, const TQBXRecordID& id, TQBXRecordBitmap* record_set,
                        const std::uint8_t* record) override;
  // The record at position n (from 1) in key order (among the members of a
  // valid record set when one is given). Raises 20074 on an empty index and
  // 20075 when there is no entry n.
  TQBXRecordID GetRecordByRecNo(std::int32_t session, TQBXRecordBitmap* record_set,
                                std::int64_t n) override;
  // Of every run of members with equal keys the set keeps the first in key
  // order. Raises 20076 without a set.
  void RemoveDuplicateKeys(std::int32_t session, TQBXRecordBitmap* record_set) override;
  std::unique_ptr<TQBXIndexScanState> CreateScanState() override {
    auto state = std::make_unique<TQBXBTreeScanState>();
    state->current = std::make_unique<TQBXKeyPath>();
    return state;
  }
  // The next record of a key-range scan. Raises 20077 without a state and
  // 20078 when asked to start a state that has started. A range without
  // entries answers false.
  bool ScanNext(std::int32_t session, bool first, TQBXIndexScanState* state, TQBXRecordID& id,
                const std::uint8_t* record, const TQBXScanSearchCondition* start,
                const TQBXScanSearchCondition* end, bool forward) override;
  // A forward range that is not an open equal range reads each leaf once
  // for all its entries; others go the base's way.
  void CollectRange(std::int32_t session, const TQBXScanSearchCondition* start,
                    const TQBXScanSearchCondition* end, bool forward,
                    std::vector<TQBXRecordID>& ids) override;
  // The leftmost entry equal to the condition's key, by one seek.
  bool FindFirstEqualKey(std::int32_t session, const TQBXScanSearchCondition& condition,
                         TQBXRecordID& id) override;
  // The kept place of the session's last step, confirmed by the pages; the
  // announced step starts there without checking them again.
  bool FindsStepStartOf(std::int32_t session, const TQBXRecordID& id) override;
  // -1, 0 or 1 over the leading column_count columns of two record buffers
  // (all columns for 0).
  int CompareKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                  std::int32_t column_count) override;
  // Each record's key is made once; the sort compares keys.
  void OrderRecords(std::vector<const std::uint8_t*>& records) override;
  // Records between the two conditions, estimated from two root-to-leaf paths.
  std::int64_t EstimateRangeCount(std::int32_t session, const TQBXScanSearchCondition& condition1,
                                  const TQBXScanSearchCondition& condition2,
                                  std::int64_t total) override;
  // True unless a unique or primary index already holds an equal key.
  bool IsKeyAbsent(std::int32_t session, const std::uint8_t* record) override;
  bool IsKeyUniqueOnUpdate(std::int32_t session, const std::uint8_t* old_record,
                           const std::uint8_t* new_record) override;
  // Key maintenance for the cursor's current record: its record buffer (old
  // record buffer for the key being replaced) and record ID, in the cursor's
  // session. DeleteKey and UpdateKey raise 20027 when the record has no entry.
  void InsertKey(TQBXCursor& cursor) override;
  bool LastInsertWentLast() const override { return last_insert_went_last_; }
  void DeleteKey(TQBXCursor& cursor) override;
  void UpdateKey(TQBXCursor& cursor) override;
  // Checks the whole tree (btree_page_check.h).
  void CheckStoredPages(std::int32_t session, std::int64_t record_count,
                        std::int32_t error_code) override;
  // Checks the root page only (CheckBTreeRoot).
  void CheckStoredRoot(std::int32_t session, std::int64_t record_count, std::int32_t error_code);

  // --- the same for callers that hold pages, buffers and IDs themselves ---------
  // Takes a copy of the definition and builds the key layout from fields.
  void OpenIndex(const TQBXIndexDef& definition, const TQBXFieldDefs* fields);
  // Opens the index and gives it an empty root leaf for the session; the root
  // page number goes into the given definition and the index's copy.
  void CreateEmptyIndex(std::int32_t session, TQBXIndexDef& definition, const TQBXFieldDefs* fields);
  // GetRecord reading the record found through records.
  void GetRecord(std::int32_t session, TQBXGetRecordRequest& request, TQBXBaseRecordManager& records);
  bool FindKey(std::int32_t session, const TQBXRecordID& id, TQBXKeyPath& path,
               const std::uint8_t* record);
  void InsertKey(std::int32_t session, const std::uint8_t* record, const TQBXRecordID& id);
  void DeleteKey(std::int32_t session, const std::uint8_t* record, const TQBXRecordID& id);
  void UpdateKey(std::int32_t session, const std::uint8_t* old_record,
                 const std::uint8_t* new_record, const TQBXRecordID& id);

  TQBXBTreeKeyRef& Keys() { return keys_; }

 private:
  // The page manager and check of the manager for the current definition.
  void BindToManager();
  TQBXPageManager& Pages();
  // The cache's lock for the span of one key move or key search (the lock
  // order it keeps is written at its definition).
  std::unique_lock<ReentrantMutex> HoldCacheForKeyMove();
  BTreeOperations Operations(std::int32_t session) {
    return BTreeOperations(Pages(), keys_, session, check_);
  }
  // Path to the entry of the request's record, the step's starting point:
  // the place the session's last step stopped when it is still good, else
  // a descent from the root.
  // key_from_entry: FindsStepStartOf announced this step, so the request's
  // buffer need not hold the record.
  bool LocateStepStart(std::int32_t session, BTreeOperations& ops,
                       const TQBXGetRecordRequest& request, TQBXKeyPath& path, bool key_from_entry);
  // Whether the request's step starts at the place kept by the step before
  // it in the manager's held stretch, taken as it stands.
  bool StartsAtKeptPlace(std::int32_t session, const TQBXGetRecordRequest& request) const;
  // The reference of the path's leaf entry, the step having moved onto it
  // forward from the kept place of a held stretch when in_stretch. Put into
  // id, not answered: a packed ID answered in a register was spilled byte by
  // byte and read back whole, a stall on every step.
  void StepReference(BTreeOperations& ops, const TQBXKeyPath& path, bool in_stretch,
                     TQBXRecordID& id);
  bool PositionScan(std::int32_t session, BTreeOperations& ops, bool first, TQBXBTreeScanState& state,
                    const TQBXRecordID& id, const std::uint8_t* record,
                    const TQBXScanSearchCondition* start, bool forward);
  bool SetScanEnd(BTreeOperations& ops, TQBXBTreeScanState& state,
                  const TQBXScanSearchCondition* start, const TQBXScanSearchCondition* end,
                  bool forward);
  // Seeks the condition's key; a non-null reference receives the entry's.
  bool SeekCondition(BTreeOperations& ops, bool forward, TQBXKeyPath& path,
                     const TQBXScanSearchCondition& condition, std::uint8_t* reference = nullptr);
  // Counts the steps of a walk (each going on from the row the one before
  // returned), and raises the damaged-index error once a walk has taken more
  // steps than the table's rows can explain: over entries that name rows
  // twice, a walk that locates each row again would go round for ever.
  void CountWalkStep(std::int32_t session, const TQBXGetRecordRequest& request,
                     TQBXBaseRecordManager& records);
  // Raises the damaged-index error when the entry a located step reached
  // lies before the key it started from in the step's direction: a walk
  // over keys out of order would locate its rows again and again.
  void CheckStepOrder(BTreeOperations& ops, const TQBXKeyPath& path, bool forward);
  // A buffer of K bytes kept for the next call: a seek, a compare or a key
  // change costs no allocation. The table's lock keeps two calls from
  // sharing one; no operation that fills one calls another that does.
  std::uint8_t* ScratchKey(std::vector<std::uint8_t>& buffer) const;

  // Where GetRecord last stopped: a walk in key order steps on from here
  // instead of descending from the root for every record. Only a hint: it
  // is used after the pages confirm it (BTreeOperations::PathStillLeadsTo),
  // so changes of any session or process since cost a descent, not a
  // wrong step. The one exception is a step the manager says starts at the
  // kept place within its held stretch (StepStartsAtKeptPlace), under the
  // same read as the step that kept it.
  struct StepPlace {
    bool held = false;
    std::int32_t session = -1;
    TQBXRecordID id;
    TQBXKeyPath path;
  };

  TQBXPageManager* pages_ = nullptr;           // where the index's pages live
  const TQBXPageRereadCheck* check_ = nullptr; // the table's reread check, or null
  TQBXBTreeKeyRef keys_;                       // key layout, reference size 6
  std::vector<std::uint8_t> seek_key_;         // the key of a seek or a FindKey
  std::vector<std::uint8_t> compare_key1_;     // CompareKeys' two keys
  std::vector<std::uint8_t> compare_key2_;
  std::vector<std::uint8_t> change_key_;       // the key an insert or delete moves
  std::vector<std::uint8_t> changed_key_;      // an update's new key
  StepPlace last_step_;
  bool last_insert_went_last_ = false;  // this object's last insert put its key last in the index
  // The leaf that holds the index's last entry and the nodes above it, as
  // this object's last insert left them (BTreeOperations::LastLeaf). Within
  // one insert run of the manager nothing else changes the index, so the
  // run's next key that sorts last goes there without a descent.
  struct LastLeafPlace {
    std::uint64_t run = 0;      // the manager's insert run it was kept in; 0: none
    std::int32_t session = -1;
    std::int32_t root = -1;     // the root page it lies under
    std::int32_t leaf = -1;     // -1: none kept
    TQBXKeyPath path;           // the nodes above the leaf; also each insert's own path
  };
  LastLeafPlace last_leaf_;
  // Where this object's last key move found its entry: the next move of an
  // entry with the same old key tries that leaf first. Only a hint, used
  // after the pages confirm the root still leads there.
  struct KeptMovePlace {
    std::int32_t session = -1;
    std::vector<std::uint8_t> key;  // the old key of that move
    TQBXKeyPath path;               // root to the leaf entry; empty: none
  };
  KeptMovePlace last_move_;
  // The step FindsStepStartOf announced, for the next GetRecord only.
  struct AnnouncedStart {
    bool set = false;
    std::int32_t session = -1;
    TQBXRecordID id;
  };
  AnnouncedStart announced_start_;
  struct WalkCount {
    static constexpr std::int64_t kStepsNeverQuestioned = 4096;
    std::int64_t steps = 0;                      // since the walk's first step
    std::int64_t limit = kStepsNeverQuestioned;  // raised once the rows were counted
  };
  WalkCount walk_;
  TQBXKeyPath located_path_;  // where a step not from the kept place starts
  // The references of one leaf from an entry on, read by a forward step of a
  // held stretch: the stretch's later steps along the leaf take them from
  // here instead of taking the leaf page for every entry. Good only for the
  // steps of the stretch that read them (StepStartsAtKeptPlace), under
  // which no entry moves.
  struct LeafReferences {
    std::int32_t page_no = -1;
    std::int32_t first_entry = 0;
    std::vector<TQBXRecordID> ids;  // entries first_entry on
    bool Hold(const TQBXKeyPath::Level& leaf) const {
      return leaf.page_no == page_no && leaf.entry >= first_entry &&
             static_cast<std::size_t>(leaf.entry - first_entry) < ids.size();
    }
    void Forget() { page_no = -1; ids.clear(); }
  };
  LeafReferences leaf_references_;
};

// Makes B-tree indexes and the temporary page manager for index managers.
class TQBXBTreeIndexEngine : public TQBXIndexEngine {
 public:
  std::unique_ptr<TQBXIndex> NewIndex(TQBXBaseIndexManager& manager) override;
  std::shared_ptr<TQBXPageManager> NewTemporaryPageManager() override;
  void CommitSessionPages(TQBXPageManager& pages, std::int32_t session) override;
  void LoadPages(TQBXPageManager& pages, TQBXStream& stream) override;
  void SavePages(TQBXPageManager& pages, TQBXStream& stream) override;
};

// The process-wide B-tree index engine (stateless).
TQBXIndexEngine& BTreeIndexEngine();

}  // namespace qbx
