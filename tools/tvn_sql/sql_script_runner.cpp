#include "tools/tvn_sql/sql_script_runner.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/components/database.h"
#include "engine/sql/query/query.h"
#include "platform/casing.h"
#include "platform/files.h"
#include "tools/tvn_sql/result_printer.h"
#include "tools/tvn_sql/statement_splitter.h"

namespace tvn_sql {

namespace {

// The name the database component goes by inside this process.
constexpr const char* kDatabaseComponentName = "tvn_sql";
// The dataset's code for an open whose last statement gave no result.
constexpr std::int32_t kNoResultCode = 20001;

enum class StatementKind { kQuery, kChange, kOther };

StatementKind KindOf(const std::string& statement) {
  qbx::TQBXLexer lexer(statement, nullptr);
  if (!lexer.NextStatement()) return StatementKind::kOther;
  const qbx::TToken& first = lexer.Tokens().front();
  if (first.type == qbx::tktLeftParenthesis || qbx::IsTokenKeyword(first, qbx::kw::kSelect)) {
    return StatementKind::kQuery;
  }
  if (qbx::IsTokenKeyword(first, qbx::kw::kInsert) || qbx::IsTokenKeyword(first, qbx::kw::kUpdate) ||
      qbx::IsTokenKeyword(first, qbx::kw::kDelete)) {
    return StatementKind::kChange;
  }
  return StatementKind::kOther;
}

// The database component of a file, created when the file is missing.
std::unique_ptr<qbx::TQBXDatabase> OpenFileDatabase(const std::string& path) {
  auto database = std::make_unique<qbx::TQBXDatabase>();
  database->SetDatabaseName(kDatabaseComponentName);
  database->SetDatabaseFileName(path);
  if (!platform::FileExists(path)) database->CreateDatabase();
  database->Open();
  return database;
}

// Runs one statement; false when it failed (the error is printed).
bool RunStatement(qbx::TQBXQuery& query, const std::string& statement, std::ostream& out) {
  try {
    query.SetSQLText(statement);
    switch (KindOf(statement)) {
      case StatementKind::kQuery:
        try {
          query.Open();
        } catch (const qbx::EQBXException& error) {
          // SELECT ... INTO and the like run without a result to show.
          if (error.NativeError() == kNoResultCode) return true;
          throw;
        }
        PrintResult(query, out);
        query.Close();
        return true;
      case StatementKind::kChange:
        query.ExecSQL();
        PrintRowsAffected(query.RowsAffected(), out);
        return true;
      case StatementKind::kOther:
        query.ExecSQL();
        return true;
    }
  } catch (...) {
    PrintError(std::current_exception(), out);
    try {
      query.Close();
    } catch (...) {
      // The next statement starts from a closed query either way.
    }
  }
  return false;
}

}  // namespace

bool RunSQLScript(const std::string& database, const std::string& text, std::ostream& out) {
  std::vector<std::string> statements;
  std::unique_ptr<qbx::TQBXDatabase> file_database;
  try {
    statements = SplitStatements(text);
    if (platform::UpperUtf8(database) != kMemoryDatabase) file_database = OpenFileDatabase(database);
  } catch (...) {
    PrintError(std::current_exception(), out);
    return false;
  }
  bool succeeded = true;
  {
    qbx::TQBXQuery query;
    // The text is the script's own: no parameters are looked for in it.
    query.ParamCheck = false;
    query.SetDatabaseName(file_database ? kDatabaseComponentName : kMemoryDatabase);
    for (const std::string& statement : statements) {
      succeeded = RunStatement(query, statement, out) && succeeded;
    }
  }
  return succeeded;
}

}  // namespace tvn_sql
