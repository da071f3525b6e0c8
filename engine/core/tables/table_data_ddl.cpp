// Data-definition work of the table object that does not depend on storage:
// deleting and renaming the table, renaming a field.
#include <memory>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/managers/table_data_names.h"

namespace qbx {

// Checks whether a table or field may be deleted or renamed and then adjusts the definitions; each
// of the three methods raises its own refusals before it changes anything. Attached cursors block
// deleting and renaming a table, unless the delete is told to ignore them. Foreign keys tie the
// table to others, so a forced delete has the paired constraints removed when a session is given,
// and a table rename passes both names to RenameInForeignKeys. A field used by an index cannot be
// renamed; NOT NULL and check constraints follow the field to its new name.
void TQBXTableData::DeleteTable(TQBXBaseSession* session, const TQBXDeleteTableOptions& options) {
  if (!options.ignore_cursors && !cursors_.empty()) {
    throw EQBXException::CreateFmt(20017, "Cannot delete table '%s'. Table is open by another dataset",
                                   {table_name_});
  }
  if (constraint_manager_ == nullptr) return;
  TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
  if (!constraints.HasForeignKeys && !constraints.HasForeignKeyActions) return;
  if (!options.force) {
    throw EQBXException::CreateFmt(11481,
                                   "Cannot delete table '%s' - foreign key constraint(s) violated",
                                   {table_name_});
  }
  if (session != nullptr) {
    // Pairs of a self-reference go with the table itself.
    std::vector<const TQBXConstraintDefForeignKeyAction*> pairs;
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      const TQBXConstraintDef& definition = constraints.GetConstraintDef(i);
      if (definition.Kind != kConstraintForeignKey &&
          definition.Kind != kConstraintForeignKeyAction) {
        continue;
      }
      const auto& pair = static_cast<const TQBXConstraintDefForeignKeyAction&>(definition);
      // The collected pointers refer into constraints itself, so that list must not change before
      // they are used.
      if (!SameName(pair.Reference1.Name, table_name_)) pairs.push_back(&pair);
    }
    RemovePairedConstraints(*session, pairs);
  }
  // With both flags off a later call returns before the force test; a null session also ends here,
  // with no pair removed.
  constraints.HasForeignKeys = false;
  constraints.HasForeignKeyActions = false;
}

void TQBXTableData::RenameTable(TQBXCursor* cursor, const std::string& new_name) {
  if (!cursors_.empty()) {
    throw EQBXException::CreateFmt(10150, "Cannot rename table '%s'. Table is open by another dataset",
                                   {table_name_});
  }
  if (constraint_manager_ != nullptr) {
    const TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
    if (constraints.HasForeignKeys || constraints.HasForeignKeyActions) {
      RenameInForeignKeys(cursor, table_name_, new_name);
    }
  }
  // Changed last, because RenameInForeignKeys is handed the old name from table_name_.
  table_name_ = new_name;
}

void TQBXTableData::RenameField(TQBXCursor* /*cursor*/, const std::string& old_name,
                                const std::string& new_name) {
  TQBXFieldDef* field = FieldDefs().FindFieldDef(old_name);
  if (field == nullptr) throw EQBXException::CreateFmt(30343, "Field '%s' not found", {old_name});
  if (FieldDefs().FindFieldDef(new_name) != nullptr) {
    throw EQBXException::CreateFmt(30344, "Cannot rename field '%s'. Field '%s' already exists",
                                   {old_name, new_name});
  }
  for (std::int32_t i = 0; i < IndexDefs().GetCount(); ++i) {
    const TQBXIndexDef& index = IndexDefs().GetIndexDef(i);
    for (const TQBXIndexColumn& column : index.Columns) {
      // Index columns refer to their field by name, so a rename would leave the index with a name
      // that no field has.
      if (SameName(column.FieldName, field->Name)) {
        throw EQBXException::CreateFmt(
            11489, "Cannot rename field '%s' in table '%s' - index '%s' includes this field",
            {field->Name, table_name_, index.Name});
      }
    }
  }
  const std::string renamed = CutDefinitionName(new_name);
  // NOT NULL and check constraints name the field too; their renamed copies
  // are checked before anything changes, so that the table's metadata can
  // still be written (and the table opened) afterwards.
  std::vector<TQBXConstraintDefFieldRule*> rules;
  if (constraint_manager_ != nullptr) {
    TQBXConstraintDefs& constraints = constraint_manager_->ConstraintDefs();
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      TQBXConstraintDef& definition = constraints.GetConstraintDef(i);
      if (constraints.HasForeignKeys && (definition.Kind == kConstraintForeignKey ||
                                         definition.Kind == kConstraintForeignKeyAction)) {
        for (const TQBXConstraintColumn& column :
             static_cast<const TQBXConstraintDefForeignKeyAction&>(definition).Columns) {
          // Matched by object ID, which a rename does not touch.
          if (column.ID == field->ObjectID) {
            throw EQBXException::CreateFmt(
                11488,
                "Cannot rename field '%s' in table '%s' - foreign key '%s' includes this field",
                {field->Name, table_name_, definition.Name});
          }
        }
      }
      if (definition.Kind == kConstraintNotNull || definition.Kind == kConstraintCheck) {
        auto& rule = static_cast<TQBXConstraintDefFieldRule&>(definition);
        if (rule.Reference3.ID == field->ObjectID) rules.push_back(&rule);
      }
    }
    // Each copy gets the new name and is validated while the real rules still hold the old one, so
    // an exception leaves field and constraints as they were.
    for (TQBXConstraintDefFieldRule* rule : rules) {
      std::unique_ptr<TQBXConstraintDef> copy = TQBXConstraintDefs::CreateByKind(rule->Kind, 30035);
      copy->Assign(*rule);
      static_cast<TQBXConstraintDefFieldRule&>(*copy).Reference3.Name = renamed;
      copy->Validate();
    }
  }
  // No checks follow from here on: field and rules take the same cut name, so a rule goes on
  // naming its field.
  field->Name = renamed;
  for (TQBXConstraintDefFieldRule* rule : rules) rule->Reference3.Name = renamed;
}

}  // namespace qbx
