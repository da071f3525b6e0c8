// Locate by field values. The general path builds the equalities as an
// expression and runs the table search, which plans afresh on every call.
// When the located fields lead an index, the values go straight into a key
// buffer kept with the cursor's plan and the index answers: a unique key
// has at most one entry, so its seek is the whole search. Whatever the
// key cannot answer exactly (NULL values, case-insensitive or partial
// matches, values the field would change, the cursor's filters and range)
// takes the general path.
#include <memory>
#include <optional>

#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/search/locate_plan.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/table_read_scope.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"

namespace qbx {

namespace {

// The table field a located name means, as a field of the locate
// expression resolves it; -1 when it names none.
std::int32_t LocatedTableField(const TQBXCursor& cursor, const std::string& name) {
  std::int32_t n = cursor.TableFieldDefs->IndexOfName(name);
  if (n < 0 && cursor.CursorFieldDefs) {
    const std::int32_t visible = cursor.CursorFieldDefs->IndexOfName(name);
    if (visible >= 0) n = cursor.CursorFieldDefs->GetFieldDef(visible).TableFieldNo;
  }
  return n;
}

}  // namespace

bool TQBXTableData::Locate(TQBXCursor& cursor, const std::string& field_names,
                           const std::vector<const TQBXVariant*>& values, bool case_insensitive,
                           bool partial) {
  if (!case_insensitive && !partial && !cursor.HasFilter() && !cursor.HasRange() &&
      cursor.TableFieldDefs) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    TQBXLocatePlan& plan = LocatePlanFor(cursor, field_names);
    if (plan.index_id >= 0 && plan.table_fields.size() == values.size()) {
      bool answered = false;
      // The index entry and the record it leads to are read in one bracket:
      // no other session's change may come between them.
      std::optional<TQBXTableReadScope> bracket;
      if (NeedsReadBracket()) bracket.emplace(*this, CursorSessionID(cursor));
      const bool found = LocateByKey(cursor, plan, values, answered);
      if (bracket) bracket->End();
      if (answered) return found;
    }
  }
  TQBXExpression condition;
  condition.BuildLocateCondition(&cursor, field_names, values, case_insensitive, partial);
  return LocateRecord(cursor, &condition);
}

TQBXLocatePlan& TQBXTableData::LocatePlanFor(TQBXCursor& cursor, const std::string& field_names) {
  if (cursor.LocatePlan && IsLocatePlanCurrent(*cursor.LocatePlan, cursor, field_names)) {
    return *cursor.LocatePlan;
  }
  auto plan = std::make_shared<TQBXLocatePlan>();
  plan->field_names = field_names;
  plan->cursor_index = cursor.IndexObjectID;
  plan->index_count = IndexDefs().GetCount();
  std::vector<std::string> names;
  SplitFieldList(names, field_names);
  for (const std::string& name : names) {
    const std::int32_t n = LocatedTableField(cursor, name);
    if (n < 0) break;  // the general path reports the unknown name
    plan->table_fields.push_back(n);
  }
  if (plan->table_fields.size() == names.size()) ChooseLocateIndex(*plan, cursor);
  cursor.LocatePlan = std::move(plan);
  return *cursor.LocatePlan;
}

bool TQBXTableData::IsLocatePlanCurrent(const TQBXLocatePlan& plan, const TQBXCursor& cursor,
                                        const std::string& field_names) {
  if (plan.field_names != field_names || plan.cursor_index != cursor.IndexObjectID ||
      plan.index_count != IndexDefs().GetCount()) {
    return false;
  }
  return plan.index_id < 0 || IsPlanIndexCurrent(plan, cursor);
}

bool TQBXTableData::IsPlanIndexCurrent(const TQBXLocatePlan& plan, const TQBXCursor& cursor) {
  if (plan.key_size != cursor.KeyBufferSize || cursor.TableFieldDefs == nullptr) return false;
  // An index dropped and another made in its place keeps the count.
  const auto* index = static_cast<const TQBXIndexDef*>(IndexDefs().FindByObjectID(plan.index_id));
  if (index == nullptr || index->Columns.size() < plan.table_fields.size()) return false;
  const std::int32_t field_count = cursor.TableFieldDefs->GetCount();
  for (std::size_t i = 0; i < plan.table_fields.size(); ++i) {
    if (plan.table_fields[i] < 0 || plan.table_fields[i] >= field_count) return false;
    const TQBXFieldDef& field = cursor.TableFieldDefs->GetFieldDef(plan.table_fields[i]);
    if (!SameName(index->Columns[i].FieldName, field.Name)) return false;
  }
  return true;
}

void TQBXTableData::ChooseLocateIndex(TQBXLocatePlan& plan, const TQBXCursor& cursor) {
  const std::size_t located = plan.table_fields.size();
  if (located == 0 || IndexManager() == nullptr) return;
  const TQBXIndexDefs& indexes = IndexDefs();
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
    const auto& index = static_cast<const TQBXIndexDef&>(indexes.GetItem(i));
    if (index.Columns.size() < located) continue;
    // The leading columns must be the located fields, in any order, each
    // comparing texts case-sensitively as Locate's equality does.
    std::vector<std::int32_t> ordered;
    for (std::size_t c = 0; c < located; ++c) {
      const TQBXIndexColumn& column = index.Columns[c];
      const std::int32_t n = cursor.TableFieldDefs->IndexOfName(column.FieldName);
      if (n < 0) break;
      const TQBXFieldDef& field = cursor.TableFieldDefs->GetFieldDef(n);
      if (IsStringBaseType(field.BaseType) && column.CaseInsensitive) break;
      bool is_located = false;
      for (const std::int32_t f : plan.table_fields) is_located = is_located || f == n;
      if (!is_located) break;
      ordered.push_back(n);
    }
    if (ordered.size() != located) continue;
    plan.index_id = index.ObjectID;
    plan.unique = (index.Unique || index.Primary) && index.Columns.size() == located;
    plan.key_buffer = cursor.AllocKeyBuffer();
    plan.key_size = cursor.KeyBufferSize;
    plan.condition.ConditionType = SearchCondition::kEqual;
    plan.condition.KeyRecordBuffer = plan.key_buffer.get();
    plan.condition.KeyFieldCount = static_cast<std::int32_t>(located);
    plan.condition.IndexID = index.ObjectID;
    return;
  }
}

bool TQBXTableData::LocateByKey(TQBXCursor& cursor, TQBXLocatePlan& plan,
                                const std::vector<const TQBXVariant*>& values, bool& answered) {
  answered = false;
  if (!WritePlanKey(cursor, plan, values)) return false;
  TQBXRecordID found_at;
  if (plan.unique) {
    if (IndexManager() == nullptr) return false;
    TQBXIndex& index = IndexManager()->GetIndex(plan.index_id);
    answered = true;
    if (!index.FindFirstEqualKey(CursorSessionID(cursor), plan.condition, found_at)) return false;
  } else {
    answered = true;
    if (!Search(cursor, {.extra_condition = &plan.condition, .out_position = &found_at})) {
      return false;
    }
  }
  return MoveToFound(cursor, found_at, answered);
}

bool TQBXTableData::WritePlanKey(TQBXCursor& cursor, TQBXLocatePlan& plan,
                                 const std::vector<const TQBXVariant*>& values) {
  if (values.size() != plan.table_fields.size()) return false;
  std::uint8_t* key = plan.key_buffer.get();
  cursor.InitKeyBuffer(key);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == nullptr) return false;
    if (!WriteFittingKeyValue(cursor, plan.table_fields[i], *values[i], true, key)) return false;
  }
  return true;
}

bool TQBXTableData::MoveToFound(TQBXCursor& cursor, const TQBXRecordID& found_at,
                                bool& answered) {
  const TQBXCursorPosition saved = cursor.Position();
  cursor.AtBOF = cursor.AtEOF = false;
  cursor.RecordID = found_at;
  if (GetRecord(cursor, kGetCurrent) == kGetRecordOk) return true;
  // An entry whose record this session cannot read is skipped by the
  // general search; let it decide.
  cursor.RestorePosition(saved);
  answered = false;
  return false;
}

}  // namespace qbx
