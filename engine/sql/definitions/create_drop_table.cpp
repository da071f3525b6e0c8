// CREATE TABLE and DROP TABLE.
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/definitions/ddl_errors.h"
#include "engine/sql/definitions/table_statements.h"

namespace qbx {

using namespace ddl_messages;

void TQBXDDLCreateTable::Parse() {
  if (!ReadNextToken()) throw EQBXException::Create(30249, kBlankCommand);
  ParseTableName();
  ParseColumnDefinitions(TQBXColumnListUse::kCreateTable);
  // Passes the parenthesis that closed the column list; anything after it raises 30246.
  ReadNextToken();
  CheckStatementEnd();
}

void TQBXDDLCreateTable::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  std::unique_ptr<TQBXTable> table = BuildTableComponent(query);
  // Tested outside RunWrapped, so an existing table is reported as 30247 itself and not as text
  // inside 30248.
  if (table->Exists()) {
    throw EQBXException::CreateFmt(30247, "Cannot create table. Table '%s' already exists",
                                   {TableName});
  }
  RunWrapped(30248, "Error creating table: '%s'", [&] {
    // BuildTableComponent has already filled in the columns; the keys and indexes must join them
    // before CreateTable runs. Without key columns AddPrimaryIndex adds nothing.
    AddPrimaryIndex(*table, TQBXIndexTarget::kNewTable);
    AddUniqueIndexes(*table, TQBXIndexTarget::kNewTable);
    if (ForeignKeys) table->ForeignKeyDefs().Assign(*ForeignKeys);
    table->CreateTable();
  });
}

void TQBXDDLDropTable::Parse() {
  if (!ReadNextToken()) throw EQBXException::Create(30251, kBlankCommand);
  ParseTableName();
  // Either word may be left out, and Cascade then keeps its initial value.
  if (IsTokenKeyword(Token, kw::kCascade) || IsTokenKeyword(Token, kw::kRestrict)) {
    Cascade = IsTokenKeyword(Token, kw::kCascade) ? 1 : 0;
    ReadNextToken();
  }
  CheckStatementEnd();
}

void TQBXDDLDropTable::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  std::unique_ptr<TQBXTable> table = BuildTableComponent(query);
  table->Exclusive = true;
  // Dropping a table that is not there leaves the database as asked.
  RunWrapped(30250, "Error dropping table: '%s'", [&] {
    // The existence test is inside RunWrapped as well, so a failure in it is also reported as
    // 30250.
    if (table->Exists()) table->DeleteTable(Cascade != 0);
  });
}

}  // namespace qbx
