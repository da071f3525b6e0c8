// TQBXStoredIndexOrder: the store's order against its one index.
#include "engine/storage/temporary/stored_index_order.h"

#include <limits>

#include "engine/core/cursor/index.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/tables/managers/index_manager.h"

namespace qbx {

namespace {

// An index orders the record numbers of equal keys by their low 32 bits as a
// signed number: past that, record number order is no longer index order.
constexpr std::int64_t kMostOrderedRecords = std::numeric_limits<std::int32_t>::max();

}  // namespace

void TQBXStoredIndexOrder::Restart() {
  index_id_ = -1;
  ordered_records_ = 0;
  last_record_.clear();
}

void TQBXStoredIndexOrder::Forget() {
  index_id_ = -1;
  ordered_records_ = -1;
  last_record_.clear();
}

std::int32_t TQBXStoredIndexOrder::OnlyIndex(const TQBXBaseIndexManager& indexes) {
  const TQBXIndexDefs& definitions = indexes.IndexDefs();
  return definitions.GetCount() == 1 ? definitions.GetIndexDef(0).ObjectID : -1;
}

void TQBXStoredIndexOrder::NoteAppended(TQBXBaseIndexManager& indexes, const std::uint8_t* record,
                                        std::int32_t record_size, std::int64_t record_number) {
  if (ordered_records_ != record_number || record_number >= kMostOrderedRecords) {
    ordered_records_ = -1;
    return;
  }
  const std::int32_t index_id = OnlyIndex(indexes);
  if (record_number == 0) index_id_ = index_id;
  // An index made or dropped since the first record: the records before it
  // were not compared by it.
  if (index_id == -1 || index_id != index_id_) {
    ordered_records_ = -1;
    return;
  }
  if (record_number > 0) {
    TQBXIndex& index = indexes.GetIndex(index_id);
    // An entry the index put after all others follows the record before
    // it there: no comparison of their keys is needed.
    int order = index.LastInsertWentLast() ? -1 : 1;
    try {
      if (order > 0) order = index.CompareKeys(last_record_.data(), record, 0);
    } catch (...) {
      // The record is stored whatever the comparison met: only the order is given up.
    }
    if (order > 0) {
      ordered_records_ = -1;
      return;
    }
  }
  last_record_.assign(record, record + record_size);
  ordered_records_ = record_number + 1;
}

bool TQBXStoredIndexOrder::Holds(const TQBXBaseIndexManager& indexes, std::int32_t index_id,
                                 std::int64_t record_count) const {
  return record_count > 0 && ordered_records_ == record_count && index_id == index_id_ &&
         OnlyIndex(indexes) == index_id;
}

}  // namespace qbx
