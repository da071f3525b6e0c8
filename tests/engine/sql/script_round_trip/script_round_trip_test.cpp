// A table's SQL script, run through the statement processor on a new
// database, makes an equal table: the same columns with their types, sizes,
// defaults and bounds, the same indexes, foreign keys and records, BLOBs and
// hostile names included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "dataset_base/field.h"
#include "tests/engine/support/scratch_folder.h"
#include "tests/engine/support/table_contents.h"

namespace qbx {
namespace {

// Names that need brackets, a doubled "]", quotes and a statement end.
const char kTeams[] = "te]am s";
const char kPlayers[] = "pl;ayer\"s";

// FillSource runs these in order, and the order matters: the players' foreign key references the
// teams table, and both indexes need the players table to exist. The names are those of kTeams and
// kPlayers as SQL writes them, so te]am s becomes [te]]am s]; change both spellings together.
const char* const kSourceStatements[] = {
    "CREATE TABLE [te]]am s] ([i d] INTEGER PRIMARY KEY, [na'me] VARCHAR(20))",
    "CREATE TABLE [pl;ayer\"s] (id AUTOINC(INTEGER) PRIMARY KEY, code CHAR(4), "
    "name VARCHAR(20) NOT NULL DEFAULT 'it''s', wcode WIDECHAR(3), wname WIDEVARCHAR(10), "
    "tiny SHORTINT, small SMALLINT, score INTEGER DEFAULT 0 MINVALUE -10 MAXVALUE 1000, "
    "big LARGEINT, octet BYTE, u16 WORD, u32 CARDINAL, ratio SINGLE, amount DOUBLE, "
    "precise EXTENDED, flag BOOLEAN, money CURRENCY, born DATE, at TIME, stamp DATETIME, "
    "raw BYTES(3), varraw VARBYTES(8), data BLOB, note MEMO, team INTEGER, "
    "FOREIGN KEY [fk te]]am] (team) REFERENCES [te]]am s] ON DELETE SET NULL)",
    "CREATE UNIQUE INDEX [by name] ON [pl;ayer\"s] (name DESC NOCASE, score)",
    "CREATE INDEX [by;team] ON [pl;ayer\"s] (team)",
};

using Values = std::vector<std::pair<const char*, host::Variant>>;

// Rows as pairs of field name and value, so a row can leave fields out. The AUTOINC id is not
// named in either row, and the team values 1 and 2 have to match ids that FillSource puts in the
// teams table first.
const std::vector<Values>& PlayerRows() {
  // Values near the limits of their types: 255 and 65535 fill one and two unsigned bytes, while
  // -9000000000 and 4000000000 do not fit a signed 32-bit integer. The BLOB mixes a NUL, a quote,
  // a semicolon and a line break, which would end or split a careless literal.
  static const std::vector<Values> rows = {
      {{"code", "ab"}, {"name", "O'Brien; [x]"}, {"wcode", "xyz"}, {"wname", "wide"},
       {"tiny", -7}, {"small", 300}, {"score", 9}, {"big", std::int64_t{-9000000000}},
       {"octet", 255}, {"u16", 65535}, {"u32", std::int64_t{4000000000}}, {"ratio", 0.5},
       {"amount", 1.25}, {"precise", 1e-7}, {"flag", true}, {"money", 12.5},
       {"born", 45351.0}, {"at", 0.25}, {"stamp", 36525.75},
       {"raw", std::vector<std::uint8_t>{1, 0, 255}},
       {"varraw", std::vector<std::uint8_t>{'h', 'i'}},
       {"data", std::vector<std::uint8_t>{0, 'b', 'i', 'n', 0xff, '\'', ';', '\r', '\n'}},
       {"note", "a memo's\r\nsecond line; ]"}, {"team", 1}},
      {{"name", "Zed"}, {"team", 2}},  // the rest NULL or its default
  };
  return rows;
}

class ScriptRoundTripTest : public ::testing::Test {
 protected:
  ScriptRoundTripTest() {
    StartEngine();
    Open(source_, "SRC", "source.qbd");
    Open(target_, "DST", "target.qbd");
  }

  // The name given here is how Run and OpenTable reach the database later; they take "SRC" or
  // "DST" and not the object.
  void Open(TQBXDatabase& database, const char* name, const char* file) {
    database.SetDatabaseName(name);
    database.SetDatabaseFileName(folder_.path() + "/" + file);
    database.CreateDatabase();
    database.Open();
  }

  // The text may hold several statements, as the joined scripts do. It is handed over as a C
  // string, which ends at its first NUL, so a script has to spell NUL bytes in some other form to
  // arrive whole.
  static void Run(const std::string& database, const std::string& sql) {
    TQBXLocalSQLProcessor processor(nullptr, StandardStatements());
    processor.DatabaseName = database;
    processor.SetSQLText(sql.c_str());
    processor.Execute();
  }

  // The caller owns the table. A temporary passed as *OpenTable(...) lives until the end of the
  // full expression, long enough for its records to be read.
  static std::unique_ptr<TQBXTable> OpenTable(const std::string& database, const char* name) {
    auto table = std::make_unique<TQBXTable>();
    table->SetDatabaseName(database);
    table->SetTableName(name);
    table->Open();
    return table;
  }

  void FillSource() {
    for (const char* sql : kSourceStatements) Run("SRC", sql);
    auto teams = OpenTable("SRC", kTeams);
    teams->AppendRecord({host::Variant(1), host::Variant("Red's [1]")});
    // A NULL name, so that the teams' script has a NULL to carry too.
    teams->AppendRecord({host::Variant(2), host::Variant()});
    auto players = OpenTable("SRC", kPlayers);
    for (const Values& row : PlayerRows()) {
      players->Append();
      // Setting fields by name between Append and Post leaves the unnamed ones as Append made
      // them: the second row gives no score and gets the default 0.
      for (const auto& [field, value] : row) players->FieldByName(field)->SetAsVariant(value);
      players->Post();
    }
  }

  static std::string Script(const char* name) {
    auto table = OpenTable("SRC", name);
    TQBXSQLScriptOptions options;
    // Without brackets a name such as pl;ayer"s could not be read back as one identifier.
    options.BracketNames = true;
    return table->Cursor()->GetSQLScript(options);
  }

  // Everything of a table the script must carry, as lines of text.
  static std::vector<std::string> Described(const std::string& database, const char* name) {
    auto table = OpenTable(database, name);
    std::vector<std::string> lines;
    const TQBXAdvFieldDefs& fields = table->AdvFieldDefs();
    for (int i = 0; i < fields.GetCount(); ++i) {
      const TQBXAdvFieldDef& f = fields.GetItem(i);
      // "-" stands for a missing default or bound, so score ends in "default 0 min -10 max 1000".
      // The lines keep the columns' order, so two tables with the same columns in another order
      // differ.
      lines.push_back("field " + f.Name + " type " + std::to_string(f.DataType) + " size " +
                      std::to_string(f.Size) + (f.Required ? " required" : "") + " default " +
                      (f.DefaultValue.IsNull() ? "-" : f.DefaultValue.GetAsString()) + " min " +
                      (f.CheckMinValue.IsNull() ? "-" : f.CheckMinValue.GetAsString()) +
                      " max " +
                      (f.CheckMaxValue.IsNull() ? "-" : f.CheckMaxValue.GetAsString()) +
                      " increment " + std::to_string(f.Increment));
    }
    // Refreshes the index list before it is counted. Lists left unfilled on both sides would
    // compare equal and hide a lost index.
    table->UpdateIndexDefs();
    for (int i = 0; i < table->IndexDefs().Count(); ++i) {
      const host::TIndexDef& index = table->IndexDefs()[i];
      lines.push_back("index " + index.Name + " on " + index.Fields + " desc " +
                      index.DescFields + " nocase " + index.CaseInsFields + " options " +
                      std::to_string(static_cast<int>(index.Options)));
    }
    for (int i = 0; i < table->ForeignKeyDefs().GetCount(); ++i) {
      const TQBXForeignKeyDef& key = *table->ForeignKeyDefs().GetItem(i);
      lines.push_back("foreign key " + key.Name + " (" + key.FieldNames + ") to " +
                      key.ReferencedTableName + " delete " + std::to_string(key.OnDeleteRule) +
                      " update " + std::to_string(key.OnUpdateRule));
    }
    for (const std::string& record : testing_support::TableRecordTexts(*table)) {
      lines.push_back("record " + record);
    }
    return lines;
  }

  // Declared before the databases and so destroyed after them, since their files lie in this
  // folder.
  test::ScratchFolder folder_;
  TQBXDatabase source_;
  TQBXDatabase target_;
};

TEST_F(ScriptRoundTripTest, TheScriptMakesAnEqualTableOnANewDatabase) {
  FillSource();
  // The teams come first because the players' foreign key refers to them. Both scripts run as one
  // text, so the first must also end cleanly before the second.
  Run("DST", Script(kTeams) + Script(kPlayers));
  for (const char* name : {kTeams, kPlayers}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> source = Described("SRC", name);
    EXPECT_EQ(Described("DST", name), source);
  }
  // What was compared is the whole table: keys, records and BLOB bytes.
  const std::vector<std::string> players = Described("SRC", kPlayers);
  // Two empty descriptions would also be equal; these counts prove that both rows and the foreign
  // key were really there to compare.
  EXPECT_EQ(std::count_if(players.begin(), players.end(),
                          [](const std::string& line) { return line.rfind("record ", 0) == 0; }),
            2);
  EXPECT_EQ(std::count_if(players.begin(), players.end(),
                          [](const std::string& line) { return line.rfind("foreign key ", 0) == 0; }),
            1);
}

// Byte strings of every length keep their bytes, NUL bytes included; a
// variable one keeps its length (VARBYTES(8) holds six bytes beside its
// length word). No bytes at all is written as NULL, as for an empty BLOB.
TEST_F(ScriptRoundTripTest, ByteStringsOfEveryLengthComeBackWhole) {
  using Bytes = std::vector<std::uint8_t>;
  using namespace std::string_literals;  // the texts hold NUL bytes
  const std::vector<Bytes> values = {
      {}, {0}, {'h', 'i'}, {0, 'a', 0, 'b', 0}, {1, 2, 3, 4, 5, 6}, {0xff, 0, 0, 0, 0, 0},
  };
  Run("SRC", "CREATE TABLE B (K INTEGER PRIMARY KEY, R BYTES(4), V VARBYTES(8))");
  {
    auto table = OpenTable("SRC", "B");
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The same bytes go into both columns, so each row shows the fixed and the variable type
      // side by side.
      table->AppendRecord({host::Variant(static_cast<int>(i + 1)), host::Variant(values[i]),
                           host::Variant(values[i])});
    }
  }
  Run("DST", Script("B"));
  // Each text is K|R|V. BYTES(4) pads with NULs or cuts: "hi" becomes hi\0\0, and the five bytes
  // of row 4 lose their last in R while V keeps all five.
  const std::vector<std::string> expected = {
      "1|\0\0\0\0|<null>"s,
      "2|\0\0\0\0|\0"s,
      "3|hi\0\0|hi"s,
      "4|\0a\0b|\0a\0b\0"s,
      "5|\x1\x2\x3\x4|\x1\x2\x3\x4\x5\x6"s,
      "6|\xFF\0\0\0|\xFF\0\0\0\0\0"s,
  };
  std::vector<std::string> source = testing_support::TableRecordTexts(*OpenTable("SRC", "B"));
  EXPECT_EQ(testing_support::TableRecordTexts(*OpenTable("DST", "B")), expected);
  // Stops the test here on a wrong count, since source[0] below needs a row to exist.
  ASSERT_EQ(source.size(), expected.size());
  EXPECT_EQ(source[0], "1|\0\0\0\0|"s);
  // Row 1 is the one expected difference: its empty V is empty text in the source but NULL in the
  // target. With that checked above, the row is replaced so the rest can be compared in one go.
  source[0] = expected[0];
  EXPECT_EQ(source, expected);
}

}  // namespace
}  // namespace qbx
