// TQBXAOGroupBy: construction, the select-list check and the ordered pass.
#include "engine/sql/operators/group_by_operator.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_node.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/table_operator.h"

namespace qbx {

// Folds input rows into one row per group by one of two routes, chosen once here through
// OrdersInMemory. When the input delivers its rows in key order, InternalFirst and InternalNext
// walk Left and find a group's end by comparing keys with PreviousKey. Otherwise the rows are held
// in InputRows and walked through its ordered index. Both routes reset the aggregates, add the
// group's rows and stop on its last one, which the other columns then read. InternalFirst has to
// run before InternalNext, since it sets up whichever cursor is used.
TQBXAOGroupBy::TQBXAOGroupBy(std::unique_ptr<TQBXAOBase> input, const TQBXFields* group_columns)
    : TQBXAOBase(std::move(input), nullptr, std::string(), std::string()) {
  NoGroups = group_columns == nullptr || group_columns->Count() == 0;
  KeepHidden = true;
  CopyInputColumns(*Left);
  if (NoGroups) return;
  std::string sort_names;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < group_columns->Count(); ++i) {
    const TQBXFieldRef& item = (*group_columns)[i];
    std::vector<std::int32_t> found;
    const std::int32_t count = FindFields(item.FieldName, item.TableName, TQBXColumnSearch::kUnhide,
                                          &found, TQBXUnhideScope::kIncludingThisOperator);
    if (count != 1 || found.empty()) {
      throw EQBXException::CreateFmt(
          10343,
          "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
          "FieldExists = %d",
          {item.TableName, item.FieldName, static_cast<std::int32_t>(i), count});
    }
    const std::int32_t column = found.front();
    Links[static_cast<std::size_t>(column)].Hidden = false;
    GroupColumns.push_back(column);
    PreviousKey.push_back(std::make_unique<TQBXVariant>());
    if (!sort_names.empty()) sort_names += ';';
    sort_names += Links[static_cast<std::size_t>(column)].Name;
    names.push_back(Links[static_cast<std::size_t>(column)].Name);
  }
  OrdersInMemory = !InputIndexGivesOrder(names);
  if (!OrdersInMemory) Left->SetSort(sort_names, std::string(), std::string(), std::string(), true);
}

// Asks for an index that is ascending and of case mode CASE on every GROUP BY column. An input
// that is no base table, or whose source is not active when the constructor asks, answers false
// and is ordered in memory.
bool TQBXAOGroupBy::InputIndexGivesOrder(const std::vector<std::string>& names) const {
  const auto* table = dynamic_cast<const TQBXAOTable*>(Left.get());
  if (table == nullptr || table->Source == nullptr || !table->Source->Active()) return false;
  const std::vector<std::string> orders(names.size(), "ASC");
  const std::vector<std::string> cases(names.size(), "CASE");
  return !table->Source->FindIndexForFields(names, orders, cases).empty();
}

TQBXAOGroupBy::~TQBXAOGroupBy() = default;

void TQBXAOGroupBy::SetSelectList(std::vector<TQBXSelectListItem>& items, std::int32_t high,
                                  bool distinct) {
  // Decided before the expression moves into its column.
  const bool bare_count = NoGroups && high == 0 && items[0].IsExpression &&
                          items[0].Expression && !items[0].Expression->IsEmpty() &&
                          items[0].Expression->Root()->Operator() == kOpAggCountAll;
  TQBXAOBase::SetSelectList(items, high, distinct);
  if (high < 0) return;
  // Only a lone item whose root is the count itself qualifies: COUNT(*) + 1 has another root
  // operator, and a second item makes high 1.
  CountOnly = bare_count;
  for (std::int32_t n = 0; n <= high; ++n) {
    const TQBXSelectListItem& item = items[static_cast<std::size_t>(n)];
    if (item.IsExpression) continue;
    std::vector<std::int32_t> found;
    FindFields(item.FieldName, item.TableName, TQBXColumnSearch::kLookup, &found,
               TQBXUnhideScope::kIncludingThisOperator);
    if (found.empty()) {
      throw EQBXException::CreateFmt(10341, "Cannot find field %s in table %s",
                                     {item.FieldName, item.TableName});
    }
    // A name may find more than one column, and a single one outside the GROUP BY list is enough
    // to raise 10342.
    for (const std::int32_t column : found) {
      if (std::find(GroupColumns.begin(), GroupColumns.end(), column) != GroupColumns.end()) {
        continue;
      }
      throw EQBXException::CreateFmt(
          10342,
          "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
          "FieldNo = %d, Found field name = '%s'",
          {item.TableName, item.FieldName, column, Links[static_cast<std::size_t>(column)].Name});
    }
  }
}

void TQBXAOGroupBy::SetCondition(std::unique_ptr<TQBXExpression> condition) {
  // Bound before the move below, after which condition no longer holds the expression.
  if (condition && !condition->IsEmpty()) condition->BindToOperator(this);
  TQBXAOBase::SetCondition(std::move(condition));
}

// Worked out on each call, so a HAVING condition set after the select list still turns the
// shortcut off.
bool TQBXAOGroupBy::AnswersFromRecordCount() const { return CountOnly && !Condition; }

void TQBXAOGroupBy::GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                                  TQBXHiddenAccess hidden) {
  if (InputRows && !AggregatesOnly && column >= 0 && column < LinkCount()) {
    const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
    if (link.SourceOperator == Left.get() && link.SourceDataSet == nullptr &&
        (!link.Hidden || hidden == TQBXHiddenAccess::kAllow) &&
        InputRows->Holds(link.SourceFieldNo) && CurrentRow >= 0) {
      // The held rows go only once the groups are in the result table:
      // every read made meanwhile may borrow their bytes. An aggregate
      // reads a value for every input row, and a copy would allocate.
      InputRows->Read(CurrentRow, link.SourceFieldNo, value, false);
      return;
    }
  }
  // Computed columns, refused hidden ones and columns not held in memory come through here to the
  // base reader.
  if (!AnswersFromRecordCount()) {
    TQBXAOBase::GetFieldValue(value, column, copy_data, hidden);
    return;
  }
  value.Clear(kBaseInt32);
  value.SetAsInteger(InternalRecordCount());
}

// --- the ordered pass -------------------------------------------------------------------

void TQBXAOGroupBy::ResetAggregates() {
  // HasAggregates guards only the walk over Links. The HAVING condition has aggregates of its own,
  // which must run even when that walk is skipped.
  if (HasAggregates) {
    for (TQBXFieldLink& link : Links) {
      if (link.IsAggregated && link.Expression) link.Expression->ResetAggregates();
    }
  }
  if (Condition && Condition->IsAggregated()) Condition->ResetAggregates();
}

void TQBXAOGroupBy::AccumulateAggregates() {
  if (HasAggregates) {
    for (TQBXFieldLink& link : Links) {
      if (link.IsAggregated && link.Expression) link.Expression->AccumulateAggregates();
    }
  }
  if (Condition && Condition->IsAggregated()) Condition->AccumulateAggregates();
}

bool TQBXAOGroupBy::KeyChanged() {
  TQBXVariant value;
  bool changed = false;
  // The loop goes on after a difference, because every key column has to be recorded. Leaving
  // early on a step from (1, a) to (2, b) would keep a as the second key and report a false change
  // at the next (2, b).
  for (std::size_t i = 0; i < GroupColumns.size(); ++i) {
    const TQBXFieldLink& link = Links[static_cast<std::size_t>(GroupColumns[i])];
    Left->GetFieldValue(value, link.SourceFieldNo, true, TQBXHiddenAccess::kRefuse);
    // Mapped codes: two NULLs are one group.
    changed = changed || value.Compare(*PreviousKey[i]) != kCompareEqual;
    // A copy, since the key is compared after the input has moved to another row.
    PreviousKey[i]->Assign(value, true);
  }
  return changed;
}

// For keys 1, 1, 2 the first two rows are added, the third reports a change and the input steps
// back to the second. InternalNext then moves once to reach the row with key 2.
void TQBXAOGroupBy::ScanGroup() {
  ResetAggregates();
  // Called to record the first row's key, which the loop compares against; its answer does not
  // matter here.
  KeyChanged();
  AccumulateAggregates();
  for (Left->Next(); !Left->Eof(); Left->Next()) {
    if (KeyChanged()) {
      // Back to the group's last row, so that its other columns read it.
      Left->ResultTable->Prior();
      return;
    }
    AccumulateAggregates();
  }
}

void TQBXAOGroupBy::Materialize() {
  // A guard rather than a statement after the call, so that the rows are also freed when the base
  // materialisation throws.
  struct FreeRows {
    TQBXAOGroupBy& group;
    ~FreeRows() { group.InputRows.reset(); }
  } free_rows{*this};
  TQBXAOBase::Materialize();
}

void TQBXAOGroupBy::FirstGroupInMemory() {
  std::vector<std::int32_t> key_columns;
  for (const std::int32_t column : GroupColumns) {
    // GroupColumns holds this operator's column numbers, while the held rows are read from Left
    // and need Left's numbers.
    key_columns.push_back(Links[static_cast<std::size_t>(column)].SourceFieldNo);
  }
  InputRows = std::make_unique<TQBXInputRows>(*Left, key_columns, false);
  CurrentGroup = InputRows->OrderedIndex().begin();
  // No row is current yet; GetFieldValue reads held rows only from 0 up.
  CurrentRow = -1;
  GroupEof = CurrentGroup == InputRows->OrderedIndex().end();
  if (!GroupEof) ScanGroupInMemory();
}

void TQBXAOGroupBy::ScanGroupInMemory() {
  ResetAggregates();
  // A group's rows lie apart among the input's: each is asked for a few
  // rows ahead, so that its values come in while the rows before are added.
  constexpr std::size_t kPrefetchAhead = 4;
  const std::vector<std::int32_t>& rows = CurrentGroup->second;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // In a group of six rows, i = 0 asks for rows[4] and i = 1 for rows[5]; from i = 2 on there is
    // nothing left to ask for.
    if (i + kPrefetchAhead < rows.size()) InputRows->Prefetch(rows[i + kPrefetchAhead]);
    CurrentRow = rows[i];
    AccumulateAggregates();
  }
  // CurrentRow stays on the group's last row, so that its other columns read it.
}

void TQBXAOGroupBy::InternalFirst() {
  // Rows and flags of an earlier pass go first, or GetFieldValue could still answer from them.
  InputRows.reset();
  AggregatesOnly = false;
  if (OrdersInMemory && !NoGroups) {
    FirstGroupInMemory();
  } else {
    Left->First();
    GroupEof = Left->Eof();
  }
  if (GroupEof) {
    // Aggregates over no rows still make one row, with or without GROUP BY
    // columns; the columns that are not aggregated read NULL.
    if (HasAggregates) {
      AggregatesOnly = true;
      GroupEof = false;
      // Clears what an earlier pass accumulated, so that the single row shows aggregates of
      // nothing.
      ResetAggregates();
    }
    return;
  }
  if (InputRows) return;  // the first group is scanned in memory
  if (NoGroups) {
    ResetAggregates();
    if (AnswersFromRecordCount()) return;
    // Drains the whole input. GroupEof was set from the first row and stays false, so the one row
    // is still delivered.
    for (; !Left->Eof(); Left->Next()) AccumulateAggregates();
    return;
  }
  ScanGroup();
}

void TQBXAOGroupBy::InternalNext() {
  if (NoGroups || AggregatesOnly) {
    GroupEof = true;  // one row only
    return;
  }
  if (InputRows) {
    if (GroupEof) return;
    ++CurrentGroup;
    GroupEof = CurrentGroup == InputRows->OrderedIndex().end();
    if (!GroupEof) ScanGroupInMemory();
    return;
  }
  // ScanGroup stepped back to the last row of its group, so one step lands on the first row of the
  // next.
  Left->Next();
  GroupEof = Left->Eof();
  if (!GroupEof) ScanGroup();
}

bool TQBXAOGroupBy::InternalEof() { return GroupEof; }

// The number of input rows, not of groups: GetFieldValue returns it as the value of a bare
// COUNT(*).
std::int32_t TQBXAOGroupBy::InternalRecordCount() { return Left->GetRecordCount(); }

}  // namespace qbx
