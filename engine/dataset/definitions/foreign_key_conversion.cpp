/*
 * Maps foreign-key definitions to engine constraints and back. The forms differ mainly in their
 * columns: a definition holds one delimited string, a constraint a vector of named columns, so one
 * direction parses and the other joins. Names are the only link between the two, as IDs are set to
 * -1 on the way in and not read on the way back.
 */
#include "engine/dataset/definitions/foreign_key_conversion.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/tables/managers/table_data_names.h"
#include "engine/dataset/definitions/index_def_conversion.h"

namespace qbx {

void ForeignKeyDefToConstraint(const TQBXForeignKeyDef& source,
                               TQBXConstraintDefForeignKey& constraint) {
  constraint.Name = CutDefinitionName(source.Name);
  constraint.ObjectID = -1;
  constraint.Reference1.Name = source.ReferencedTableName;
  constraint.MatchType = source.MatchType;
  constraint.DeleteRule = source.OnDeleteRule;
  constraint.UpdateRule = source.OnUpdateRule;
  // The columns are parsed after the other members are set, so a raise leaves the constraint
  // partly filled; when called from ForeignKeyDefsToConstraints, it has already been added to
  // target.
  const std::vector<std::string> names = ParseFieldList(source.FieldNames);
  if (names.empty()) {
    throw EQBXException::CreateFmt(
        11418,
        "Error - no columns specified in foreign key definition, key name = %s, reference table "
        "name = %s",
        {source.Name, source.ReferencedTableName});
  }
  constraint.Columns.clear();
  for (const std::string& name : names) constraint.Columns.push_back({CutDefinitionName(name), -1});
}

void ForeignKeyDefsToConstraints(const TQBXForeignKeyDefs& source, TQBXConstraintDefs& target) {
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    ForeignKeyDefToConstraint(*source.GetItem(i), target.AddForeignKey());
  }
}

void ConstraintsToForeignKeyDefs(const TQBXConstraintDefs& source, TQBXForeignKeyDefs& target) {
  target.Clear();
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    const TQBXConstraintDef& constraint = source.GetConstraintDef(i);
    // This test is what makes the cast below valid.
    if (constraint.Kind != kConstraintForeignKey) continue;
    const auto& key = static_cast<const TQBXConstraintDefForeignKey&>(constraint);
    TQBXForeignKeyDef& def = target.Add();
    def.Name = key.Name;
    def.ReferencedTableName = key.Reference1.Name;
    def.MatchType = key.MatchType;
    def.OnDeleteRule = key.DeleteRule;
    def.OnUpdateRule = key.UpdateRule;
    for (const TQBXConstraintColumn& column : key.Columns) {
      // The separator goes before every name but the first: columns A and B give "A;B", which
      // ParseFieldList splits again.
      if (!def.FieldNames.empty()) def.FieldNames += ';';
      def.FieldNames += column.Name;
    }
  }
}

void RetargetForeignKeyDefs(std::string_view old_name, std::string_view new_name,
                            TQBXForeignKeyDefs& defs) {
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) {
    TQBXForeignKeyDef& def = *defs.GetItem(i);
    if (SameName(def.ReferencedTableName, old_name)) def.ReferencedTableName = new_name;
  }
}

}  // namespace qbx
