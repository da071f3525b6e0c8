// TQBXDDLTableManipulation: the base of CREATE, DROP, ALTER and RENAME TABLE.
// It parses table names, column definitions with their types and column
// constraints, table primary keys and foreign keys, and turns what it parsed
// into the definitions of a table component.
//
// Words this engine cannot carry out (a PASSWORD item, a constraint word it
// does not know, a key where the statement cannot apply one) raise 30360
// rather than being dropped: a statement never reports success for a part
// it left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/definitions/foreign_key_defs.h"
#include "engine/sql/definitions/sql_field_defs.h"
#include "engine/sql/statements/sql_command.h"

namespace qbx {

class TQBXTable;

// What a column list may hold, by the statement it belongs to.
enum class TQBXColumnListUse {
  kCreateTable,    // columns, their keys and the table's keys
  kAddColumns,     // columns with UNIQUE; keys are added by their own ALTER forms
  kModifyColumns,  // column settings only
};

// Which definitions a new index joins.
enum class TQBXIndexTarget {
  kNewTable,     // IndexDefs, which CreateTable makes the table with
  kRestructure,  // RestructureIndexes, checked against RestructureFields. Not
                 // IndexDefs: the restructure opens the old table with those.
};

class TQBXDDLTableManipulation : public TQBXSQLCommand {
 public:
  std::unique_ptr<TQBXForeignKeyDefs> ForeignKeys;  // made at the first FOREIGN KEY
  std::string TableName;
  TSQLFieldDefs Columns;
  std::string PrimaryKeyName;                    // empty when the statement gave none
  std::vector<TQBXIndexField> PrimaryKeyColumns;
  std::vector<std::string> UniqueColumns;        // the columns declared UNIQUE

 protected:
  TQBXDDLTableManipulation(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXSQLCommand(lexer, query) {}

  // --- parsing, each from the current token -----------------------------------
  // [MEMORY] name; moves past it. Raises 30230 / 30231.
  void ParseTableName();
  // "(" column or key {, column or key} ")"; leaves ")" current.
  void ParseColumnDefinitions(TQBXColumnListUse use);
  // The type at the current token into column, with its size or sequence
  // options; moves past them.
  void ParseFieldType(TSQLFieldDef& column);
  // PRIMARY [KEY] [name] "(" column [ASC|DESC|CASE|NOCASE ...] {, ...} ")";
  // moves past ")".
  void ParsePrimaryKey();
  // FOREIGN KEY [name] (columns) REFERENCES table [MATCH ...] [ON ...];
  // leaves the token after the clause current.
  void ParseForeignKey();
  // CASCADE | SET NULL | SET DEFAULT | NO ACTION after ON UPDATE / ON DELETE;
  // moves past it.
  std::uint8_t ParseReferentialAction();
  // The next token as an integer, optionally signed. Raises 30292 when it
  // is none, 30291 when it does not fit 64 bits.
  std::int64_t ParseInteger();
  // Raises 30246 when a token follows the statement's last word.
  void CheckStatementEnd() const;
  // Raises 30360: what Token stands for is something this engine cannot do.
  [[noreturn]] void RaiseNotSupported() const;

  // --- execution ----------------------------------------------------------------
  // A closed table component for TableName on the query's database, with one
  // field definition per parsed column.
  std::unique_ptr<TQBXTable> BuildTableComponent(const TQBXSQLContext& query) const;
  // Copies the name and every setting the statement gave.
  static void CopyFieldDef(TQBXAdvFieldDef& target, const TSQLFieldDef& source);
  // The primary index of PrimaryKeyColumns (when any) into the definitions
  // the table is made from by target.
  void AddPrimaryIndex(TQBXTable& table, TQBXIndexTarget target) const;
  // One unique index per UniqueColumns entry, likewise.
  void AddUniqueIndexes(TQBXTable& table, TQBXIndexTarget target) const;

 private:
  // The column constraints after a column's type, up to "," or ")".
  void ParseColumnConstraints(TSQLFieldDef& column, TQBXColumnListUse use);
  // The AutoInc options "(" ... ")" of column; moves past ")".
  void ParseSequenceOptions(TSQLFieldDef& column);
  // DEFAULT's value, evaluated now and converted to the column's type.
  void ParseDefaultValue(TSQLFieldDef& column);
  // MINVALUE / MAXVALUE's bound into value.
  void ParseCheckBound(TQBXVariant& value);
  // ASC, DESC, CASE and NOCASE words from the current token into field;
  // leaves the first other token current. missing_code: raised when the
  // text ends among them.
  void ParseIndexColumnWords(TQBXIndexField& field, std::int32_t missing_code);
  // Raises 30161 at Token when the text has ended.
  void CheckNotEnded(std::int32_t code) const;
  // An index name from prefix not yet used by the table.
  static std::string FreeIndexName(TQBXTable& table, const std::string& prefix);
};

}  // namespace qbx
