// Foreign keys at work on rows: whether a child row has the parent row it
// needs, and what a parent row's delete or update does to the rows that
// reference it (refuse, cascade, set NULL, set default).
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"

namespace qbx {

namespace {

// Enforces foreign keys on rows from both ends. For a child row, ForeignKeyViolated first judges
// the NULLs in the key, then opens the parent table and looks for the row by probe or search. For
// a parent row, ApplyForeignKeyActions goes through the action constraints, has
// HasNoReferencingRows leave the referencing rows as a record set on the child cursor, and then
// refuses, deletes or updates them. Deletes register their row in a per-thread list, so cascades
// pass over rows already being deleted; updates look for references under the old key.
constexpr const char* kPrimaryKeyMissing =
    "Error checking constraint foreign key '%s' in table '%s' - primary key not found in "
    "referenced table '%s'";
constexpr const char* kPrimaryKeyTooShort =
    "Error checking constraint foreign key '%s' in table '%s' - primary key '%s' has invalid "
    "number of columns in referenced table '%s'";
constexpr const char* kFieldMissing =
    "Invalid foreign key '%s' definition in table '%s' - field '%s' does not exist";
constexpr const char* kInvalidAction =
    "Error - invalid foreign key action (%d) in table '%s' referencing foreign key '%s' in table "
    "'%s'";

// The rows whose delete is under way on this thread, each with its table.
// A cascade must not reach them again: a row that references itself, or a
// cycle of rows, would otherwise be deleted twice or recurse without end.
struct DeleteInProgress {
  const TQBXTableData* table;
  TQBXRecordID position;
};
// Works as a stack: a nested delete adds its row on top and takes it off again when it ends.
thread_local std::vector<DeleteInProgress> deletes_in_progress;

class DeleteInProgressScope {
 public:
  DeleteInProgressScope(const TQBXTableData& table, const TQBXRecordID& position) {
    deletes_in_progress.push_back({&table, position});
  }
  // Removes the newest entry, so scopes have to end in the reverse order of their start; a copy
  // would pop twice, hence the deleted copy operations.
  ~DeleteInProgressScope() { deletes_in_progress.pop_back(); }
  DeleteInProgressScope(const DeleteInProgressScope&) = delete;
  DeleteInProgressScope& operator=(const DeleteInProgressScope&) = delete;
};

// Takes the rows being deleted out of a record set on table.
void ExcludeDeletesInProgress(const TQBXTableData& table, TQBXRecordBitmap& record_set) {
  for (const DeleteInProgress& entry : deletes_in_progress) {
    if (entry.table == &table && record_set.GetRecNo(entry.position) > 0) {
      record_set.RemovePosition(entry.position);
    }
  }
}

// For an update the parent's old record stands in for its record buffer:
// the referencing rows still hold the old key.
class OldRecordStandIn {
 public:
  // Saves the buffer in either case, so the destructor can restore it without knowing whether a
  // swap was made. A null OldRecordBuffer leaves the current record in place.
  OldRecordStandIn(TQBXCursor& parent, bool active)
      : parent_(parent), saved_(parent.RecordBuffer) {
    if (active && parent.OldRecordBuffer != nullptr) parent_.RecordBuffer = parent.OldRecordBuffer;
  }
  ~OldRecordStandIn() { parent_.RecordBuffer = saved_; }
  OldRecordStandIn(const OldRecordStandIn&) = delete;
  OldRecordStandIn& operator=(const OldRecordStandIn&) = delete;

 private:
  TQBXCursor& parent_;
  std::uint8_t* saved_;  // borrowed: the parent's own record buffer
};

}  // namespace

// --- the child side ----------------------------------------------------------

bool TQBXTableData::GetForeignKeyValueState(TQBXCursor& cursor,
                                            const TQBXConstraintDefForeignKeyAction& key,
                                            bool& mixed) {
  // Returns true when the NULLs in the key free the row from needing a parent, and sets mixed when
  // a full match has both NULLs and values. For a full match on (5, NULL) the first column clears
  // no_parent_needed, the second sets mixed, and ForeignKeyViolated reports a violation.
  mixed = false;
  // Simple match starts from false, since one NULL returns true at once; full and partial start
  // from true, which a single value overturns, so an all-NULL key needs no parent.
  bool no_parent_needed = key.MatchType != kMatchSimple;
  bool seen_null = false;
  bool seen_value = false;
  for (std::size_t i = 0; i < key.Columns.size(); ++i) {
    const TQBXConstraintColumn& column = key.Columns[i];
    const std::int32_t n =
        cursor.TableFieldDefs != nullptr ? cursor.TableFieldDefs->IndexOfObjectID(column.ID) : -1;
    if (n < 0) {
      throw EQBXException::CreateFmt(11422,
                                     "Error checking constraint foreign key '%s' in table '%s' - "
                                     "invalid column specif" "ication, column index = %d, column "
                                     "object id = %d",
                                     {key.Name, TableName(), static_cast<std::int32_t>(i), column.ID});
    }
    TQBXVariant value;
    cursor.GetFieldValue(value, n, false, true);
    const bool is_null = value.IsNull();
    switch (key.MatchType) {
      case kMatchSimple:
        if (is_null) return true;
        break;
      case kMatchFull:
        if ((is_null && seen_value) || (!is_null && seen_null)) mixed = true;
        if (!is_null) no_parent_needed = false;
        break;
      case kMatchPartial:
        if (!is_null) return false;
        break;
      default:
        throw EQBXException::CreateFmt(
            11421, "Error checking constraint foreign key '%s' in table '%s' - invalid match type = %d",
            {key.Name, TableName(), static_cast<std::int32_t>(key.MatchType)});
    }
    seen_null = seen_null || is_null;
    seen_value = seen_value || !is_null;
  }
  return no_parent_needed;
}

// Key columns pair with primary key columns by position, so a primary key with fewer columns is
// refused while a longer one passes. The returned reference belongs to the parent table's
// definitions, so use it while parent is open.
const TQBXIndexDef& TQBXTableData::ReferencedPrimaryKey(
    ConstraintCursor& parent, const TQBXConstraintDefForeignKeyAction& key) {
  const TQBXIndexDef* primary = parent.Table().IndexDefs().GetPrimaryIndex();
  if (primary == nullptr) {
    throw EQBXException::CreateFmt(11424, kPrimaryKeyMissing,
                                   {key.Name, TableName(), key.Reference1.Name});
  }
  if (primary->GetColumnCount() < static_cast<std::int32_t>(key.Columns.size())) {
    throw EQBXException::CreateFmt(11425, kPrimaryKeyTooShort,
                                   {key.Name, TableName(), primary->Name, key.Reference1.Name});
  }
  return *primary;
}

// Tries the probe first; when it leaves answered false, its result says nothing, and a condition
// is built and searched for instead.
bool TQBXTableData::ParentRowMissing(ConstraintCursor& parent, TQBXCursor& child,
                                     const TQBXConstraintDefForeignKeyAction& key) {
  const TQBXIndexDef& primary = ReferencedPrimaryKey(parent, key);
  bool answered = false;
  const bool found = ProbeParentRow(parent, child, primary, key, answered);
  if (answered) return !found;
  TQBXExpression lookup;
  lookup.BuildReferencedKeyCondition(&parent.Cursor(), &child, primary, key);
  return !parent.Table().Search(parent.Cursor(), {.expression = &lookup, .stop_at_first = true});
}

bool TQBXTableData::ForeignKeyViolated(TQBXCursor* cursor, const TQBXConstraintDefForeignKey& key) {
  // The record to test is the cursor's; without one there is nothing to read.
  if (cursor == nullptr) throw EQBXException::Create(11301, "Error - operation is not supported");
  bool mixed = false;
  const bool no_parent_needed = GetForeignKeyValueState(*cursor, key, mixed);
  // Tested before no_parent_needed and before the open, so a partly NULL key is refused without
  // touching the parent table.
  if (mixed) return true;
  if (no_parent_needed) return false;
  // Declared outside the try block: failures to open are raised again as 11423 with their text,
  // while errors from the lookup below pass through unchanged.
  ConstraintCursor parent;
  try {
    parent = OpenForeignKeyCursor(*cursor, false, key);
  } catch (const std::exception& error) {
    throw EQBXException::CreateFmt(11423,
                                   "Error checking constraint foreign key '%s' in table '%s' - "
                                   "cannot open referenced table due to error: %s",
                                   {key.Name, TableName(), std::string(error.what())});
  }
  return ParentRowMissing(parent, *cursor, key);
}

// --- the parent side ------------------------------------------------------------

bool TQBXTableData::PrimaryKeyChanged(const TQBXCursor& parent) const {
  const TQBXIndexDef* primary = IndexDefs().GetPrimaryIndex();
  // Without a primary key, both buffers and the field definitions nothing can be compared; the
  // answer is then true, so the actions run rather than being skipped.
  if (primary == nullptr || parent.OldRecordBuffer == nullptr || parent.RecordBuffer == nullptr ||
      parent.TableFieldDefs == nullptr) {
    return true;
  }
  try {
    for (const TQBXIndexColumn& column : primary->Columns) {
      const std::int32_t n = parent.TableFieldDefs->IndexOfName(column.FieldName);
      if (n < 0) return true;
      const TQBXFieldDef& field = parent.TableFieldDefs->GetFieldDef(n);
      const bool old_null = IsNullBit(n, parent.OldRecordBuffer);
      const bool new_null = IsNullBit(n, parent.RecordBuffer);
      const std::uint8_t order = CompareValueData(
          parent.OldRecordBuffer + field.DataOffset, field.DataSize,
          parent.RecordBuffer + field.DataOffset, field.DataSize, field.BaseType, field.BaseType,
          old_null, new_null, -1, false);
      // Two NULLs count as unchanged. The first differing column decides, so for an old key (1, 2)
      // and a new one (1, 3) the second column returns true.
      if (order != kCompareEqual && order != kCompareBothNull) return true;
    }
  } catch (const EQBXException&) {
    return true;  // a key that cannot be compared is treated as changed
  }
  return false;
}

// Runs the action rules for one parent row: the one in RecordBuffer, or for an update the change
// from OldRecordBuffer to RecordBuffer. Constraints are handled one by one in list order, each
// with a child cursor of its own that closes at the end of its turn.
void TQBXTableData::ApplyForeignKeyActions(TQBXCursor& parent, bool update) {
  if (constraint_manager_ == nullptr) return;
  // An update that leaves the key alone leaves the referencing rows valid.
  if (update && !PrimaryKeyChanged(parent)) return;
  // Held by pointer so that it exists for deletes alone yet lasts until the loop is done, covering
  // nested cascades.
  std::unique_ptr<DeleteInProgressScope> deleting;
  if (!update) deleting = std::make_unique<DeleteInProgressScope>(*this, parent.RecordID);
  TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TQBXConstraintDef& definition = constraints.GetConstraintDef(i);
    if (definition.Kind != kConstraintForeignKeyAction) continue;
    const auto& action = static_cast<const TQBXConstraintDefForeignKeyAction&>(definition);
    const std::uint8_t rule = update ? action.UpdateRule : action.DeleteRule;
    if (rule == kRuleNoAction) continue;
    ConstraintCursor child = OpenForeignKeyCursor(parent, false, action);
    if (HasNoReferencingRows(child, parent, update, action)) continue;
    const std::string& key_name = action.Reference2.Name;
    const std::string& child_table = action.Reference1.Name;
    switch (rule) {
      case kRuleRestrict:
        if (update) {
          throw EQBXException::CreateFmt(
              11454,
              "Cannot update record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated",
              {TableName(), key_name, child_table});
        }
        throw EQBXException::CreateFmt(
            11455,
            "Cannot delete record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated",
            {TableName(), key_name, child_table});
      case kRuleCascade:
        if (update) {
          ApplyForeignKeyChange(child, parent, rule, action);
        } else {
          // The cursor still carries the filter and record set from HasNoReferencingRows, which
          // pick out the rows.
          child.Cursor().DeleteRecords();
        }
        break;
      case kRuleSetNull:
      case kRuleSetDefault:
        ApplyForeignKeyChange(child, parent, rule, action);
        break;
      default:
        throw EQBXException::CreateFmt(
            11456, kInvalidAction,
            {static_cast<std::int32_t>(rule), TableName(), key_name, child_table});
    }
  }
}

// Answers from the probe if that finds no row, otherwise builds the set of referencing rows and
// leaves it on the child cursor. ApplyForeignKeyActions depends on that set when it deletes or
// updates through the same cursor.
bool TQBXTableData::HasNoReferencingRows(ConstraintCursor& child, TQBXCursor& parent, bool update,
                                         const TQBXConstraintDefForeignKeyAction& action) {
  const TQBXIndexDef* primary = IndexDefs().GetPrimaryIndex();
  if (primary == nullptr) {
    throw EQBXException::CreateFmt(11457, kPrimaryKeyMissing,
                                   {action.Reference2.Name, action.Reference1.Name, TableName()});
  }
  if (primary->GetColumnCount() < static_cast<std::int32_t>(action.Columns.size())) {
    throw EQBXException::CreateFmt(
        11458, kPrimaryKeyTooShort,
        {action.Reference2.Name, action.Reference1.Name, primary->Name, TableName()});
  }
  TQBXCursor& rows = child.Cursor();
  {
    bool answered = false;
    bool found = false;
    {
      OldRecordStandIn stand_in(parent, update);
      found = ProbeReferencingRow(child, parent, *primary, action, answered);
    }
    // No row at all: none to exclude, none to filter to.
    if (answered && !found) return true;
    rows.SetBOF();
  }
  auto condition = std::make_shared<TQBXExpression>();
  {
    // The old key is needed just while the condition is built; the parent shows its new record
    // again before the child rows are read.
    OldRecordStandIn stand_in(parent, update);
    condition->BuildReferencingRowsCondition(&rows, &parent, *primary, action);
  }
  // Nothing references a key whose values are all NULL.
  if (condition->IsEmpty()) return true;
  rows.FilterExpression = condition;
  TQBXTableData& child_table = child.Table();
  if (!child_table.MemoryTable) child_table.GetTableRecordCount();
  child_table.BuildRecordSet(rows);
  if (rows.RecordSet == nullptr || !rows.RecordSet->IsValid()) return true;
  // When the row being deleted is referenced by itself alone, the set has one member; taking it
  // out leaves 0, so the method returns true and even a restrict rule lets the delete go on.
  if (!update) ExcludeDeletesInProgress(child_table, *rows.RecordSet);
  return rows.RecordSet->GetCount() == 0;
}

// Writes new key values into the child rows with one UpdateRecords call: NULLs, the columns'
// defaults or the parent's new key. names and values are filled in step, so entry i of one belongs
// to entry i of the other.
void TQBXTableData::ApplyForeignKeyChange(ConstraintCursor& child, TQBXCursor& parent,
                                          std::uint8_t rule,
                                          const TQBXConstraintDefForeignKeyAction& action) {
  const TQBXIndexDef* primary = nullptr;
  if (rule == kRuleCascade) {
    primary = IndexDefs().GetPrimaryIndex();
    if (primary == nullptr) {
      throw EQBXException::CreateFmt(11460, kPrimaryKeyMissing,
                                     {action.Reference2.Name, action.Reference1.Name, TableName()});
    }
  }
  std::vector<std::string> names;
  std::vector<std::unique_ptr<TQBXVariant>> values;
  for (std::size_t i = 0; i < action.Columns.size(); ++i) {
    const std::string& column = action.Columns[i].Name;
    const TQBXFieldDef* field = child.Table().FieldDefs().FindFieldDef(column);
    if (field == nullptr) {
      throw EQBXException::CreateFmt(11458, kFieldMissing, {action.Name, TableName(), column});
    }
    names.push_back(field->Name);
    // A variant created with just a type holds NULL, so the set NULL branch has nothing to do.
    auto value = std::make_unique<TQBXVariant>(field->BaseType);
    switch (rule) {
      case kRuleSetNull:
        break;
      case kRuleSetDefault:
        value->Assign(field->DefaultValue, true);
        break;
      case kRuleCascade: {
        // Pairs by position: with key columns (a, b) and a primary key (x, y), i = 0 gives a the
        // value of x and i = 1 gives b that of y.
        const std::string& key_column = primary->GetColumn(static_cast<std::int32_t>(i)).FieldName;
        const std::int32_t n = parent.TableFieldDefs != nullptr
                                   ? parent.TableFieldDefs->IndexOfName(key_column)
                                   : -1;
        if (n < 0 || FieldDefs().FindFieldDef(key_column) == nullptr) {
          throw EQBXException::CreateFmt(11461, kFieldMissing, {action.Name, TableName(), key_column});
        }
        parent.GetFieldValue(*value, n, true, true);
        break;
      }
      default:
        throw EQBXException::CreateFmt(11462, kInvalidAction,
                                       {static_cast<std::int32_t>(rule), TableName(),
                                        action.Reference2.Name, action.Reference1.Name});
    }
    values.push_back(std::move(value));
  }
  std::vector<const TQBXVariant*> value_list;
  // Borrowed pointers; values keeps the variants alive until the call below has returned.
  for (const auto& value : values) value_list.push_back(value.get());
  // A cascaded key is not tested against the parent: its new row is not stored yet.
  child.Cursor().UpdateRecords(names, rule == kRuleCascade ? 1 : 0, value_list);
}

}  // namespace qbx
