// TQBXAOSQLTopRowCount: columns copied from the wrapped operator; the rows
// kept read through the table's cursor where they can be.
#include "engine/sql/operators/top_row_count.h"

#include <string>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/dataset_row_walk.h"
#include "engine/sql/operators/result_row_writer.h"
#include "engine/sql/operators/walked_rows_copy.h"

namespace qbx {

TQBXAOSQLTopRowCount::TQBXAOSQLTopRowCount(std::unique_ptr<TQBXAOBase> input)
    : TQBXAOBase(std::move(input), nullptr, "", "") {
  CopyInputColumns(*Left);
}

void TQBXAOSQLTopRowCount::Prepare(bool is_root) {
  auto* table = dynamic_cast<TQBXAOTable*>(Left.get());
  if (TopCount >= 0 && table != nullptr && table->Condition && !table->HasSort() &&
      !table->ConditionCanUseIndex()) {
    if (Condition) {
      Condition->AddCondition(table->Condition->ReleaseRoot());
      table->Condition.reset();
    } else {
      Condition = std::move(table->Condition);
      condition_is_tables_ = true;
    }
  }
  TQBXAOBase::Prepare(is_root);
}

void TQBXAOSQLTopRowCount::Materialize() {
  if (Materialized) return;
  std::vector<std::string> projection_names;
  std::vector<std::string> display_names;
  CreateResultTable(projection_names, display_names);
  if (!FillThroughTableWalk()) FillResultTable();
  FinishResultTable(projection_names, display_names);
}

TQBXDataSet* TQBXAOSQLTopRowCount::TableOfVisibleColumns(std::vector<std::int32_t>& field_nos) const {
  TQBXDataSet* dataset = nullptr;
  for (const TQBXFieldLink& link : Links) {
    if (link.Hidden) continue;
    if (link.IsExpression || link.SourceOperator != Left.get() || link.SourceFieldNo < 0 ||
        link.SourceFieldNo >= Left->LinkCount()) {
      return nullptr;
    }
    const TQBXFieldLink& source = Left->Links[static_cast<std::size_t>(link.SourceFieldNo)];
    if (source.SourceDataSet == nullptr || (dataset != nullptr && source.SourceDataSet != dataset)) {
      return nullptr;
    }
    dataset = source.SourceDataSet;
    // The table's field as it is, without a copy of its link per statement.
    if (!TQBXDatasetRowWalk::ReadsColumn(source, *dataset)) return nullptr;
    field_nos.push_back(source.SourceFieldNo);
  }
  return dataset;
}

bool TQBXAOSQLTopRowCount::FillThroughTableWalk() {
  // A condition of another kind (HAVING without grouping) reads the
  // operator's columns; DISTINCT keeps its keys by the operator's walk.
  if (Distinct || (Condition && !condition_is_tables_)) return false;
  std::vector<std::int32_t> field_nos;
  TQBXDataSet* table = TableOfVisibleColumns(field_nos);
  if (table == nullptr) return false;
  TQBXCursor& cursor = *table->Cursor();
  if (Condition) {
    // Bound to the cursor, the condition reads the stored fields, as the
    // table's own filter would have.
    try {
      Condition->BindToCursor(&cursor);
    } catch (const EQBXException&) {
      Condition->BindToOperator(this);
      return false;
    }
  }
  TQBXResultRowWriter writer(*ResultTable);
  TQBXDatasetRowWalk walk(*table);
  // The condition may read fields the statement does not take.
  if (!Condition) walk.ReadOnlyFields(field_nos);
  bool bound_to_walk = false;
  std::int64_t rows = 0;  // rows that passed the condition
  std::int64_t kept = 0;
  while ((TopCount < 0 || kept < TopCount) && walk.Next()) {
    if (Condition) {
      // The walk's record is in the cursor from its first row on.
      if (!bound_to_walk) Condition->BindToCursor(&cursor);
      bound_to_walk = true;
      if (!Condition->EvaluateBoolean()) continue;
    }
    ++rows;
    if (FirstRow >= 0 && rows < FirstRow) continue;
    AppendWalkedRow(walk, field_nos, writer);
    ++kept;
  }
  writer.Finish();
  TopCount = -1;
  return true;
}

}  // namespace qbx
