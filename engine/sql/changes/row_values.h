// Which UPDATE values can be worked out from each row inside the table's
// bulk update, and the fields they read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/expressions/expression.h"

namespace qbx {

// The table fields the values read, when each reads nothing but the row
// being changed: its fields, constants, and the operators and functions
// over them. No value when one holds a subquery, LASTAUTOINC or anything
// else that reads a table, which must not run inside the table's change.
std::optional<std::vector<std::int32_t>> FieldsOfRowOnlyValues(
    const std::vector<std::unique_ptr<TQBXExpression>>& values);

}  // namespace qbx
