// CREATE TABLE, DROP TABLE, ALTER TABLE and RENAME TABLE. Each lets a table
// component create, delete, rename or rebuild its table; none returns a
// cursor or counts rows.
//
// Execution errors are wrapped with the caught message: CREATE TABLE in
// 30248 (a table that exists raises 30247 itself), DROP TABLE in 30250,
// ALTER and RENAME TABLE in 30265.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/definitions/ddl_table_manipulation.h"

namespace qbx {

// CREATE TABLE [MEMORY] name "(" columns and keys ")".
class TQBXDDLCreateTable : public TQBXDDLTableManipulation {
 public:
  TQBXDDLCreateTable(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXDDLTableManipulation(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

 protected:
  void Parse() override;
};

// DROP TABLE [MEMORY] name [CASCADE | RESTRICT]. A missing table is no error.
class TQBXDDLDropTable : public TQBXDDLTableManipulation {
 public:
  TQBXDDLDropTable(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXDDLTableManipulation(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::uint8_t Cascade = 0;

 protected:
  void Parse() override;
};

// What one ALTER TABLE statement does.
enum class TQBXAlterAction : std::uint8_t {
  kAddColumns = 0,
  kDropColumns = 1,
  kModifyColumns = 2,
  kRenameColumn = 3,
  kRenameTable = 4,
  kDropConstraint = 5,
  kAddPrimaryKey = 6,
  kAddForeignKey = 7,
};

// ALTER TABLE name ADD | DROP | ALTER | MODIFY | RENAME ...
class TQBXDDLAlterTable : public TQBXDDLTableManipulation {
 public:
  TQBXDDLAlterTable(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXDDLTableManipulation(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  TQBXAlterAction Action = TQBXAlterAction::kAddColumns;
  std::vector<std::string> DropColumns;
  std::vector<std::string> RenameFrom;
  std::vector<std::string> RenameTo;
  std::string NewTableName;
  std::string ConstraintName;
  std::uint8_t Cascade = 0;

 protected:
  void Parse() override;
  // The token after TO: the new name of a table or column. Raises 30161 at
  // the end of the text, code with message for a token that is no name.
  std::string ParseNewName(std::int32_t code, const char* message);

 private:
  void ParseAddAction();
  void ParseDropAction();
  void ParseRenameAction();
  // The changed definitions into the table's restructure definitions.
  void ApplyColumnChanges(TQBXTable& table);
};

// RENAME [TABLE] name TO new_name: ALTER TABLE name RENAME TO new_name.
class TQBXDDLRenameTable : public TQBXDDLAlterTable {
 public:
  TQBXDDLRenameTable(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXDDLAlterTable(lexer, query) {}

 protected:
  void Parse() override;
};

}  // namespace qbx
