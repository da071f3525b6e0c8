// The parse and run errors INSERT, UPDATE and DELETE share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sql/statements/sql_messages.h"

namespace qbx {

using sql_messages::kCloseOrCommaExpected;
using sql_messages::kFieldNameExpected;
using sql_messages::kLeftParenthesisExpected;
using sql_messages::kQuotedPasswordExpected;
using sql_messages::kTableNameExpected;
using sql_messages::RaiseEndAfter;
using sql_messages::RaiseTokenExpected;

// 30215: a column list (or target) of `columns` names against `values` values.
[[noreturn]] void RaiseCountMismatch(std::size_t columns, std::size_t values);

}  // namespace qbx
