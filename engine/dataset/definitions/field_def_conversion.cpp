/*
 * Carries field definitions between the host's list, the engine-specific list and the engine's own
 * field and constraint lists. On the way to the engine, a field's Required flag and CHECK bounds
 * are split off into separate constraint objects that refer to the field by name. On the way back,
 * constraints are folded onto fields through their ObjectID. The functions that read constraints
 * therefore work in two passes, fields first, because a constraint needs an existing definition to
 * land on.
 */
#include "engine/dataset/definitions/field_def_conversion.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/tables/managers/table_data_names.h"
#include "engine/core/values/field_types.h"

namespace qbx {

namespace {

// The engine-specific definition of the table field behind the cursor field
// with that ObjectID (constraints name cursor fields, and a cursor may show
// the table's fields in another order); null when the cursor field shows no
// table field. Raises code when no cursor field has the ID.
TQBXAdvFieldDef* AdvFieldOfCursorField(const TQBXFieldDefs& cursor_fields, std::int32_t id,
                                       std::int32_t code, const TQBXAdvFieldDefs& target) {
  // Two numberings are bridged here: the ObjectID leads to a position in the cursor's list, and
  // the TableFieldNo found there is the index into target. If ID 12 sits at cursor position 0 with
  // TableFieldNo 3, the result is target's fourth definition. This holds only while target has one
  // entry per table field in table order, as the first loop of EngineDefsToAdvFieldDefs builds it.
  const std::int32_t position = cursor_fields.IndexOfObjectID(id);
  if (position < 0) throw EQBXException::CreateFmt(code, "Field #%d not found", {id});
  const std::int32_t table_field_no = cursor_fields.GetFieldDef(position).TableFieldNo;
  // GetItem does no range check of its own, so both ends are tested here. On null the callers skip
  // the constraint.
  if (table_field_no < 0 || table_field_no >= target.GetCount()) return nullptr;
  return &target.GetItem(table_field_no);
}

// Adds at most two constraints, NOT NULL before CHECK, each tied to the field by name with no ID
// set here. One bound is enough for a CHECK: a minimum of 0 with a NULL maximum gives a single
// constraint with MinValue 0 and MaxValue NULL.
void AddFieldConstraints(const TQBXAdvFieldDef& field, TQBXConstraintDefs& constraints) {
  if (field.Required) constraints.AddNotNull().Reference3.Name = field.Name;
  if (!field.CheckMinValue.IsNull() || !field.CheckMaxValue.IsNull()) {
    TQBXConstraintDefCheck& check = constraints.AddCheck();
    check.Reference3.Name = field.Name;
    check.MinValue.Assign(field.CheckMinValue);
    check.MaxValue.Assign(field.CheckMaxValue);
  }
}

}  // namespace

// Required is not carried over: the engine keeps NOT NULL as a constraint, and this function has
// no constraint list to fill.
void FieldDefsToEngineFieldDefs(const host::TFieldDefs& source, TQBXFieldDefs& target) {
  target.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const host::TFieldDef& def = source[i];
    TQBXFieldDef& field = target.AddFieldDef();
    field.Name = CutDefinitionName(def.Name);
    field.SetDataType(FieldTypeToAdvancedType(def.DataType), def.Size);
  }
}

void FieldDefsToAdvFieldDefs(const host::TFieldDefs& source, TQBXAdvFieldDefs& target) {
  target.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const host::TFieldDef& def = source[i];
    TQBXAdvFieldDef& field = target.Add();
    // The name stays whole in this form; AdvFieldDefsToEngineDefs cuts it later. Members not set
    // in this loop keep the initial values of a new TQBXAdvFieldDef.
    field.Name = def.Name;
    field.DataType = FieldTypeToAdvancedType(def.DataType);
    field.Size = def.Size;
    field.Required = def.Required;
  }
}

// This direction loses information: defaults, CHECK bounds, AutoInc settings and BLOB compression
// have no place in the host call below, so a trip to the host form and back resets them.
void AdvFieldDefsToFieldDefs(const TQBXAdvFieldDefs& source, host::TFieldDefs& target) {
  target.Clear();
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    const TQBXAdvFieldDef& field = source.GetItem(i);
    target.Add(field.Name, AdvancedToFieldType(field.DataType), field.Size, field.Required);
  }
}

void AdvFieldDefsToEngineDefs(const TQBXAdvFieldDefs& source, const TQBXIndexDefs& indexes,
                              TableLifetime lifetime, TQBXFieldDefs& fields,
                              TQBXConstraintDefs& constraints) {
  // Both outputs are cleared whatever the lifetime, so a temporary table ends with an empty
  // constraint list, not with leftovers of an earlier call.
  fields.Clear();
  constraints.Clear();
  const bool with_constraints = lifetime == TableLifetime::kPermanent;
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    const TQBXAdvFieldDef& adv = source.GetItem(i);
    TQBXFieldDef& field = fields.AddFieldDef();
    field.Name = CutDefinitionName(adv.Name);
    field.SetDataType(adv.DataType, adv.Size);
    field.AutoIncIncrement = adv.Increment;
    field.AutoIncInitialValue = adv.InitialValue;
    field.AutoIncMinValue = adv.MinValue;
    field.AutoIncMaxValue = adv.MaxValue;
    field.AutoIncCycled = adv.Cycled;
    field.DefaultValue.Assign(adv.DefaultValue);
    field.BlobCompressionAlgorithm = EngineIdOfCompressionAlgorithm(adv.BlobCompressionAlgorithm);
    field.BlobCompressionMode = adv.BlobCompressionMode;
    field.BlobBlockSize = adv.BlobBlockSize;
    if (with_constraints) AddFieldConstraints(adv, constraints);
  }
  // The flagged indexes of a temporary table yield no key constraints either. For a permanent
  // table the keys are added after all NOT NULL and CHECK constraints.
  if (!with_constraints) return;
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
    AddKeyConstraintForIndex(indexes.GetIndexDef(i), constraints);
  }
}

TQBXConstraintDefUnique* AddKeyConstraintForIndex(const TQBXIndexDef& index,
                                                  TQBXConstraintDefs& constraints) {
  TQBXConstraintDefUnique* key = nullptr;
  // Primary is tested first, so an index flagged both primary and unique gives one primary-key
  // constraint and no additional unique one.
  if (index.Primary) {
    key = &constraints.AddPrimaryKey();
  } else if (index.Unique) {
    key = &constraints.AddUnique();
  } else {
    return nullptr;
  }
  key->Name = index.Name;
  // Reference3 points back at the index here, by name and ObjectID, whereas in NOT NULL and CHECK
  // constraints it refers to a field.
  key->Reference3.Name = index.Name;
  key->Reference3.ID = index.ObjectID;
  for (const TQBXIndexColumn& column : index.Columns) {
    // Cut in the same way as the field names in AdvFieldDefsToEngineDefs, so that an overlong
    // column name still equals the name of its field.
    key->Columns.push_back({CutDefinitionName(column.FieldName), 0});
  }
  return key;
}

void EngineDefsToAdvFieldDefs(const TQBXFieldDefs& table_fields,
                              const TQBXFieldDefs& cursor_fields,
                              const TQBXConstraintDefs& constraints, TQBXAdvFieldDefs& target) {
  target.Clear();
  for (std::int32_t i = 0; i < table_fields.GetCount(); ++i) {
    const TQBXFieldDef& field = table_fields.GetFieldDef(i);
    TQBXAdvFieldDef& adv = target.Add();
    adv.Name = field.Name;
    adv.DataType = field.AdvancedType;
    adv.Size = field.Size;
    adv.Increment = field.AutoIncIncrement;
    adv.InitialValue = field.AutoIncInitialValue;
    adv.MinValue = field.AutoIncMinValue;
    adv.MaxValue = field.AutoIncMaxValue;
    adv.Cycled = field.AutoIncCycled;
    adv.BlobCompressionAlgorithm = CompressionAlgorithmOfEngineId(field.BlobCompressionAlgorithm);
    adv.BlobCompressionMode = field.BlobCompressionMode;
    adv.BlobBlockSize = field.BlobBlockSize;
    adv.DefaultValue.Assign(field.DefaultValue);
  }
  // The second pass needs target complete, since it addresses entries by table position. A field
  // without constraints keeps Required false and NULL bounds.
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TQBXConstraintDef& constraint = constraints.GetConstraintDef(i);
    switch (constraint.Kind) {
      case kConstraintNotNull: {
        const auto& rule = static_cast<const TQBXConstraintDefNotNull&>(constraint);
        if (TQBXAdvFieldDef* adv =
                AdvFieldOfCursorField(cursor_fields, rule.Reference3.ID, 30032, target)) {
          adv->Required = true;
        }
        break;
      }
      case kConstraintCheck: {
        const auto& check = static_cast<const TQBXConstraintDefCheck&>(constraint);
        if (TQBXAdvFieldDef* adv =
                AdvFieldOfCursorField(cursor_fields, check.Reference3.ID, 30031, target)) {
          // Both bounds are replaced together, so if several CHECK constraints refer to one field,
          // the last one in the list decides.
          adv->CheckMinValue.Assign(check.MinValue);
          adv->CheckMaxValue.Assign(check.MaxValue);
        }
        break;
      }
      // Keys have no counterpart in a single field's definition and are passed over. They are
      // listed by name so that an unknown kind still reaches the default branch and raises.
      case kConstraintPrimaryKey:
      case kConstraintForeignKey:
      case kConstraintUnique:
      case kConstraintForeignKeyAction:
        break;
      default:
        throw EQBXException::Create(30039, "Not implemented yet");
    }
  }
}

void EngineDefsToFieldDefs(const TQBXFieldDefs& fields, const TQBXConstraintDefs& constraints,
                           host::TFieldDefs& target) {
  target.Clear();
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TQBXFieldDef& field = fields.GetFieldDef(i);
    // Required starts as false and is raised only by the constraint loop below.
    target.Add(field.Name, AdvancedToFieldType(field.AdvancedType), field.Size, false);
  }
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TQBXConstraintDef& constraint = constraints.GetConstraintDef(i);
    if (constraint.Kind != kConstraintNotNull) continue;
    const auto& rule = static_cast<const TQBXConstraintDefNotNull&>(constraint);
    const TQBXMetaObjectDef* field = fields.FindByObjectID(rule.Reference3.ID);
    // A NOT NULL constraint whose field ID is not in the list is skipped here, whereas
    // EngineDefsToAdvFieldDefs raises for it.
    if (field == nullptr) continue;
    // The lookup by ID yields a definition, not a position, so the host entry is found through the
    // field's name.
    const int position = target.IndexOf(field->Name);
    if (position >= 0) target[position].Required = true;
  }
}

bool FieldDefsHasName(const host::TFieldDefs& defs, std::string_view name) {
  const std::string upper = UpperName(name);
  for (int i = 0; i < defs.Count(); ++i) {
    if (UpperName(defs[i].Name) == upper) return true;
  }
  return false;
}

}  // namespace qbx
