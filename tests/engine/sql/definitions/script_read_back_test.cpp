// A table's SQL script, in the exact form the engine writes it (CR LF line
// breaks, TAB indents, the AutoInc clause after two spaces, a foreign key
// without a match type followed by two spaces), runs and makes the table it
// describes again.
#include <string>

#include "engine/core/values/field_types.h"
#include "tests/engine/sql/definitions/definitions_test_support.h"

namespace qbx::definitions_testing {
namespace {

using ::testing::ElementsAre;

// Runs whole table scripts and reads the resulting definitions back through a table component.
// This text drops, creates and then indexes players, an order that lets it run over its own
// result; the test runs it twice with the same checks each time. It refers to teams without
// creating it, so the test makes that table first. A second, shorter script covers an in-memory
// table from a fixture whose own database is on disk.
const char kPlayersScript[] =
    "DROP TABLE [players] CASCADE;\r\n"
    "CREATE TABLE [players] (\r\n"
    "\t[id]  AUTOINC (AUTOINCINTEGER INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),\r\n"
    "\t[name] STRING (30) DEFAULT 'it''s' NOT NULL,\r\n"
    "\t[score] INTEGER DEFAULT 0 MINVALUE -10 MAXVALUE 1000,\r\n"
    "\t[when] DATETIME DEFAULT TODATE('1/2/2026 3:4:5:6','M/D/YYYY H24:N:S:Z'),\r\n"
    "\t[photo] BLOB BLOBBLOCKSIZE 512 BLOBCOMPRESSIONALGORITHM BZIP BLOBCOMPRESSIONMODE 9,\r\n"
    "\t[team] INTEGER,\r\n"
    "PRIMARY KEY [pk] ([id]),\r\n"
    "FOREIGN KEY [fk_team] ([team]) REFERENCES [teams]  ON DELETE SET NULL ON UPDATE CASCADE\r\n"
    ");\r\n"
    "DROP INDEX IF EXISTS [players].[byname];\r\n"
    "CREATE UNIQUE INDEX [byname] ON [players] (\r\n"
    "\t[name] DESC NOCASE,\r\n"
    "\t[score]\r\n"
    ");\r\n";

class ScriptReadBackTest : public DefinitionTest {};

TEST_F(ScriptReadBackTest, AScriptMakesItsTableAgainAndRunsTwice) {
  Run("CREATE TABLE teams (id INTEGER PRIMARY KEY)");
  // The second run drops what the first one made.
  for (int run = 0; run < 2; ++run) {
    // On the first run players does not exist yet, and DROP TABLE passes over that without an
    // error. DROP INDEX IF EXISTS finds nothing in either run, as the table has just been made
    // anew.
    Run(kPlayersScript);
    // Local to the round, so the component is gone before the next run drops players.
    auto table = OpenTable("players");
    const TQBXAdvFieldDefs& fields = table->AdvFieldDefs();
    EXPECT_EQ(fields.Find("id")->DataType, kAdvAutoIncInteger);
    EXPECT_EQ(fields.Find("id")->Increment, 1);
    // STRING is accepted as another word for VARCHAR and stored as that type.
    EXPECT_EQ(fields.Find("name")->DataType, kAdvVarchar);
    EXPECT_EQ(fields.Find("name")->Size, 30);
    EXPECT_TRUE(fields.Find("name")->Required);
    EXPECT_EQ(fields.Find("name")->DefaultValue.GetAsString(), "it's");
    EXPECT_EQ(fields.Find("score")->CheckMinValue.GetAsLargeInt(), -10);
    EXPECT_EQ(fields.Find("score")->CheckMaxValue.GetAsLargeInt(), 1000);
    EXPECT_FALSE(fields.Find("when")->DefaultValue.IsNull());
    EXPECT_EQ(fields.Find("photo")->BlobBlockSize, 512);
    EXPECT_EQ(fields.Find("photo")->BlobCompressionAlgorithm, caBZIP);
    EXPECT_EQ(fields.Find("photo")->BlobCompressionMode, 9);
    // The primary key comes first, which the fixed position 1 below relies on.
    EXPECT_THAT(Indexes("players"), ElementsAre("pk:id:P", "byname:name;score:U"));
    const host::TIndexDef& by_name = table->IndexDefs()[1];
    EXPECT_EQ(by_name.DescFields, "name");
    EXPECT_EQ(by_name.CaseInsFields, "name");
    ASSERT_EQ(table->ForeignKeyDefs().GetCount(), 1);
    const TQBXForeignKeyDef& key = *table->ForeignKeyDefs().GetItem(0);
    EXPECT_EQ(key.Name, "fk_team");
    // Without a MATCH clause the type is 0.
    EXPECT_EQ(key.MatchType, 0);
    EXPECT_EQ(key.OnDeleteRule, 2);
    EXPECT_EQ(key.OnUpdateRule, 1);
  }
}

TEST_F(ScriptReadBackTest, AnInMemoryTableIsNamedAfterMemory) {
  Run("DROP TABLE MEMORY m CASCADE;\r\n"
      "CREATE TABLE MEMORY m (\r\n"
      "\tk INTEGER NOT NULL,\r\n"
      "\tv WIDESTRING (8),\r\n"
      "PRIMARY KEY C_PK$k1 (k DESC)\r\n"
      ");\r\n"
      "DROP INDEX IF EXISTS MEMORY m.byv;\r\n"
      "CREATE INDEX byv ON MEMORY m (\r\n"
      "\tv NOCASE\r\n"
      ");\r\n");
  auto table = OpenTable("m", "MEMORY");
  EXPECT_EQ(table->AdvFieldDefs().Find("v")->DataType, kAdvWideVarchar);
  ASSERT_EQ(table->IndexDefs().Count(), 2);
  EXPECT_EQ(table->IndexDefs()[0].Name, "C_PK$k1");
  EXPECT_EQ(table->IndexDefs()[0].DescFields, "k");
  table.reset();
  // The fixture is of the disk kind, so its destructor does not clear the memory database; the
  // test has to drop m itself.
  Run("DROP TABLE MEMORY m");
}

}  // namespace
}  // namespace qbx::definitions_testing
