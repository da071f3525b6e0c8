// Running a query's operator tree: materialising, INTO, and the live flag.
#include "engine/sql/select/cursor_command.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/relational_operator.h"
#include "engine/sql/select/into_table.h"

namespace qbx {

namespace {

// Ends the operators' read of their base tables however the run ends.
class ReadBracket {
 public:
  explicit ReadBracket(TQBXAOBase& root) : root_(root) { root_.BeginRead(); }
  ReadBracket(const ReadBracket&) = delete;
  ReadBracket& operator=(const ReadBracket&) = delete;
  ~ReadBracket() {
    try {
      root_.EndRead();
    } catch (...) {
      // The run's own error, if any, is the one worth reporting.
    }
  }

 private:
  TQBXAOBase& root_;
};

}  // namespace

TQBXSQLCursorCommand::TQBXSQLCursorCommand(TQBXLexer& lexer, const TQBXSQLContext& query)
    : TQBXSQLCommand(lexer, query), BuildQuery(query) {}

TQBXSQLCursorCommand::~TQBXSQLCursorCommand() = default;

void TQBXSQLCursorCommand::Execute(const TQBXSQLContext& query, TQBXStatementRun& run) {
  RowsAffected = 0;
  RequestLive = run.RequestLive;
  RootOperator.reset();
  BeforeRun();
  BuildQuery = query;
  RootOperator = BuildOperatorTree(query);
  TQBXAOBase& root = *RootOperator;
  try {
    ReadBracket read(root);
    root.Prepare(true);
    if (run.BuildResult) {
      run.ResultReadOnly = !(run.RequestLive && root.IsTableOperator && root.Live);
      if (root.ResultTable && root.ResultTable->Cursor() != nullptr) {
        root.ResultTable->Cursor()->ReadOnly = run.ResultReadOnly;
        // The base table seen in place: its first rows come from the read
        // already held, and the reader's steps need no read of their own
        // while the table stays as it is.
        if (run.ReaderStartsAtFirst && root.IsTableOperator && root.Live) {
          root.ResultTable->Cursor()->ReadAheadFromFirst();
        }
      }
    }
    if (!IntoTableName.empty()) CopyIntoTable(query);
  } catch (...) {
    RootOperator.reset();
    throw;
  }
  AfterRun();
}

void TQBXSQLCursorCommand::CopyIntoTable(const TQBXSQLContext& query) {
  TQBXIntoTarget target;
  target.SessionName = query.SessionName;
  target.InMemory = MemoryTable || query.InMemory;
  target.DatabaseName = IntoDatabaseName.empty() ? query.DatabaseName : IntoDatabaseName;
  target.TableName = IntoTableName;
  CopyResultIntoTable(*RootOperator->ResultTable, target);
}

TQBXTable* TQBXSQLCursorCommand::GetResultDataSet() {
  return RootOperator ? RootOperator->ResultTable.get() : nullptr;
}

}  // namespace qbx
