// Storing an SQL value into a field of a table component's record, as
// INSERT and UPDATE write the values they evaluated.
#pragma once

#include "engine/core/values/variant.h"
#include "dataset_base/field.h"

namespace qbx {

// Stores value into field of the record being edited or inserted: NULL
// clears the field; an empty memo text becomes NULL. Raises 30359 "Value is
// Null" without a value object.
void AssignValueToField(const TQBXVariant* value, host::TField& field);

}  // namespace qbx
