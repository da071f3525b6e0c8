// A subquery runs once, before its statement reads any row: it cannot read
// the outer statement's current row. A column it names through a table of
// the outer statement would silently read its own table instead; such a
// subquery is refused.
#pragma once

namespace qbx {

class TQBXSQLUnion;

// Raises 30403 when a column of the subquery is qualified by a table name
// that its own FROM list hides behind an alias (FROM t AS s ... t.a): that
// name can only mean a table of the outer statement.
void RejectOuterReferences(const TQBXSQLUnion& subquery);

}  // namespace qbx
