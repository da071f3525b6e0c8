/*
 * Deletes the rows of the internal SELECT that Parse prepared, one by one under the table lock or
 * in a single call. Execute frees the SELECT on every way out, so running it again deletes nothing
 * and reports 0 rows.
 */
#include "engine/sql/changes/sql_delete.h"

#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "engine/sql/changes/live_result.h"

namespace qbx {

TQBXSQLDelete::TQBXSQLDelete(TQBXLexer& lexer, const TQBXSQLContext& query)
    : TQBXSQLCommand(lexer, query) {}

TQBXSQLDelete::~TQBXSQLDelete() = default;

void TQBXSQLDelete::Parse() { Select = ParseSelectAfterStar(Lexer, Query); }

void TQBXSQLDelete::Execute(const TQBXSQLContext& query, TQBXStatementRun& run) {
  RowsAffected = 0;
  ScopeExit free_select([this] { Select.reset(); });
  if (!Select) return;  // ran before
  TQBXTable& result = RunLiveSelect(*Select, query, run, "DELETE");
  if (result.HasBeforeDeleteRecord() || result.HasAfterDeleteRecord()) {
    WithTableIRWLock(result, 10679, 10680, [&] {
      // There is no Next here: Delete leaves the cursor on the following row, and a further step
      // would skip it.
      for (result.First(); !result.Eof();) {
        result.Delete();
        ++RowsAffected;
      }
    });
    return;
  }
  // Counted first, because the deleted rows are no longer in the result afterwards.
  RowsAffected = result.RecordCount();
  result.DeleteRecords();
}

}  // namespace qbx
