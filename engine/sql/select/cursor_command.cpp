// Running a query's operator tree: materialising, INTO, and the live flag.
#include "engine/sql/select/cursor_command.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/dataset/restructure/table_import.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {

namespace {

constexpr const char* kMemoryDatabase = "MEMORY";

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
    if (!IntoTableName.empty() && !root.IsTableOperator) SetIntoResultTable(query);
    root.Prepare(true);
    if (run.BuildResult) {
      run.ResultReadOnly = !(run.RequestLive && root.IsTableOperator && root.Live);
      if (root.ResultTable && root.ResultTable->Cursor() != nullptr) {
        root.ResultTable->Cursor()->ReadOnly = run.ResultReadOnly;
      }
    }
    if (!IntoTableName.empty() && root.IsTableOperator) ImportIntoTable(query);
  } catch (...) {
    RootOperator.reset();
    throw;
  }
  AfterRun();
}

void TQBXSQLCursorCommand::RejectExistingIntoTable(const std::string& database_name,
                                                   bool in_memory) const {
  TQBXTable table;
  table.SetSessionName(BuildQuery.SessionName);
  table.SetDatabaseName(database_name);
  table.SetTableName(IntoTableName);
  if (in_memory) table.SetInMemory(true);
  if (!table.Exists()) return;
  throw EQBXException::CreateFmt(30394, "Cannot create table. Table '%s' already exists",
                                 {IntoTableName});
}

void TQBXSQLCursorCommand::SetIntoResultTable(const TQBXSQLContext& query) {
  const bool in_memory = MemoryTable || query.InMemory;
  if (IntoDatabaseName.empty() && !MemoryTable) IntoDatabaseName = query.DatabaseName;
  RejectExistingIntoTable(in_memory ? kMemoryDatabase : IntoDatabaseName, in_memory);
  RootOperator->SetResultTable(in_memory, IntoTableName, IntoDatabaseName);
}

void TQBXSQLCursorCommand::ImportIntoTable(const TQBXSQLContext& query) {
  const bool in_memory = MemoryTable || query.InMemory;
  const std::string database_name = in_memory ? kMemoryDatabase : query.DatabaseName;
  RejectExistingIntoTable(database_name, in_memory);
  TQBXTable target;
  target.SetSessionName(query.SessionName);
  target.SetDatabaseName(database_name);
  target.SetTableName(IntoTableName);
  if (in_memory) target.SetInMemory(true);
  std::string log;
  if (!ImportTable(target, *RootOperator->ResultTable, log)) {
    throw EQBXException::CreateFmt(
        10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
  }
  // The import leaves the result at its end; readers start from the top.
  RootOperator->ResultTable->First();
}

TQBXTable* TQBXSQLCursorCommand::GetResultDataSet() {
  return RootOperator ? RootOperator->ResultTable.get() : nullptr;
}

}  // namespace qbx
