// Conversions between a dataset's foreign-key definitions and the engine's
// foreign-key constraints.
#pragma once

#include <string_view>

#include "engine/core/schema/constraint_defs.h"
#include "engine/dataset/definitions/foreign_key_defs.h"

namespace qbx {

// Fills constraint from source: name (cut to 255 bytes) and ID -1, the
// referenced table, match type and rules, one column (ID -1) per field name.
// Raises 11418 when the definition names no column.
void ForeignKeyDefToConstraint(const TQBXForeignKeyDef& source,
                               TQBXConstraintDefForeignKey& constraint);

// Appends one foreign-key constraint per definition; target is not cleared.
void ForeignKeyDefsToConstraints(const TQBXForeignKeyDefs& source, TQBXConstraintDefs& target);

// One definition per foreign-key constraint of the list (target cleared first).
void ConstraintsToForeignKeyDefs(const TQBXConstraintDefs& source, TQBXForeignKeyDefs& target);

// Points every definition that refers to old_name (upper-cased comparison)
// at new_name.
void RetargetForeignKeyDefs(std::string_view old_name, std::string_view new_name,
                            TQBXForeignKeyDefs& defs);

}  // namespace qbx
