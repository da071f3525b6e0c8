#include "engine/dataset/cursor/parked_record_set.h"

#include <utility>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

bool TQBXParkedRecordSet::OnlyFilterTextSelects(const TQBXCursor& cursor) {
  return cursor.FilterTextExpression != nullptr && cursor.FilterExpression == nullptr &&
         !cursor.OnFilterRecord && !cursor.HasRange() && !cursor.HasKeyPosition();
}

void TQBXParkedRecordSet::Park(TQBXCursor& cursor, TQBXTableData& table) {
  Drop();
  // A set still collecting (a scan without conditions) is no finished answer.
  if (cursor.RecordSet == nullptr || !cursor.RecordSet->IsValid() || cursor.RecordSet->Collect ||
      !OnlyFilterTextSelects(cursor)) {
    return;
  }
  std::vector<std::int32_t> fields;
  // A filter reading something other than the table's own fields cannot
  // be checked against an update.
  if (!cursor.FilterTextExpression->CollectTableFields(fields)) return;
  set_ = std::exchange(cursor.RecordSet, std::make_shared<TQBXRecordBitmap>(&table));
  filter_ = cursor.FilterTextExpression;
  index_id_ = cursor.IndexObjectID;
  filter_fields_ = std::move(fields);
}

bool TQBXParkedRecordSet::TakeBack(TQBXCursor& cursor, TQBXTableData& table) {
  TQBXParkedRecordSet parked = std::exchange(*this, TQBXParkedRecordSet{});
  if (parked.set_ == nullptr || parked.filter_ != cursor.FilterTextExpression ||
      parked.index_id_ != cursor.IndexObjectID || !OnlyFilterTextSelects(cursor) ||
      !table.IsRecordSetSourceCurrent(parked.set_->CollectedAt)) {
    return false;
  }
  cursor.RecordSet = std::move(parked.set_);
  return true;
}

void TQBXParkedRecordSet::KeepThroughUpdate(const TQBXCursor& cursor, TQBXTableData& table,
                                            std::uint64_t changes_before) {
  if (set_ == nullptr) return;
  TQBXRecordSetSource& source = set_->CollectedAt;
  // Another change came before this one or with it (a foreign-key action
  // on the same table): the set is collected again when the filter returns.
  if (source.record_changes != changes_before || table.RecordChangeCount() != changes_before + 1) return;
  const std::uint8_t* before = cursor.OldRecordBuffer;
  const std::uint8_t* after = cursor.RecordBuffer;
  if (before == nullptr || after == nullptr || cursor.TableFieldDefs == nullptr) return;
  const TQBXFieldDefs& fields = *cursor.TableFieldDefs;
  for (const std::int32_t n : filter_fields_) {
    if (n < 0 || n >= fields.GetCount() || RecordFieldDiffers(n, fields.GetFieldDef(n), before, after)) return;
  }
  if (index_id_ != -1) {
    TQBXBaseIndexManager* indexes = table.IndexManager();
    if (indexes == nullptr || indexes->CompareRecordKeys(index_id_, after, 0, before) != 0) return;
  }
  source.record_changes = changes_before + 1;
}

void TQBXParkedRecordSet::Drop() { *this = TQBXParkedRecordSet{}; }

}  // namespace qbx
