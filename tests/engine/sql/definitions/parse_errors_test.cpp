// Every statement refuses malformed text with its own code and a message
// that names the offending token and its place, before anything is changed;
// words the engine cannot carry out are refused rather than dropped, and so
// is text after a complete statement.
#include <string>

#include "tests/engine/sql/definitions/definitions_test_support.h"

namespace qbx::definitions_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Feeds one malformed statement per row to Run and compares the error raised with the row's code
// and message fragment. ParseErrorTest is instantiated once per row, on the disk database that
// DefinitionTest takes by default, and ends by checking that no table t has appeared. Nothing
// creates t beforehand, so the ALTER TABLE and index rows also show that syntax is judged before
// the table is looked up. A last test runs on DefinitionTest itself and covers the opposite case:
// words that resemble refused ones but are valid column names.
struct ErrorCase {
  // Holds a single statement with no closing semicolon, so a row such as DROP INDEX t. makes the
  // parser meet the end of the text where a name is due.
  const char* sql;
  // Similar mistakes can have different codes in different statements: the stray x gives 30246 in
  // DROP TABLE t x but 30155 in DROP INDEX t.ix x. Other codes are shared, such as 30360 for what
  // is not supported and 30161 in rows whose text stops before a name.
  int code;
  const char* message_part;  // "" when only the code is checked
};

// Places count from 1. In CREATE TABLE t (a FOO) the type starts at column 19, after 13 characters
// for the two keywords with their blanks and 5 for "t (a ". When the text ends too early the
// message names the last token read, so CREATE TABLE t reports 't' and DROP INDEX ix reports 'ix'.
// Keep a new row wrong in one place only, as just one error is raised and compared.
const ErrorCase kErrorCases[] = {
    // CREATE TABLE: names, types, column constraints.
    {"CREATE TABLE 'q' (a INTEGER)", 30230, "Table name expected, but 'q' found at line 1, column 14"},
    {"CREATE TABLE MEMORY (a INTEGER)", 30231, ""},
    {"CREATE TABLE t", 30226, "Token '(' expected, but 't' found"},
    {"CREATE TABLE t a INTEGER", 30226, "Token '(' expected, but 'a' found"},
    {"CREATE TABLE t (a VARCHAR)", 30233, "'(' symbol expected, but ')' found at line 1, column 26"},
    {"CREATE TABLE t (a VARCHAR(x))", 30235, ""},
    // A size no stored definition holds is refused before any buffer of it.
    {"CREATE TABLE t (a VARCHAR(2000000000))", 30404, "Size 2000000000 of column 'a'"},
    {"CREATE TABLE t (a CHAR(1073741823))", 30404, "Size 1073741823 of column 'a'"},
    {"CREATE TABLE t (a FOO)", 30232, "Unknown field type 'FOO' at line 1, column 19"},
    {"CREATE TABLE t (a INTEGER) x", 30246, "Unexpected token 'x' found at line 1, column 28"},
    {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299,
     "default value for column 'a' declared twice - Native error: 30299"},
    {"CREATE TABLE t (a INTEGER NOT x)", 30237, ""},
    {"CREATE TABLE t (a INTEGER NOT DEFAULT)", 2011, "'NULL' expected (for NOT NULL), but 'DEFAULT'"},
    {"CREATE TABLE t (a INTEGER NULL x)", 30229, ""},
    {"CREATE TABLE t (a AUTOINCBYTE(WORD))", 30294, "Unexpected token 'WORD'"},
    {"CREATE TABLE t (a AUTOINC(VARCHAR))", 30295, "Unsupported Autoinc DataType (VARCHAR)"},
    {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30292, ""},
    {"CREATE TABLE t (a AUTOINC(INCREMENT 99999999999999999999))", 30291, ""},
    {"CREATE TABLE t (a INTEGER MINVALUE)", 30292, ""},
    {"CREATE TABLE t (a INTEGER MINVALUE - x)", 30292, ""},
    // Words the engine has no meaning for are refused, not skipped.
    {"CREATE TABLE t (a INTEGER CHECK (a > 0))", 30360, "'CHECK' is not supported"},
    {"CREATE TABLE t (a INTEGER COLLATE x)", 30360, ""},
    {"CREATE TABLE t (a INTEGER, PASSWORD 'x')", 30360, "'PASSWORD' is not supported"},
    // Table primary and foreign keys.
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY a)", 30327, ""},
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY ('a'))", 30244, ""},
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a b))", 30245, ""},
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) x, b INTEGER)", 30229, "but 'x' found"},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p x)", 30229, "but 'x' found"},
    {"CREATE TABLE t (a INTEGER, FOREIGN (a) REFERENCES p)", 11467, "Token 'KEY' expected"},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY fk a)", 11468, ""},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (1) REFERENCES p)", 11469, ""},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a b) REFERENCES p)", 11470, ""},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) p)", 11477, "Token 'REFERENCES' expected"},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES 'p')", 11478, ""},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p MATCH x)", 11471,
     "Token 'FULL or PARTIAL' expected"},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON INSERT CASCADE)", 11472,
     "Token 'UPDATE or DELETE' expected"},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE CASCADE ON DELETE CASCADE)",
     11473, ""},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE SET x)", 11474,
     "Token 'NULL or DEFAULT' expected"},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE NO x)", 11475, ""},
    {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE x)", 11476,
     "Token 'CASCADE or SET or NO' expected"},
    // DROP TABLE.
    {"DROP TABLE t x", 30246, ""},
    {"DROP TABLE t CASCADE x", 30246, ""},
    // ALTER TABLE and RENAME TABLE.
    {"ALTER TABLE t ADD b INTEGER", 30226, ""},
    {"ALTER TABLE t x", 30253, "ADD, DROP or ALTER keyword expected, but 'x' found"},
    {"ALTER TABLE t SELECT", 30252, ""},
    {"ALTER TABLE t DROP a x", 30246, ""},
    {"ALTER TABLE t DROP (a, b c)", 30229, ""},
    {"ALTER TABLE t DROP CONSTRAINT c x", 11496, "Token 'CASCADE or RESTRICT' expected"},
    {"ALTER TABLE t DROP CONSTRAINT", 30161, ""},
    {"ALTER TABLE t RENAME a b", 30352, "Token 'TO' expected, but 'b' found"},
    {"ALTER TABLE t RENAME a TO", 30161, ""},
    {"ALTER TABLE t RENAME TO", 30161, ""},
    {"ALTER TABLE t RENAME TO ()", 30230, ""},
    {"ALTER TABLE t RENAME TO u v", 30246, ""},
    {"RENAME TABLE t u", 30355, "Token 'TO' expected, but 'u' found"},
    {"RENAME t TO", 30161, ""},
    {"ALTER TABLE t ADD (b INTEGER PRIMARY KEY)", 30360, ""},
    {"ALTER TABLE t ADD (b INTEGER, PRIMARY KEY (b))", 30360, ""},
    {"ALTER TABLE t ADD (b INTEGER, FOREIGN KEY (b) REFERENCES p)", 30360, ""},
    {"ALTER TABLE t MODIFY (a INTEGER UNIQUE)", 30360, ""},
    {"ALTER TABLE t ADD (b INTEGER, PASSWORD 'x')", 30360, ""},
    // CREATE INDEX and DROP INDEX.
    {"CREATE INDEX ix t (a)", 30271, "'ON' keyword expected, but 't' found"},
    {"CREATE UNIQUE x ix ON t (a)", 30267, ""},
    {"CREATE UNIQUE SELECT ix ON t (a)", 30268, ""},
    {"CREATE INDEX IF EXISTS ix ON t (a)", 11237, ""},
    {"CREATE INDEX IF NOT x ix ON t (a)", 11238, ""},
    {"CREATE INDEX IF NOT SELECT ix ON t (a)", 11239, ""},
    {"CREATE INDEX ix ON t a", 30273, ""},
    {"CREATE INDEX ix ON t ()", 30274, ""},
    {"CREATE INDEX ix ON t (a, PASSWORD x)", 30275, ""},
    {"CREATE INDEX ix ON t (a, PASSWORD 'x' 'y')", 30276, ""},
    {"CREATE INDEX ix ON t (a b)", 30360, "'b' is not supported"},
    {"CREATE INDEX ix ON t (a) x", 30155, "Unexpected token 'x'"},
    {"DROP INDEX ix", 30280, "Token '.' expected, but 'ix' found"},
    {"DROP INDEX t ix", 30280, ""},
    {"DROP INDEX t.", 30161, ""},
    {"DROP INDEX IF t.ix", 11241, ""},
    {"DROP INDEX IF EXISTS", 11243, ""},
    {"DROP INDEX t.ix PASSWORD x", 30282, ""},
    {"DROP INDEX t.ix x", 30155, ""},
    // Transactions.
    {"START", 10845, ""},
    {"START WORK", 10846, "SQL token expected, but 'WORK' found at line 1, column 7"},
    {"START TRANSACTION x", 30155, ""},
    {"COMMIT x", 30155, "Unexpected token 'x'"},
    {"COMMIT NOFLUSH x", 30155, ""},
    {"ROLLBACK x", 30155, ""},
};

// Nothing passes a kind to DefinitionTest, so it stays at kDisk and the rows are not repeated on
// the memory database.
class ParseErrorTest : public DefinitionTest,
                       public ::testing::WithParamInterface<ErrorCase> {};

// The checks are EXPECTs, so a wrong code does not hide a wrong message or a table left behind.
// Each prints the statement, because the test's name carries only a row number.
TEST_P(ParseErrorTest, RaisesItsCodeAndChangesNothing) {
  const ErrorCase& test = GetParam();
  const auto raised = Raised([&] { Run(test.sql); });
  EXPECT_EQ(raised.code, test.code) << test.sql << ": " << raised.message;
  // Only a fragment is compared, so the wording around it can change without touching the row.
  EXPECT_THAT(raised.message, HasSubstr(test.message_part)) << test.sql;
  // A message whose arguments do not fit its format is shown unformatted.
  EXPECT_THAT(raised.message, Not(HasSubstr("Arguments are invalid"))) << test.sql;
  // A statement carried out before its error was noticed, as could happen with CREATE TABLE t (a
  // INTEGER) x, would leave t behind.
  EXPECT_FALSE(TableExists("t")) << test.sql;
}

// ValuesIn takes the whole array, so a new row needs no other change. With no name generator
// given, GoogleTest numbers the tests by row, and a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Statements, ParseErrorTest, ::testing::ValuesIn(kErrorCases));

// Names that look like the refused words still name columns.
TEST_F(DefinitionTest, ColumnsNamedLikeRefusedWordsAreColumns) {
  // PASSWORD followed by a string is refused in a column list, and so is CHECK after a column's
  // type. Here a type follows Password and brackets mark CHECK as a name, so both must be read as
  // columns.
  Run("CREATE TABLE t (Password VARCHAR(10), [CHECK] INTEGER)");
  auto table = OpenTable("t");
  EXPECT_NE(table->AdvFieldDefs().Find("Password"), nullptr);
  // The brackets are not part of the stored name, hence the lookup of plain CHECK.
  EXPECT_NE(table->AdvFieldDefs().Find("CHECK"), nullptr);
}

}  // namespace
}  // namespace qbx::definitions_testing
