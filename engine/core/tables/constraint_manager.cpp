// A table's constraints: resolving, naming and checking.
#include "engine/core/tables/constraint_manager.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/bounded_text.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/managers/table_data_names.h"
#include "engine/core/values/variant.h"

namespace qbx {

namespace {

// Holds one table's constraint definitions and applies them to its records. Definitions come from
// a stream, from a primary or unique index, or from a foreign key of a referencing table. They
// refer to indexes and fields by name until ResolveConstraint fills in the ObjectIDs, and the
// checks go by those IDs alone, so resolving has to come before CheckRecord. CheckRecord walks the
// list in order, passes keys to CheckKey and value limits to CheckRange, and asks the table about
// duplicates and foreign keys. A violation leaves as an exception.
constexpr const char* kFieldNotFound = "Field '%s' not found";
constexpr const char* kFieldIdNotFound = "Field #%d not found";
// Shared by primary keys (30330) and not-null constraints (30026), so only the error number tells
// the two apart.
constexpr const char* kNotNullViolated = "Constraint '%s' violated. Value in field '%s' cannot be null";

// The field's value in the record as a typed value of its base type. Texts
// are read no further than the field, terminated or not.
void ReadFieldValue(const TQBXFieldDef& field, const std::uint8_t* record, TQBXVariant& value) {
  const std::uint8_t* data = record + field.DataOffset;
  const auto size = static_cast<std::size_t>(field.DataSize);
  if (IsWideBaseType(field.BaseType)) {
    value.Clear(field.BaseType);
    value.SetAsWideString(BoundedWideText(data, size));
  } else if (IsStringBaseType(field.BaseType)) {
    value.Clear(field.BaseType);
    value.SetAsString(BoundedNarrowText(data, size));
  } else {
    value.SetData(data, field.DataSize, false, field.BaseType);
  }
}

}  // namespace

bool IndexImpliesKeyConstraint(const TQBXIndexDef& index, const TQBXCursor& cursor) {
  // AddIndexKeyConstraint looks at Primary and Unique but not at the temporary flags, so a caller
  // has to ask this first to keep temporary indexes out of the constraint list.
  return (index.Primary || index.Unique) && !index.Temporary && !cursor.TemporaryTable;
}

void RaiseDuplicateKey(const std::string& name, bool primary) {
  if (primary) {
    throw EQBXException::CreateFmt(30319, "Primary Key constraint '%s' violated. Duplicate found.",
                                   {name});
  }
  throw EQBXException::CreateFmt(30320, "Constraint unique '%s' violated. Duplicate found.",
                                 {name});
}

TQBXBaseConstraintManager::TQBXBaseConstraintManager(TQBXTableData& table)
    : table_(table), constraint_defs_(std::make_unique<TQBXConstraintDefs>()) {}

void TQBXBaseConstraintManager::LoadFromStream(TQBXStream& stream) {
  constraint_defs_->LoadFromStream(stream);
}

void TQBXBaseConstraintManager::SaveToStream(TQBXStream& stream) const {
  constraint_defs_->SaveToStream(stream);
}

const TQBXFieldDef* TQBXBaseConstraintManager::FieldByID(std::int32_t id,
                                                         std::int32_t& field_no) const {
  // field_no is the field's position in FieldDefs, which is also the number IsNullBit expects; it
  // is not the ObjectID. For an unknown ID it comes back negative along with the null pointer, so
  // callers test the pointer before using it.
  field_no = table_.FieldDefs().IndexOfObjectID(id);
  return field_no < 0 ? nullptr : &table_.FieldDefs().GetFieldDef(field_no);
}

// --- resolving and naming ---------------------------------------------------

void TQBXBaseConstraintManager::ResolveConstraint(TQBXConstraintDef& definition) {
  const TQBXFieldDefs& fields = table_.FieldDefs();
  // IDs are written as each name is found. When a later name is missing, the exception leaves the
  // definition partly resolved, which is why AddIndexKeyConstraint removes its new entry on
  // failure.
  switch (definition.Kind) {
    case kConstraintPrimaryKey:
    case kConstraintUnique: {
      auto& key = static_cast<TQBXConstraintDefUnique&>(definition);
      const bool primary = definition.Kind == kConstraintPrimaryKey;
      // The index must already be in the table's IndexDefs, otherwise this raises 30325 or 30326.
      const TQBXIndexDef* index = table_.IndexDefs().FindIndexDef(key.Reference3.Name);
      if (index == nullptr) {
        throw EQBXException::CreateFmt(primary ? 30325 : 30326, "Index '%s' not found",
                                       {key.Reference3.Name});
      }
      // CheckKey, ReadsStoredRecords and DeleteIndexKeyConstraint all find the index through this
      // ID.
      key.Reference3.ID = index->ObjectID;
      for (TQBXConstraintColumn& column : key.Columns) {
        const TQBXFieldDef* field = fields.FindFieldDef(column.Name);
        if (field == nullptr) {
          throw EQBXException::CreateFmt(primary ? 30331 : 30332, kFieldNotFound, {column.Name});
        }
        column.ID = field->ObjectID;
      }
      break;
    }
    case kConstraintForeignKey: {
      auto& key = static_cast<TQBXConstraintDefForeignKey&>(definition);
      // Only the columns on this table's side are resolved; the referenced table is not looked at.
      for (TQBXConstraintColumn& column : key.Columns) {
        const TQBXFieldDef* field = fields.FindFieldDef(column.Name);
        if (field == nullptr) throw EQBXException::CreateFmt(11419, kFieldNotFound, {column.Name});
        column.ID = field->ObjectID;
      }
      break;
    }
    case kConstraintNotNull:
    case kConstraintCheck: {
      // For both kinds Reference3 names the field, whereas for key constraints it names the index.
      auto& rule = static_cast<TQBXConstraintDefFieldRule&>(definition);
      const TQBXFieldDef* field = fields.FindFieldDef(rule.Reference3.Name);
      if (field == nullptr) {
        throw EQBXException::CreateFmt(30027, kFieldNotFound, {rule.Reference3.Name});
      }
      rule.Reference3.ID = field->ObjectID;
      break;
    }
    // Nothing to look up: CreateForeignKeyAction sets the IDs itself, and the action's columns
    // belong to the referencing table, so this table's FieldDefs could not resolve them.
    case kConstraintForeignKeyAction:
      break;
    default:
      throw EQBXException::Create(30037, "Not implemented yet");
  }
}

void TQBXBaseConstraintManager::ResolveAllConstraints() {
  // Stops at the first definition that fails; those after it keep the IDs they had.
  for (std::int32_t i = 0; i < constraint_defs_->GetCount(); ++i) {
    ResolveConstraint(constraint_defs_->GetConstraintDef(i));
  }
}

void TQBXBaseConstraintManager::GenerateConstraintNames() {
  for (std::int32_t i = 0; i < constraint_defs_->GetCount(); ++i) {
    TQBXConstraintDef& definition = constraint_defs_->GetConstraintDef(i);
    // Names already given are kept. New ones are stored in the list at once, so the uniqueness
    // test for a later definition sees them.
    if (!definition.Name.empty()) continue;
    switch (definition.Kind) {
      case kConstraintForeignKey:
      case kConstraintForeignKeyAction:
        definition.Name = UniqueDefinitionName(*constraint_defs_, UniqueTempName("FOREIGN_KEY_"),
                                               "FOREIGN_KEY_", kNameSuffixLimit);
        break;
      case kConstraintNotNull:
      case kConstraintCheck: {
        const auto& rule = static_cast<const TQBXConstraintDefFieldRule&>(definition);
        // With Reference2 named Players and Reference3 named Level, a not-null constraint starts
        // from "$C_NotNull$Players$Level" and a check constraint from "$C_Check$Players$Level".
        const std::string base = std::string("$") +
                                 (definition.Kind == kConstraintNotNull ? "C_NotNull" : "C_Check") +
                                 "$" + rule.Reference2.Name + "$" + rule.Reference3.Name;
        definition.Name = UniqueDefinitionName(*constraint_defs_, base, kNameSuffixLimit);
        break;
      }
      default:
        // Primary-key and unique constraints end up here when unnamed; AddIndexKeyConstraint gives
        // them the name of their index.
        throw EQBXException::Create(30038, "Not implemented yet");
    }
  }
}

// --- index key constraints and foreign-key actions ----------------------------

void TQBXBaseConstraintManager::AddIndexKeyConstraint(const TQBXIndexDef& index) {
  TQBXConstraintDefUnique* key = nullptr;
  // Primary is tested first, so an index with both flags set gets one primary-key constraint and
  // no unique one.
  if (index.Primary) {
    key = &constraint_defs_->AddPrimaryKey();
  } else if (index.Unique) {
    key = &constraint_defs_->AddUnique();
  } else {
    return;
  }
  // The key is already in the list while it is being filled in, so a failure in any step below has
  // to take it out again.
  try {
    key->Name = index.Name;
    key->Reference3.Name = index.Name;
    key->Reference3.ID = index.ObjectID;
    for (const TQBXIndexColumn& column : index.Columns) {
      // The 0 is a placeholder; ResolveConstraint finds the field by name and writes the real ID.
      key->Columns.push_back(TQBXConstraintColumn{column.FieldName, 0});
    }
    key->ObjectID = table_.Database()->GetNextObjectID();
    ResolveConstraint(*key);
  } catch (...) {
    // A key constraint that cannot be resolved must not stay behind.
    constraint_defs_->Delete(constraint_defs_->GetCount() - 1);
    throw;
  }
}

void TQBXBaseConstraintManager::DeleteIndexKeyConstraint(std::int32_t index_id) {
  for (std::int32_t i = 0; i < constraint_defs_->GetCount(); ++i) {
    const TQBXConstraintDef& definition = constraint_defs_->GetConstraintDef(i);
    // The kind is tested before the cast because Reference3 means something else elsewhere: in a
    // not-null or check constraint its ID is a field's, which must not be compared with an index
    // ID.
    if (definition.Kind != kConstraintPrimaryKey && definition.Kind != kConstraintUnique) continue;
    if (static_cast<const TQBXConstraintDefUnique&>(definition).Reference3.ID == index_id) {
      constraint_defs_->Delete(i);
      // Leaving at once matters: the definition reference is no longer valid after the deletion.
      // If no constraint matches, the list stays as it was.
      return;
    }
  }
}

TQBXConstraintDefForeignKeyAction& TQBXBaseConstraintManager::CreateForeignKeyAction(
    const TQBXConstraintDefForeignKey& foreign_key, const std::string& referencing_table,
    std::int32_t referencing_table_id) {
  // The name and the ObjectID are obtained before the action is appended, so an exception from
  // either leaves no half-made entry behind. For a foreign key named FK1 the first choice is
  // FK1_Action.
  std::string name = UniqueDefinitionName(*constraint_defs_, foreign_key.Name + "_Action",
                                          foreign_key.Name + "_Action_",
                                          kLargeNameSuffixLimit);
  const std::int32_t object_id = table_.Database()->GetNextObjectID();
  TQBXConstraintDefForeignKeyAction& action = constraint_defs_->AddForeignKeyAction();
  action.Name = std::move(name);
  action.ObjectID = object_id;
  // Reference1 points to the referencing table and Reference2 to the foreign key in it, so the
  // action can be traced back to its pair.
  action.Reference1 = TQBXConstraintReference{referencing_table, referencing_table_id};
  action.Reference2 = TQBXConstraintReference{foreign_key.Name, foreign_key.ObjectID};
  // The columns and rules are copies; later changes to the foreign key do not reach this action.
  action.Columns = foreign_key.Columns;
  action.DeleteRule = foreign_key.DeleteRule;
  action.UpdateRule = foreign_key.UpdateRule;
  action.MatchType = foreign_key.MatchType;
  return action;
}

// --- checking records ------------------------------------------------------

void TQBXBaseConstraintManager::CheckKey(const TQBXConstraintDefUnique& key, std::int32_t session,
                                         const TQBXRecordID& record_id, bool insert,
                                         const std::uint8_t* old_record,
                                         const std::uint8_t* new_record) {
  const bool primary = key.Kind == kConstraintPrimaryKey;
  // Only primary keys refuse nulls here. For a unique constraint a null goes straight on to the
  // duplicate test, and whether it counts as a duplicate is up to IsDuplicateKey.
  if (primary) {
    for (const TQBXConstraintColumn& column : key.Columns) {
      std::int32_t field_no = -1;
      const TQBXFieldDef* field = FieldByID(column.ID, field_no);
      if (field == nullptr) throw EQBXException::CreateFmt(30329, kFieldIdNotFound, {column.ID});
      // Nulls are tested before duplicates, so a primary key with a null column raises 30330 even
      // if the key is also repeated.
      if (IsNullBit(field_no, new_record)) {
        throw EQBXException::CreateFmt(30330, kNotNullViolated, {key.Name, field->Name});
      }
    }
  }
  // Reference3.ID selects the index to search. The record ID and the old record go along with the
  // insert flag, so that the table can tell an update from an insert.
  if (table_.IsDuplicateKey(session, key.Reference3.ID, record_id, insert, old_record,
                            new_record)) {
    RaiseDuplicateKey(key.Name, primary);
  }
}

void TQBXBaseConstraintManager::CheckRange(const TQBXConstraintDefCheck& check,
                                           const std::uint8_t* record) {
  std::int32_t field_no = -1;
  const TQBXFieldDef* field = FieldByID(check.Reference3.ID, field_no);
  if (field == nullptr) {
    throw EQBXException::CreateFmt(30028, kFieldIdNotFound, {check.Reference3.ID});
  }
  // A null value satisfies every range; forbidding nulls is left to a separate not-null
  // constraint.
  if (IsNullBit(field_no, record)) return;
  TQBXVariant value;
  ReadFieldValue(*field, record, value);
  // Both limits are inclusive, and a null limit means there is none on that side. With a minimum
  // of 1 and a maximum of 10, the values 1 and 10 pass, 0 raises 30029 and 11 raises 30030.
  if (!check.MinValue.IsNull() && value.Compare(check.MinValue) == kCompareLess) {
    throw EQBXException::CreateFmt(
        30029, "Constraint '%s' violated. Value in field '%s' cannot be lower then '%s'",
        {check.Name, field->Name, check.MinValue.GetAsString()});
  }
  if (!check.MaxValue.IsNull() && value.Compare(check.MaxValue) == kCompareGreater) {
    throw EQBXException::CreateFmt(
        30030, "Constraint '%s' violated. Value in field '%s' cannot be greater then '%s'",
        {check.Name, field->Name, check.MaxValue.GetAsString()});
  }
}

bool TQBXBaseConstraintManager::ReadsStoredRecords(bool skip_foreign_keys, bool insert,
                                                   const std::uint8_t* old_record,
                                                   const std::uint8_t* new_record) const {
  // This switch has to stay in step with the one in CheckRecord: a kind whose check starts reading
  // stored records must return true here as well.
  for (std::int32_t i = 0; i < constraint_defs_->GetCount(); ++i) {
    const TQBXConstraintDef& definition = constraint_defs_->GetConstraintDef(i);
    switch (definition.Kind) {
      case kConstraintPrimaryKey:
      case kConstraintUnique:
        // For an insert the answer is known without comparing keys, so KeyChangesOnUpdate and
        // old_record are used for updates only.
        if (insert || table_.KeyChangesOnUpdate(
                          static_cast<const TQBXConstraintDefUnique&>(definition).Reference3.ID,
                          old_record, new_record)) {
          return true;
        }
        break;
      case kConstraintForeignKey:
        if (!skip_foreign_keys) return true;
        break;
      case kConstraintNotNull:
      case kConstraintCheck:
      case kConstraintForeignKeyAction:
        break;
      default:
        return true;
    }
  }
  return false;
}

void TQBXBaseConstraintManager::CheckRecord(TQBXCursor* cursor, std::int32_t session,
                                            bool skip_foreign_keys, const TQBXRecordID& record_id,
                                            bool insert, const std::uint8_t* old_record,
                                            const std::uint8_t* new_record) {
  // List order decides which error is reported when a record breaks several constraints.
  for (std::int32_t i = 0; i < constraint_defs_->GetCount(); ++i) {
    const TQBXConstraintDef& definition = constraint_defs_->GetConstraintDef(i);
    switch (definition.Kind) {
      case kConstraintPrimaryKey:
      case kConstraintUnique:
        CheckKey(static_cast<const TQBXConstraintDefUnique&>(definition), session, record_id,
                 insert, old_record, new_record);
        break;
      case kConstraintForeignKey:
        // The break leaves the switch, not the loop, so the constraints after a skipped foreign
        // key are still checked.
        if (skip_foreign_keys) break;
        // The table receives the cursor and the definition but neither record pointer, unlike the
        // key check above.
        if (table_.ForeignKeyViolated(
                cursor, static_cast<const TQBXConstraintDefForeignKey&>(definition))) {
          throw EQBXException::CreateFmt(11420,
                                         "Constraint foreign key '%s' violated in table '%s'",
                                         {definition.Name, table_.TableName()});
        }
        break;
      case kConstraintNotNull: {
        const auto& rule = static_cast<const TQBXConstraintDefNotNull&>(definition);
        std::int32_t field_no = -1;
        const TQBXFieldDef* field = FieldByID(rule.Reference3.ID, field_no);
        if (field == nullptr) {
          throw EQBXException::CreateFmt(30024, kFieldIdNotFound, {rule.Reference3.ID});
        }
        // The null bit alone decides; an empty text or a zero whose null bit is clear passes.
        if (IsNullBit(field_no, new_record)) {
          throw EQBXException::CreateFmt(30026, kNotNullViolated, {rule.Name, field->Name});
        }
        break;
      }
      case kConstraintCheck:
        CheckRange(static_cast<const TQBXConstraintDefCheck&>(definition), new_record);
        break;
      // An action describes what happens to referencing records, so it places no condition on a
      // record of this table.
      case kConstraintForeignKeyAction:
        break;
      default:
        throw EQBXException::Create(30036, "Not implemented yet");
    }
  }
}

}  // namespace qbx
