// The query a subquery of an expression runs (IN (SELECT ...), EXISTS,
// a scalar subquery): a query expression parsed when the outer statement
// is parsed, so that its errors surface there, and run when first read.
// Its result is read through the statement's own result component.
#pragma once

#include "engine/core/expressions/expr_sql_interfaces.h"

namespace qbx {

// The factory statements give their expressions so that subqueries parse.
TQBXSubQueryFactory SelectSubQueryFactory();

}  // namespace qbx
