// TQBXParkedRecordSet: a cursor's record set kept while its filter text is
// off. The player statistics turn the online filter off around each event
// and on again after it; collecting the set anew each time (an index probe
// per name) costs more than the event's own look-ups. The set is taken back
// when the same filter goes on again and nothing it depends on changed:
//   1. the same parsed filter, the same index order, and still no range,
//      key position, filter expression or record callback;
//   2. no record of the table changed through its table object since the
//      set was collected (any cursor, session, or transaction end of the
//      process), but updates of this cursor that changed neither a field
//      the filter reads nor the order's key;
//   3. no other handle committed to the store since (the store's state
//      counter moved by this handle's own commits alone).
// Anything else drops it, and the set is collected again as before.
//
// Thread safety: none; used by its cursor alone, as the cursor is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qbx {

class TQBXCursor;
class TQBXExpression;
class TQBXRecordBitmap;
class TQBXTableData;

class TQBXParkedRecordSet {
 public:
  // Takes the cursor's record set out of it (leaving an empty one) when the
  // set is valid and its filter text alone chose it; anything parked
  // before is dropped. REQUIRES: table is the cursor's open table object.
  void Park(TQBXCursor& cursor, TQBXTableData& table);
  // Puts the parked set back into the cursor when rules 1 to 3 hold; false,
  // leaving the cursor as it was, when not. Nothing stays parked either way.
  bool TakeBack(TQBXCursor& cursor, TQBXTableData& table);
  // After the table's UpdateRecord of the cursor's record succeeded
  // (changes_before: the table's RecordChangeCount before it): keeps the
  // parked set current when that update was the only change since and it
  // left the filter's fields and the order's key as they were.
  void KeepThroughUpdate(const TQBXCursor& cursor, TQBXTableData& table,
                         std::uint64_t changes_before);
  void Drop();
  bool Holds() const { return set_ != nullptr; }

 private:
  // Whether the cursor's conditions are its filter text alone.
  static bool OnlyFilterTextSelects(const TQBXCursor& cursor);

  std::shared_ptr<TQBXRecordBitmap> set_;       // null: nothing parked
  std::shared_ptr<TQBXExpression> filter_;      // the filter text it was collected for
  std::int32_t index_id_ = -1;                  // the index giving its order; -1: none
  std::vector<std::int32_t> filter_fields_;     // table fields the filter reads
};

}  // namespace qbx
