// CREATE INDEX and DROP INDEX: one index of one table, added or removed
// through a table component opened exclusively for the change. Failures of
// the table component (an index name in use or missing, a table another
// session holds) pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/definitions/sql_field_defs.h"
#include "engine/sql/statements/sql_command.h"

namespace qbx {

// CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON [MEMORY] table
//   "(" column [ASC|DESC|CASE|NOCASE ...] {, ...} [, PASSWORD 'text'] ")"
class TQBXDDLCreateIndex : public TQBXSQLCommand {
 public:
  TQBXDDLCreateIndex(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::uint8_t Unique = 0;
  std::uint8_t IfNotExists = 0;
  std::string IndexName;
  std::string TableName;
  std::string Password;  // read, not used: the database component holds passwords
  std::vector<TQBXIndexField> Columns;

 protected:
  void Parse() override;

 private:
  // The columns and PASSWORD items after "(", up to and past ")".
  void ParseColumns();
};

// DROP INDEX [IF EXISTS] [MEMORY] table "." index [PASSWORD 'text']
class TQBXDDLDropIndex : public TQBXSQLCommand {
 public:
  TQBXDDLDropIndex(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::uint8_t IfExists = 0;
  std::string TableName;
  std::string IndexName;
  std::string Password;  // read, not used

 protected:
  void Parse() override;
};

}  // namespace qbx
