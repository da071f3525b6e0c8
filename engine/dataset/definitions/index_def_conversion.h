// Conversions of index definitions between the host's IndexDefs and the
// engine's, and the splitting of the field lists they carry.
#pragma once

#include <string>
#include <vector>

#include "engine/core/schema/index_defs.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "dataset_base/field_defs.h"
#include "dataset_base/index_defs.h"

namespace qbx {

// The names of a field list: ',' counts as ';', blanks around names dropped.
std::vector<std::string> ParseFieldList(const std::string& text);

// Fills index from a host-style description. Each column must be a host
// field or an entry of adv_fields. ixDescending (ixCaseInsensitive) makes
// every column descending (case-insensitive); otherwise only those named in
// descending_fields (case_insensitive_fields). Raises 20048 for an empty
// name, 20049 for an empty field list, 20050 for a column no field has.
void BuildIndexDef(const std::string& name, const std::string& fields,
                   host::TIndexOptions options, const std::string& descending_fields,
                   const std::string& case_insensitive_fields, const host::TFieldDefs& host_fields,
                   const TQBXAdvFieldDefs& adv_fields, TQBXIndexDef& index);

// BuildIndexDef with the parts of one host definition.
void IndexDefToEngineIndexDef(const host::TIndexDef& source, const host::TFieldDefs& host_fields,
                              const TQBXAdvFieldDefs& adv_fields, TQBXIndexDef& index);

// One engine definition per host definition (the target is cleared first).
void IndexDefsToEngineIndexDefs(const host::TIndexDefs& source, const host::TFieldDefs& host_fields,
                                const TQBXAdvFieldDefs& adv_fields, TQBXIndexDefs& target);

// One host definition per engine definition: only ixPrimary and ixUnique go
// into the options, the per-column choices into DescFields and CaseInsFields.
void EngineIndexDefsToIndexDefs(const TQBXIndexDefs& source, host::TIndexDefs& target);

}  // namespace qbx
