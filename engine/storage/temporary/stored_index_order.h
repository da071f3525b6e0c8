// TQBXStoredIndexOrder: whether a temporary table's records, which are only
// appended, stand in its store in the order of its one index. An index
// keeps the entries of equal keys in the order of their record numbers, so
// the store follows the index for as long as each record appended has a key
// no smaller than the one before it. While it does, a step along the index
// is a step to the next or prior record number.
//
// Thread safety: none; used under the table's own use by one thread.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXBaseIndexManager;

class TQBXStoredIndexOrder {
 public:
  // The store was emptied (or made): no record stands out of order.
  void Restart();
  // The store was filled otherwise than by appending (a load): its order is
  // unknown until it is emptied again.
  void Forget();
  // Notes record (record_size bytes), just appended as record number
  // record_number, with its keys in indexes.
  void NoteAppended(TQBXBaseIndexManager& indexes, const std::uint8_t* record,
                    std::int32_t record_size, std::int64_t record_number);
  // Whether the record_count records of the store stand in the order of
  // index index_id, the only index of indexes.
  bool Holds(const TQBXBaseIndexManager& indexes, std::int32_t index_id,
             std::int64_t record_count) const;

 private:
  // The only index of indexes, or -1.
  static std::int32_t OnlyIndex(const TQBXBaseIndexManager& indexes);

  std::int32_t index_id_ = -1;          // the index the store follows; -1 until a record comes
  std::int64_t ordered_records_ = 0;    // records 0 .. this - 1 follow it; -1: order unknown
  std::vector<std::uint8_t> last_record_;  // the record appended last
};

}  // namespace qbx
