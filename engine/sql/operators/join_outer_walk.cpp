// Choosing whether a join's outer input can be walked straight.
#include "engine/sql/operators/join_outer_walk.h"

#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/values/field_types.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/field_link.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {

std::unique_ptr<TQBXJoinOuterWalk> TQBXJoinOuterWalk::Over(TQBXAOBase& outer) {
  // A table's in-place view or a copy: the operator reads its result table.
  if (!outer.IsTableOperator || !outer.Materialized || !outer.ResultTable || outer.AggregatesOnly) {
    return nullptr;
  }
  TQBXTable& table = *outer.ResultTable;
  const TQBXCursor* cursor = table.Cursor();
  if (cursor == nullptr || !cursor->TableFieldDefs) return nullptr;
  const TQBXFieldDefs& defs = *cursor->TableFieldDefs;
  std::vector<std::int32_t> fields;
  // Hidden columns too: join keys and conditions read them.
  for (const TQBXFieldLink& link : outer.Links) {
    if (link.SourceDataSet != &table || link.SourceOperator != nullptr || link.IsExpression ||
        link.SourceFieldNo < 0 || link.SourceFieldNo >= defs.GetCount() ||
        IsBlobAdvancedType(defs.GetFieldDef(link.SourceFieldNo).AdvancedType)) {
      return nullptr;
    }
    fields.push_back(link.SourceFieldNo);
  }
  return std::unique_ptr<TQBXJoinOuterWalk>(new TQBXJoinOuterWalk(table, std::move(fields)));
}

}  // namespace qbx
