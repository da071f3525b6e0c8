// CREATE TABLE and DROP TABLE on both kinds of database: every field type,
// column settings, keys and foreign keys read back through table components,
// names in brackets, and the errors of each parse and run step.
#include <string>
#include <vector>

#include "engine/core/values/field_types.h"
#include "tests/engine/sql/definitions/definitions_test_support.h"

namespace qbx::definitions_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds statement text, executes it through Run and then opens the result with a separate table
// component, so the checks see the definition the table really has. Two arrays of TypeCase rows
// feed loops that pair a declared type with the field type expected for it; the other tests spell
// their statements out. CreateTableTest repeats its tests for the memory and the disk database,
// while ForeignKeyTest uses the disk default of its base. Where a loop drops a table it has just
// examined, it resets its own component first.
struct TypeCase {
  const char* declared;
  AdvancedFieldType type;
  // Zero means that the size is not compared, so a row such as INTEGER claims nothing about it.
  std::int32_t size;
};

// A row's position names its column: CHAR(10) becomes c0 and the last row, WIDEMEMO, c26. AutoInc
// types stay out because all these rows share one table.
const TypeCase kTypeCases[] = {
    {"CHAR(10)", kAdvChar, 10},
    {"VARCHAR(20)", kAdvVarchar, 20},
    {"WIDECHAR(5)", kAdvWideChar, 5},
    {"WIDEVARCHAR(6)", kAdvWideVarchar, 6},
    {"SHORTINT", kAdvShortInt, 0},
    {"SMALLINT", kAdvSmallInt, 0},
    {"INTEGER", kAdvInteger, 0},
    {"LARGEINT", kAdvLargeInt, 0},
    {"BYTE", kAdvByte, 0},
    {"WORD", kAdvWord, 0},
    {"CARDINAL", kAdvCardinal, 0},
    {"SINGLE", kAdvSingle, 0},
    {"DOUBLE", kAdvDouble, 0},
    {"EXTENDED", kAdvExtended, 0},
    {"BOOLEAN", kAdvBoolean, 0},
    {"CURRENCY", kAdvCurrency, 0},
    {"DATE", kAdvDate, 0},
    {"TIME", kAdvTime, 0},
    {"DATETIME", kAdvDateTime, 0},
    {"TIMESTAMP", kAdvTimeStamp, 0},
    {"BYTES(8)", kAdvBytes, 8},
    {"VARBYTES(9)", kAdvVarBytes, 9},
    {"BLOB", kAdvBlob, 0},
    {"GRAPHIC", kAdvGraphic, 0},
    {"MEMO", kAdvMemo, 0},
    {"FORMATTEDMEMO", kAdvFormattedMemo, 0},
    {"WIDEMEMO", kAdvWideMemo, 0},
};

// Each AutoInc type, alone in its table (a table has one sequence).
const TypeCase kAutoIncCases[] = {
    {"AUTOINC", kAdvAutoInc, 0},
    {"AUTOINCSHORTINT", kAdvAutoIncShortInt, 0},
    {"AUTOINCSMALLINT", kAdvAutoIncSmallInt, 0},
    {"AUTOINCINTEGER", kAdvAutoIncInteger, 0},
    {"AUTOINCLARGEINT", kAdvAutoIncLargeInt, 0},
    {"AUTOINCBYTE", kAdvAutoIncByte, 0},
    {"AUTOINCWORD", kAdvAutoIncWord, 0},
    {"AUTOINCCARDINAL", kAdvAutoIncCardinal, 0},
    // AUTOINC (type) chooses the width.
    {"AUTOINC (SMALLINT)", kAdvAutoIncSmallInt, 0},
    {"AUTOINC (INTEGER)", kAdvAutoInc, 0},
    {"AUTOINC (CARDINAL, INCREMENT 1)", kAdvAutoIncCardinal, 0},
};

using CreateTableTest = BothDatabasesTest;

TEST_P(CreateTableTest, EveryFieldTypeIsCreatedWithItsSize) {
  std::string sql = "CREATE TABLE every (";
  for (std::size_t i = 0; i < std::size(kTypeCases); ++i) {
    // The comma goes before each column but the first, giving "c0 CHAR(10), c1 VARCHAR(20)" and so
    // on, which leaves only the closing bracket to add.
    sql += (i > 0 ? ", c" : "c") + std::to_string(i) + " " + kTypeCases[i].declared;
  }
  Run(sql + ")");
  auto table = OpenTable("every");
  // A wrong count ends the test here, before the loop dereferences what Find returns.
  ASSERT_EQ(table->AdvFieldDefs().GetCount(), static_cast<int>(std::size(kTypeCases)));
  for (std::size_t i = 0; i < std::size(kTypeCases); ++i) {
    const TQBXAdvFieldDef& field = *table->AdvFieldDefs().Find("c" + std::to_string(i));
    EXPECT_EQ(field.DataType, kTypeCases[i].type) << kTypeCases[i].declared;
    if (kTypeCases[i].size != 0) {
      EXPECT_EQ(field.Size, kTypeCases[i].size) << kTypeCases[i].declared;
    }
  }
}

// All rows reuse the name seq, so each round must drop its table; a leftover would make the next
// CREATE TABLE fail as one for an existing table.
TEST_P(CreateTableTest, EveryAutoIncTypeIsCreated) {
  for (const TypeCase& test : kAutoIncCases) {
    Run(std::string("CREATE TABLE seq (id ") + test.declared + ", v INTEGER)");
    auto table = OpenTable("seq");
    EXPECT_EQ(table->AdvFieldDefs().Find("id")->DataType, test.type) << test.declared;
    table.reset();
    Run("DROP TABLE seq");
  }
}

TEST_P(CreateTableTest, ColumnSettingsAndKeysReachTheTable) {
  Run("CREATE TABLE t (id AUTOINC(INTEGER, INCREMENT 2, INITIALVALUE 100) PRIMARY KEY, "
      "name VARCHAR(30) NOT NULL DEFAULT 'x' UNIQUE, "
      "score INTEGER MINVALUE -5 MAXVALUE 50 DEFAULT 7 NULL, "
      "picture BLOB BLOBBLOCKSIZE 1024 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 6)");
  auto table = OpenTable("t");
  const TQBXAdvFieldDefs& fields = table->AdvFieldDefs();
  // AUTOINC(INTEGER, ...) is stored as plain kAdvAutoInc; kAdvAutoIncInteger comes from the word
  // AUTOINCINTEGER.
  EXPECT_EQ(fields.Find("id")->DataType, kAdvAutoInc);
  EXPECT_EQ(fields.Find("id")->Increment, 2);
  EXPECT_EQ(fields.Find("id")->InitialValue, 100);
  EXPECT_TRUE(fields.Find("name")->Required);
  EXPECT_EQ(fields.Find("name")->DefaultValue.GetAsString(), "x");
  EXPECT_FALSE(fields.Find("score")->Required);
  EXPECT_EQ(fields.Find("score")->DefaultValue.GetAsInteger(), 7);
  EXPECT_EQ(fields.Find("score")->CheckMinValue.GetAsLargeInt(), -5);
  EXPECT_EQ(fields.Find("score")->CheckMaxValue.GetAsLargeInt(), 50);
  EXPECT_EQ(fields.Find("picture")->BlobBlockSize, 1024);
  EXPECT_EQ(fields.Find("picture")->BlobCompressionAlgorithm, caZLIB);
  EXPECT_EQ(fields.Find("picture")->BlobCompressionMode, 6);
  // Both keys were declared without a name, so theirs are generated from a fixed prefix and the
  // column. StartsWith leaves open what follows, and the primary key is expected first.
  EXPECT_THAT(Indexes("t"), ElementsAre(StartsWith("C_PK$id"), StartsWith("C_Unique$name")));
  // Indexes appends P before U, so this also accepts a primary key that reports itself as unique.
  EXPECT_THAT(Indexes("t")[0], HasSubstr(":id:P"));
  EXPECT_THAT(Indexes("t")[1], HasSubstr(":name:U"));

  // The defaults, the sequence (which counts on from its initial value) and
  // the bounds work on records.
  table->Append();
  // Nothing was set on this record, so name takes 'x' and score takes 7 from their defaults.
  table->Post();
  table->Append();
  // name is UNIQUE and the first record already holds the default 'x', so the second needs a value
  // of its own.
  table->FieldByName("name")->SetAsString("y");
  table->Post();
  // The sequence adds its increment before it hands out a number: 100 + 2 = 102, then 104. The
  // picture was never set and reads <null>.
  EXPECT_THAT(Records("t"), ElementsAre("102|x|7|<null>", "104|y|7|<null>"));
  table->Append();
  // One above MAXVALUE 50, the smallest integer the upper bound must refuse.
  table->FieldByName("score")->SetAsInteger(51);
  EXPECT_ANY_THROW(table->Post());
  table->Cancel();
}

// DESC and NOCASE belong to single columns: Fields lists both as "a;b", while DescFields holds
// only a and CaseInsFields only b. The count is asserted first because the definition is then
// taken by index.
TEST_P(CreateTableTest, TablePrimaryKeyKeepsItsNameOrderAndCase) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY pk (a DESC, b NOCASE))");
  auto table = OpenTable("t");
  ASSERT_EQ(table->IndexDefs().Count(), 1);
  const host::TIndexDef& key = table->IndexDefs()[0];
  EXPECT_EQ(key.Name, "pk");
  EXPECT_EQ(key.Fields, "a;b");
  EXPECT_TRUE(key.Options & host::ixPrimary);
  EXPECT_EQ(key.DescFields, "a");
  EXPECT_EQ(key.CaseInsFields, "b");
}

// Inside brackets ]] stands for one ], and the semicolon must not split the statement. The select,
// the comma and the parentheses are likewise just parts of names. TableExists and FieldNames take
// the name itself, without brackets or doubling.
TEST_P(CreateTableTest, HostileNamesInBracketsAreTakenAsTheyStand) {
  Run("CREATE TABLE [odd ]]name; DROP TABLE x] ([select] INTEGER, [a,b (c)] VARCHAR(5), "
      "PRIMARY KEY ([select]))");
  EXPECT_TRUE(TableExists("odd ]name; DROP TABLE x"));
  EXPECT_THAT(FieldNames("odd ]name; DROP TABLE x"), ElementsAre("select", "a,b (c)"));
  Run("DROP TABLE [odd ]]name; DROP TABLE x]");
  EXPECT_FALSE(TableExists("odd ]name; DROP TABLE x"));
}

TEST_P(CreateTableTest, DropTableRemovesTheTableAndAMissingOneIsNoError) {
  Run("CREATE TABLE t (a INTEGER)");
  Run("DROP TABLE t");
  EXPECT_FALSE(TableExists("t"));
  // A code of 0 means that nothing was raised.
  EXPECT_EQ(RaisedCode([&] { Run("DROP TABLE nosuch"); }), 0);
  EXPECT_EQ(RaisedCode([&] { Run("DROP TABLE nosuch CASCADE"); }), 0);
}

// Each compression algorithm stores what it is given and reads it back as
// it was: a mode left out becomes one its codec takes.
TEST_P(CreateTableTest, CompressedBlobsStoreTheTextTheyAreGiven) {
  struct Case {
    const char* algorithm;
    std::uint8_t mode;  // the mode the column is given
  };
  for (const Case& c : {Case{"", 0}, Case{"ZLIB", 0}, Case{"BZIP", 1}, Case{"PPM", 1}}) {
    SCOPED_TRACE(c.algorithm);
    const std::string column =
        *c.algorithm == '\0' ? "b BLOB" : std::string("b BLOB BLOBCOMPRESSIONALGORITHM ") + c.algorithm;
    Run("CREATE TABLE t (k INTEGER, " + column + ")");
    auto table = OpenTable("t");
    // With no BLOBCOMPRESSIONMODE in the text, the mode follows the algorithm: 0 for ZLIB, 1 for
    // BZIP and PPM.
    EXPECT_EQ(table->AdvFieldDefs().Find("b")->BlobCompressionMode, c.mode);
    table->Append();
    table->FieldByName("k")->SetAsInteger(1);
    table->FieldByName("b")->SetAsString("abc");
    table->Post();
    // The writer is closed first, so Records reads the blob back through a component of its own.
    table.reset();
    EXPECT_THAT(Records("t"), ElementsAre("1|abc"));
    Run("DROP TABLE t");
  }
  // A mode the codec cannot take is refused with the definition.
  for (const char* sql : {"CREATE TABLE t (b BLOB BLOBCOMPRESSIONALGORITHM BZIP BLOBCOMPRESSIONMODE 0)",
                          "CREATE TABLE t (b BLOB BLOBCOMPRESSIONALGORITHM PPM BLOBCOMPRESSIONMODE 10)",
                          "CREATE TABLE t (b BLOB BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 12)"}) {
    SCOPED_TRACE(sql);
    const auto raised = Raised([&] { Run(sql); });
    EXPECT_EQ(raised.code, 30405);
    EXPECT_THAT(raised.message, HasSubstr("of column 'b' is not one its algorithm takes"));
    EXPECT_FALSE(TableExists("t"));
  }
}

// The second statement declares b instead of a, so a table that had been replaced would show in
// its field names.
TEST_P(CreateTableTest, CreatingAnExistingTableFailsAndKeepsIt) {
  Run("CREATE TABLE t (a INTEGER)");
  EXPECT_EQ(RaisedCode([&] { Run("CREATE TABLE t (b INTEGER)"); }), 30247);
  EXPECT_THAT(FieldNames("t"), ElementsAre("a"));
}

// The text parses, but the key names a column the table lacks, so the failure arises while the
// table is being made. That gives 30248 and a prefixed message, and no table may remain.
TEST_P(CreateTableTest, AFailedCreationIsWrappedWithItsReason) {
  const auto raised = Raised([&] { Run("CREATE TABLE t (a INTEGER, PRIMARY KEY (nosuch))"); });
  EXPECT_EQ(raised.code, 30248);
  EXPECT_THAT(raised.message, StartsWith("Error creating table: '"));
  EXPECT_FALSE(TableExists("t"));
}

// KindName ends each test's name in Memory or Disk; the same value reaches DefinitionTest's
// constructor, which picks the database by it.
INSTANTIATE_TEST_SUITE_P(Databases, CreateTableTest,
                         ::testing::Values(DatabaseKind::kMemory, DatabaseKind::kDisk), KindName);

// Foreign keys are kept by disk tables only.
class ForeignKeyTest : public DefinitionTest {};

TEST_F(ForeignKeyTest, ForeignKeyIsCreatedWithItsMatchAndRules) {
  // parent stays empty, so the pid 9 used below can have no match.
  Run("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(10))");
  Run("CREATE TABLE child (id INTEGER, pid INTEGER, "
      "FOREIGN KEY fk_parent (pid) REFERENCES parent MATCH FULL ON DELETE CASCADE "
      "ON UPDATE SET NULL)");
  auto table = OpenTable("child");
  ASSERT_EQ(table->ForeignKeyDefs().GetCount(), 1);
  const TQBXForeignKeyDef& key = *table->ForeignKeyDefs().GetItem(0);
  EXPECT_EQ(key.Name, "fk_parent");
  EXPECT_EQ(key.ReferencedTableName, "parent");
  EXPECT_EQ(key.FieldNames, "pid");
  // MATCH FULL is stored as 1. In the two rules below, CASCADE is 1 and SET NULL is 2.
  EXPECT_EQ(key.MatchType, 1);
  EXPECT_EQ(key.OnDeleteRule, 1);
  EXPECT_EQ(key.OnUpdateRule, 2);
  // The key is in force: a child without its parent is refused.
  EXPECT_ANY_THROW(table->AppendRecord({host::Variant(1), host::Variant(9)}));
  table->Cancel();
  EXPECT_EQ(Records("child").size(), 0u);
}

}  // namespace
}  // namespace qbx::definitions_testing
