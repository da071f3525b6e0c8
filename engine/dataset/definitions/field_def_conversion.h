// Conversions of field definitions between the three forms a dataset keeps:
// the host's FieldDefs, the engine-specific TQBXAdvFieldDefs and the engine's
// own field and constraint definitions. Each clears its target first; one
// that raises leaves its target partly filled, for the caller to discard.
#pragma once

#include <string_view>

#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "dataset_base/field_defs.h"

namespace qbx {

// Whether the table lives in temporary pages: such a table gets no constraints.
enum class TableLifetime { kPermanent, kTemporary };

// One engine definition per host definition: the name (cut to 255 bytes),
// the declared type and size. Raises 30289 for a host type without a
// declared type, 30007 for one the engine cannot store.
void FieldDefsToEngineFieldDefs(const host::TFieldDefs& source, TQBXFieldDefs& target);

// Name, declared type, size and Required of every host definition.
// Raises 30289 for a host type without a declared type.
void FieldDefsToAdvFieldDefs(const host::TFieldDefs& source, TQBXAdvFieldDefs& target);

// Name, host type (ftUnknown when none), size and Required of every definition.
void AdvFieldDefsToFieldDefs(const TQBXAdvFieldDefs& source, host::TFieldDefs& target);

// The engine field definitions of the list and, unless the table is
// temporary, its constraints: NOT NULL for Required fields, CHECK for fields
// with a bound, and a primary-key or unique constraint per flagged index.
// Raises 30007 for a declared type the engine cannot store.
void AdvFieldDefsToEngineDefs(const TQBXAdvFieldDefs& source, const TQBXIndexDefs& indexes,
                              TableLifetime lifetime, TQBXFieldDefs& fields,
                              TQBXConstraintDefs& constraints);

// Appends the key constraint of a primary or unique index to constraints;
// null (nothing appended) for any other index.
TQBXConstraintDefUnique* AddKeyConstraintForIndex(const TQBXIndexDef& index,
                                                  TQBXConstraintDefs& constraints);

// The engine-specific list of an open table: the table's fields, with
// Required and the CHECK bounds taken from the constraints, whose field IDs
// are those of the cursor's fields; a constraint lands on the table field
// its cursor field shows (TableFieldNo). Raises 30032 (NOT NULL) or 30031 (CHECK)
// for a field ID that no cursor field has, 30039 for an unknown constraint kind.
void EngineDefsToAdvFieldDefs(const TQBXFieldDefs& table_fields,
                              const TQBXFieldDefs& cursor_fields,
                              const TQBXConstraintDefs& constraints, TQBXAdvFieldDefs& target);

// Host definitions of the engine fields, Required from the NOT NULL constraints.
void EngineDefsToFieldDefs(const TQBXFieldDefs& fields, const TQBXConstraintDefs& constraints,
                           host::TFieldDefs& target);

// Whether a host definition has that name (upper-cased on both sides).
bool FieldDefsHasName(const host::TFieldDefs& defs, std::string_view name);

}  // namespace qbx
