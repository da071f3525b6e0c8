// TQBXRecordBitmap: the record set of a filtered or ranged cursor, the
// records in the order they were collected (index order when the cursor has
// an index, else storage order), and its answers to get-record requests.
//
// Lookups of a record ID use the array's binary search while the set is
// sorted and holds more than 10 records; otherwise a map from record ID to
// its first position in the array, rebuilt lazily after the array changes in
// the middle, so that walking an index against the set stays linear.
//
// Thread safety: none; the table object uses a cursor's record set under its
// own critical section.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/base/record_id_array.h"
#include "engine/core/cursor/record_manager.h"

namespace qbx {

// The state of the table a record set was collected from: the table
// object's count of record changes (TQBXTableData::RecordChangeCount) and
// the store's state counter. The set holds the records it should while
// neither moved, but for commits of the process's own handle on the store.
struct TQBXRecordSetSource {
  std::uint64_t record_changes = 0;
  std::int32_t state_counter = 0;
};

// What a record set needs from its table; the table object provides it.
class TQBXRecordSetTable {
 public:
  virtual ~TQBXRecordSetTable() = default;
  // True on the memory engine: record IDs compare by page number only.
  virtual bool RecordIDsCompareByPage() const = 0;
  // True on the temporary engine: record IDs compare as packed numbers.
  virtual bool RecordIDsComparePacked() const = 0;
  // Records stored in the table.
  virtual std::int64_t RecordSetTableRecordCount() = 0;
};

class TQBXRecordBitmap {
 public:
  // Raises 10425 when table is null.
  explicit TQBXRecordBitmap(TQBXRecordSetTable* table);
  TQBXRecordBitmap(const TQBXRecordBitmap&) = delete;
  TQBXRecordBitmap& operator=(const TQBXRecordBitmap&) = delete;

  // True marks the set built; false empties it (and marks it sorted). Both
  // leave collect mode.
  void SetValid(bool valid);
  bool IsValid() const { return valid_; }
  std::int64_t GetCount() const { return items_->Count(); }
  // 1-based position of id in the set; 0 when absent.
  std::int64_t GetRecNo(const TQBXRecordID& id) const;
  // The n-th member (from 1). Raises 11326 for n outside 1..count.
  TQBXRecordID GetPosition(std::int64_t n) const;
  // In collect mode appends id and answers true; else whether id is a member.
  bool AcceptPosition(const TQBXRecordID& id);
  // Appends id. Raises 11328 when the set is sorted and id equals the last
  // one appended.
  void AddPosition(const TQBXRecordID& id);
  // AddPosition of each id in turn; a refused one raises with the members
  // before it added.
  void AddPositions(const std::vector<TQBXRecordID>& ids);
  // Where InsertPosition puts a record.
  enum class InsertPlace { kAtEnd, kAtFront, kAfter };
  // Inserts id at the end, at the front, or right after member after
  // (kAfter only; missing: 11332). The set is no longer sorted.
  void InsertPosition(const TQBXRecordID& id, const TQBXRecordID& after, InsertPlace place);
  // Removes member id; missing raises 11327.
  void RemovePosition(const TQBXRecordID& id);
  // Answers a get-record request from the members: first, last, next, prior
  // or current; the request's position becomes the member found.
  void GetRecord(TQBXGetRecordRequest& request) const;
  // Growth settings from the table's record count.
  void TuneGrowth();

  bool OrderedByIndex = false;  // built while the cursor had an index selected
  bool Collect = false;         // an index scan adds every position it offers
  TQBXRecordSetSource CollectedAt;  // set by the table as it collects the set

  bool IsSorted() const { return items_->sorted; }
  // The array behind the set, for sorting and tests.
  TQBXRecordIDArray& Items() { return *items_; }
  std::int32_t GrowthStep() const { return growth_step_; }
  std::int32_t MaximumGrowthStep() const { return maximum_growth_step_; }

 private:
  // Array index of id, -1 when absent.
  std::int32_t Find(const TQBXRecordID& id) const;
  // Keeps the sorted flag and the last member added as id joins after
  // before members; raises 11328 when a sorted set's last one equals id.
  void NoteOrder(const TQBXRecordID& id, std::int32_t before);
  // Keeps the lookup map right for id stored at n.
  void NoteLookup(const TQBXRecordID& id, std::int32_t n);
  void ForgetLookups() const { lookup_valid_ = false; }
  // Answers request with member n.
  void Give(TQBXGetRecordRequest& request, std::int32_t n) const;
  static std::uint64_t LookupKey(const TQBXRecordID& id) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.PageNo)) << 16) |
           id.PageItemNo;
  }

  TQBXRecordSetTable* table_;  // borrowed owner
  bool valid_ = false;         // the set has been built
  // Members in collection order; replaced when TuneGrowth changes the steps.
  std::unique_ptr<TQBXRecordIDArray> items_;
  std::int32_t growth_step_ = 10;
  std::int32_t maximum_growth_step_ = 100;
  // Record ID -> first array index holding it; valid only while lookup_valid_.
  mutable std::unordered_map<std::uint64_t, std::int32_t> lookup_;
  mutable bool lookup_valid_ = true;
  // The index of the member GetRecord gave last; checked before a search.
  mutable std::int32_t last_given_ = 0;
};

}  // namespace qbx
