// Foreign keys as definitions: adding a key with its action in the
// referenced table, making the actions of a new table's keys, deleting a
// constraint with its pair, renaming a table inside related tables' keys,
// and checking that a key can reference the parent's primary key and that
// existing rows satisfy it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/session.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/managers/table_data_names.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {

namespace {

// Each foreign key lives as two linked definitions: the key in the child table and an action in
// the referenced one. In both, Reference1 names the table on the other side and Reference2 the
// partner constraint, so either half leads to the other. Adding checks everything first, creates
// the action, then the key that points at it, and undoes both on failure. Deleting and renaming
// reach the other table through a cursor opened from Reference1. When a table references itself,
// both halves share one list, so list positions can shift during an operation.
constexpr std::string_view kForeignKeyTempPrefix = "QBXFKTNP_";

// The two kinds that have a partner. Callers test this before casting a definition to
// TQBXConstraintDefForeignKeyAction, so a kind admitted here must be usable through that type.
bool IsForeignKeyOrAction(const TQBXConstraintDef& definition) {
  return definition.Kind == kConstraintForeignKey ||
         definition.Kind == kConstraintForeignKeyAction;
}

// Gives the cursor a fresh record buffer and keeps its position; both are
// put back when the guard goes.
class RecordBufferSwap {
 public:
  explicit RecordBufferSwap(TQBXCursor& cursor)
      : cursor_(cursor),
        saved_buffer_(cursor.RecordBuffer),
        saved_position_(cursor.SavePosition()),
        buffer_(cursor.AllocRecordBuffer()) {
    // The cursor is changed only here, after every member is built, so a failed allocation leaves
    // it as it was.
    cursor_.RecordBuffer = buffer_.get();
  }
  // Runs before buffer_ is destroyed, so the cursor never points at freed memory. It also runs
  // when a check throws halfway through a scan.
  ~RecordBufferSwap() {
    cursor_.RecordBuffer = saved_buffer_;
    cursor_.RestorePosition(*saved_position_);
  }
  // A copy would put the buffer and position back a second time.
  RecordBufferSwap(const RecordBufferSwap&) = delete;
  RecordBufferSwap& operator=(const RecordBufferSwap&) = delete;

 private:
  TQBXCursor& cursor_;
  std::uint8_t* saved_buffer_;           // borrowed, as the cursor held it
  TQBXCursorPositionPtr saved_position_;
  QBXMemPtr buffer_;                     // the buffer used meanwhile
};

}  // namespace

// Takes off one leading prefix: "QBXFKTNP_Orders" gives "Orders", and a name without the prefix
// comes back unchanged.
std::string StripForeignKeyTempPrefix(const std::string& name) {
  if (name.size() < kForeignKeyTempPrefix.size() ||
      !SameName(std::string_view(name).substr(0, kForeignKeyTempPrefix.size()),
                kForeignKeyTempPrefix)) {
    return name;
  }
  // A name that is only the prefix, 9 characters, would leave an empty constraint name, so it is
  // refused.
  if (name.size() == kForeignKeyTempPrefix.size()) {
    throw EQBXException::CreateFmt(11585, "Invalid foreign key tempoaray name = %s", {name});
  }
  return name.substr(kForeignKeyTempPrefix.size());
}

// Both names are worked out before either is assigned: if one of them is refused, the constraint
// keeps both old names rather than one of each.
void TQBXTableData::StripTempPrefixes(TQBXConstraintDefForeignKeyAction& constraint) {
  std::string name = StripForeignKeyTempPrefix(constraint.Name);
  std::string partner = StripForeignKeyTempPrefix(constraint.Reference2.Name);
  constraint.Name = std::move(name);
  constraint.Reference2.Name = std::move(partner);
}

// The manager is made on first need. Until then the pointer is null, which the other methods here
// read as "no constraints".
TQBXBaseConstraintManager& TQBXTableData::EnsureConstraintManager() {
  if (constraint_manager_ == nullptr) {
    constraint_manager_ = std::make_unique<TQBXBaseConstraintManager>(*this);
  }
  return *constraint_manager_;
}

// The action goes into the parent's list, which is this table's own list for a self-reference.
// Callers note its ObjectID, because that is what ForgetConstraint needs to take it out again.
TQBXConstraintDefForeignKeyAction& TQBXTableData::CreateActionConstraint(
    TQBXTableData& parent, const TQBXConstraintDefForeignKey& key, const std::string& child_table,
    std::int32_t child_table_id) {
  return parent.EnsureConstraintManager().CreateForeignKeyAction(key, child_table, child_table_id);
}

// The undo step for CreateActionConstraint. It removes the entry from the list in memory only,
// without touching the partner or saving metadata, and an unknown ID or a table without a manager
// is no error. It must not throw, since it runs inside catch blocks.
void TQBXTableData::ForgetConstraint(std::int32_t object_id) noexcept {
  if (constraint_manager_ == nullptr) return;
  TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
  const std::int32_t n = constraints.IndexOfObjectID(object_id);
  if (n >= 0) constraints.Delete(n);
}

// --- checks ------------------------------------------------------------------

void TQBXTableData::ValidateForeignKeyReference(const TQBXConstraintDefForeignKey& key,
                                                ConstraintCursor& parent) {
  const std::string& parent_name = key.Reference1.Name;
  TQBXTableData& parent_table = parent.Table();
  const TQBXIndexDef* primary = parent_table.IndexDefs().GetPrimaryIndex();
  if (primary == nullptr) {
    throw EQBXException::CreateFmt(
        11442,
        "Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has no primary key",
        {key.Name, TableName(), parent_name});
  }
  // Equal counts also keep GetColumn(i) in the loop below within the primary index.
  if (primary->GetColumnCount() != static_cast<std::int32_t>(key.Columns.size())) {
    throw EQBXException::CreateFmt(
        11443,
        "Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has primary key "
        "that does not correspond foreign key by number of fields",
        {key.Name, TableName(), parent_name});
  }
  // Columns are matched by position, not by name: a key (A, B) against a primary key (X, Y)
  // compares A with X and B with Y. The same columns listed in another order can therefore fail on
  // types.
  for (std::size_t i = 0; i < key.Columns.size(); ++i) {
    const std::string& column = key.Columns[i].Name;
    const TQBXFieldDef* field = FieldDefs().FindFieldDef(column);
    if (field == nullptr) {
      throw EQBXException::CreateFmt(
          11444, "Invalid foreign key '%s' definition in table '%s' - field '%s' does not exist",
          {key.Name, TableName(), column});
    }
    const std::string& key_column = primary->GetColumn(static_cast<std::int32_t>(i)).FieldName;
    const TQBXFieldDef* key_field = parent_table.FieldDefs().FindFieldDef(key_column);
    if (key_field == nullptr) {
      throw EQBXException::CreateFmt(11445,
                                     "Invalid foreign key '%s' definition in table '%s' - primary "
                                     "key field '%s' does not exist in referenced table '%s'",
                                     {key.Name, TableName(), key_column, parent_name});
    }
    // The types need not be identical; having a common type is enough. Both fields must also be
    // scalar, whatever their base types.
    if (CommonType(field->BaseType, key_field->BaseType) == kBaseNone ||
        !IsScalarAdvancedType(field->AdvancedType) || !IsScalarAdvancedType(key_field->AdvancedType)) {
      throw EQBXException::CreateFmt(
          11446,
          "Invalid foreign key '%s' definition in table '%s' - types of foreign key field '%s' and "
          "primary key field '%s' of the referenced table '%s' mismatches",
          {key.Name, TableName(), field->Name, key_field->Name, parent_name});
    }
  }
}

// Reads the child from its beginning and stops at the first violating row. An empty table passes.
// The swap keeps the caller's current record and position intact, also when the violation is
// thrown.
void TQBXTableData::CheckForeignKeyRows(TQBXCursor& child, ConstraintCursor& parent,
                                        const TQBXConstraintDefForeignKey& key) {
  RecordBufferSwap swap(child);
  child.SetBOF();
  while (child.GetRecord(kGetNext) == kGetRecordOk) {
    if (RowViolatesForeignKey(child, parent, key)) {
      throw EQBXException::CreateFmt(11586, "Constraint foreign key '%s' violated in table '%s'",
                                     {key.Name, TableName()});
    }
  }
}

bool TQBXTableData::RowViolatesForeignKey(TQBXCursor& child, ConstraintCursor& parent,
                                          const TQBXConstraintDefForeignKey& key) {
  bool mixed = false;
  const bool no_parent_needed = GetForeignKeyValueState(child, key, mixed);
  // Tested before no_parent_needed, so a mixed key value is a violation whatever the function
  // returned.
  if (mixed) return true;
  if (no_parent_needed) return false;
  return ParentRowMissing(parent, child, key);
}

// --- adding --------------------------------------------------------------------

void TQBXTableData::AddForeignKey(TQBXCursor& cursor, const TQBXConstraintDefForeignKey& key) {
  // A self-reference borrows the caller's cursor instead of opening the table a second time.
  ConstraintCursor parent = SameName(key.Reference1.Name, TableName())
                                ? LendConstraintCursor(cursor)
                                : OpenForeignKeyCursor(cursor, true, key);
  TQBXConstraintDefs& constraints = EnsureConstraintManager().ConstraintDefs();
  if (constraints.IndexOfName(key.Name) >= 0) {
    throw EQBXException::CreateFmt(
        11588, "Cannot create foreign key '%s' in table '%s' - constraint with such name already exists",
        {key.Name, TableName()});
  }
  // Works on a copy, so the column IDs and the partner reference filled in below do not show in
  // the caller's key.
  TQBXConstraintDefForeignKey added;
  added.Assign(key);
  for (TQBXConstraintColumn& column : added.Columns) {
    const TQBXFieldDef* field = FieldDefs().FindFieldDef(column.Name);
    if (field == nullptr) {
      throw EQBXException::CreateFmt(
          11587, "Cannot create foreign key '%s' - column '%s' does not exist in table '%s'",
          {key.Name, column.Name, TableName()});
    }
    column.ID = field->ObjectID;
  }
  // Definition first, rows second: the row check looks values up by the parent's primary key,
  // which has to exist and match. Nothing has been added to either table yet, so a failure up to
  // here needs no undoing.
  ValidateForeignKeyReference(added, parent);
  CheckForeignKeyRows(cursor, parent, added);

  // From here on a failure takes back what was added, so that neither table
  // keeps half of the pair.
  TQBXTableData& parent_table = parent.Table();
  const TQBXConstraintDefForeignKeyAction& action =
      CreateActionConstraint(parent_table, added, TableName(), -1);
  // Kept by value for the catch block. For a self-reference the key is about to join the same list
  // as the action, and the ID finds the action wherever it stands.
  const std::int32_t action_id = action.ObjectID;
  // The action has to exist before the key is stored, because the key records its name and ID.
  added.Reference2 = TQBXConstraintReference{action.Name, action.ObjectID};
  bool key_added = false;
  try {
    constraints.AddForeignKey().Assign(added);
    key_added = true;
    // With a self-reference there is no second table to write, so this save is skipped.
    if (&parent_table != this) parent_table.SaveMetadata(CursorSessionID(parent.Cursor()));
  } catch (...) {
    // The key was the last one added, so it is found by position: if the list held 3 constraints
    // before it, the count is now 4 and index 3 is the key.
    if (key_added) constraints.Delete(constraints.GetCount() - 1);
    parent_table.ForgetConstraint(action_id);
    throw;
  }
}

// Serves keys that are already in this table's list but have no actions yet. Unlike AddForeignKey
// it does not check rows. It works in two passes: first all keys are validated and given actions
// in memory, then the referenced tables are saved, so an invalid key is found before any of them
// is written.
void TQBXTableData::CreateForeignKeyActions(TQBXCursor& cursor) {
  if (constraint_manager_ == nullptr) return;
  TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
  ConstraintCursorList parents;
  std::vector<std::pair<TQBXTableData*, std::int32_t>> created;  // table, action ObjectID
  // A table enters this list only after its save has returned; these are the ones to write again
  // on failure.
  std::vector<ConstraintCursor*> saved;
  try {
    // The list grows while a self-reference adds its action to it; those
    // actions are skipped like any other.
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      TQBXConstraintDef& definition = constraints.GetConstraintDef(i);
      if (definition.Kind != kConstraintForeignKey) continue;
      auto& key = static_cast<TQBXConstraintDefForeignKey&>(definition);
      ConstraintCursor self;
      ConstraintCursor* parent = nullptr;
      if (SameName(key.Reference1.Name, TableName())) {
        self = LendConstraintCursor(cursor);
        parent = &self;
      } else {
        parent = &ListedConstraintCursor(parents, cursor, key);
      }
      ValidateForeignKeyReference(key, *parent);
      const TQBXConstraintDefForeignKeyAction& action =
          CreateActionConstraint(parent->Table(), key, TableName(), -1);
      created.emplace_back(&parent->Table(), action.ObjectID);
      // The key is still used here after its action was created. For a self-reference that added
      // to the very list the key is in, so definitions must stay in place when the list grows.
      key.Reference2 = TQBXConstraintReference{action.Name, action.ObjectID};
    }
    // Self-references never enter this list, so this table's own metadata is not saved here.
    for (ConstraintCursor& parent : parents) {
      parent.Table().SaveMetadata(CursorSessionID(parent.Cursor()));
      saved.push_back(&parent);
    }
  } catch (...) {
    // The referenced tables must not keep actions of keys that were never
    // made; tables already saved are written again without them.
    for (auto it = created.rbegin(); it != created.rend(); ++it) it->first->ForgetConstraint(it->second);
    for (ConstraintCursor* parent : saved) {
      try {
        parent->Table().SaveMetadata(CursorSessionID(parent->Cursor()));
      } catch (...) {
        // The first error is the one to report.
      }
    }
    throw;
  }
}

// --- deleting ------------------------------------------------------------------

void TQBXTableData::DeleteConstraint(TQBXCursor& cursor, const std::string& name,
                                     const TQBXDeleteConstraintOptions& options) {
  TQBXConstraintDefs* constraints =
      constraint_manager_ != nullptr ? &constraint_manager_->ConstraintDefs() : nullptr;
  const std::int32_t n = constraints != nullptr ? constraints->IndexOfName(name) : -1;
  if (n < 0) {
    throw EQBXException::CreateFmt(11482, "Error - constraint '%s' does not exist in table '%s'",
                                   {name, TableName()});
  }
  const TQBXConstraintDef& definition = constraints->GetConstraintDef(n);
  if (definition.Kind == kConstraintPrimaryKey) {
    // Actions in this table mean that keys elsewhere, or in this table itself, depend on the
    // primary key. Only force gets past this, and it then removes those keys too.
    if (constraints->HasForeignKeyActions && !options.force) {
      throw EQBXException::CreateFmt(11483,
                                     "Cannot delete constraint primary key '%s' in table '%s' - "
                                     "foreign key(s) referencing this table exists",
                                     {definition.Name, TableName()});
    }
    // Copied now, because the forced deletions below change the list that the definition belongs
    // to.
    const std::int32_t index_id =
        static_cast<const TQBXConstraintDefPrimary&>(definition).Reference3.ID;
    if (options.force) {
      // The search restarts after each deletion, since removing a constraint shifts the ones
      // behind it and a self-reference takes its key out of the same list as well. The name is
      // copied out so that it outlives the deleted action.
      for (;;) {
        std::string action_name;
        for (std::int32_t i = 0; i < constraints->GetCount() && action_name.empty(); ++i) {
          const TQBXConstraintDef& each = constraints->GetConstraintDef(i);
          if (each.Kind == kConstraintForeignKeyAction) action_name = each.Name;
        }
        if (action_name.empty()) break;
        DeleteConstraint(cursor, action_name, {.force = true});
      }
    }
    // A primary key is removed by way of its index; the list is not touched directly in this
    // branch.
    DeleteIndex(index_id, &cursor);
    return;
  }
  if (IsForeignKeyOrAction(definition) && !options.keep_pair) {
    const auto& pair = static_cast<const TQBXConstraintDefForeignKeyAction&>(definition);
    // Copied, because the definition it comes from may move once the partner is deleted.
    const std::string partner = pair.Reference2.Name;
    if (SameName(pair.Reference1.Name, TableName())) {
      // keep_pair stops the recursion: without it the partner would in turn try to delete this
      // constraint. The partner goes first, so if that fails this constraint is still in place.
      DeleteConstraint(cursor, partner, {.keep_pair = true});
    } else {
      ConstraintCursor other = OpenForeignKeyCursor(cursor, true, pair);
      other.Cursor().DeleteConstraint(partner, {.keep_pair = true});
    }
  }
  // A self-reference's partner left the list: look the constraint up again.
  const std::int32_t now = constraints->IndexOfName(name);
  // The earlier index may be stale: with the partner at 1 and this constraint at 2, deleting the
  // partner moves this one to 1.
  if (now >= 0) constraints->Delete(now);
}

// Collects first and deletes afterwards, so a table that cannot be opened stops the work before
// any partner is gone. Partners or tables that no longer exist are skipped, unlike in
// DeleteConstraint, where a missing name is an error.
void TQBXTableData::RemovePairedConstraints(
    TQBXBaseSession& session, const std::vector<const TQBXConstraintDefForeignKeyAction*>& pairs) {
  ConstraintCursorList others;
  // Holds pointers to elements of others while that list still grows, so its elements must not
  // move when one is added.
  std::vector<std::pair<ConstraintCursor*, std::string>> removals;  // other table, partner
  for (const TQBXConstraintDefForeignKeyAction* pair : pairs) {
    ConstraintCursor* other = nullptr;
    for (ConstraintCursor& opened : others) {
      // Several pairs leading to the same table share one cursor.
      if (SameName(opened.Cursor().TableName, pair->Reference1.Name)) other = &opened;
    }
    if (other == nullptr) {
      if (!session.TableExists(pair->Reference1.Name)) continue;  // gone with its pair
      others.push_back(OpenActionCursor(&session, true, *pair, MemoryTable));
      other = &others.back();
    }
    const TQBXBaseConstraintManager* other_constraints = other->Table().ConstraintManager();
    if (other_constraints == nullptr ||
        other_constraints->ConstraintDefs().IndexOfName(pair->Reference2.Name) < 0) {
      continue;  // the pair is gone already
    }
    removals.emplace_back(other, pair->Reference2.Name);
  }
  for (const auto& [other, partner] : removals) {
    // keep_pair leaves this side's definitions alone; the pointers in pairs refer to them.
    other->Cursor().DeleteConstraint(partner, {.keep_pair = true});
  }
}

// --- renaming ------------------------------------------------------------------

void TQBXTableData::RenameReferencedTable(TQBXCursor* /*cursor*/, const std::string& old_name,
                                          const std::string& new_name) {
  if (constraint_manager_ == nullptr) return;
  TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    TQBXConstraintDef& definition = constraints.GetConstraintDef(i);
    if (!IsForeignKeyOrAction(definition)) continue;
    auto& constraint = static_cast<TQBXConstraintDefForeignKeyAction&>(definition);
    if (SameName(constraint.Reference1.Name, old_name)) {
      constraint.Reference1.Name = CutDefinitionName(new_name);
    }
    // Applies to every key and action in the list, not only to those that name the renamed table.
    StripTempPrefixes(constraint);
  }
}

// If Orders becomes Sales and has a key to Customers, the action in Customers names Orders and
// must change, while the key in Orders still names Customers. All related tables are opened before
// the first name is changed, so a failure to open one leaves every definition as it was.
void TQBXTableData::RenameInForeignKeys(TQBXCursor* cursor, const std::string& old_name,
                                        const std::string& new_name) {
  if (constraint_manager_ == nullptr) return;
  TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
  ConstraintCursorList others;
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TQBXConstraintDef& definition = constraints.GetConstraintDef(i);
    if (!IsForeignKeyOrAction(definition)) continue;
    const auto& constraint = static_cast<const TQBXConstraintDefForeignKeyAction&>(definition);
    // A self-reference needs no other table; the last call below handles it. A table with only
    // such keys can therefore be renamed without a cursor.
    if (SameName(constraint.Reference1.Name, old_name)) continue;
    // Related tables are reached in the caller's session only.
    if (cursor == nullptr) throw EQBXException::Create(11301, "Error - operation is not supported");
    ListedConstraintCursor(others, *cursor, constraint);
  }
  for (ConstraintCursor& other : others) {
    other.Table().RenameReferencedTable(&other.Cursor(), old_name, new_name);
  }
  RenameReferencedTable(cursor, old_name, new_name);
}

}  // namespace qbx
