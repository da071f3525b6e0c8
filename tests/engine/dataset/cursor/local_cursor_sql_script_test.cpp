// The local cursor's SQL script of its open table: the exact text for a
// table of every field type with keys, constraints and BLOBs, hostile names
// and values, the options, and what the cursor looks like afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/datetime_encoding.h"
#include "platform/format_settings.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

using testing_support::Raised;

// A script as golden texts are written: "\n" for each CR LF, "⇥" for each
// TAB; a lone CR or LF shows as "<bare break>".
std::string Shown(const std::string& script) {
  std::string out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    // The CR of a CR LF pair is dropped and the LF is copied on the next turn, so "a\r\nb" becomes
    // "a\nb". The length test keeps a CR at the very end from reading past the script; that CR
    // then counts as a bare break.
    if (c == '\r' && i + 1 < script.size() && script[i + 1] == '\n') continue;
    if (c == '\t') {
      out += "⇥";
    } else if (c == '\r' || (c == '\n' && (i == 0 || script[i - 1] != '\r'))) {
      out += "<bare break>";
    } else {
      out += c;
    }
  }
  return out;
}

// Clears the three parts that default options switch on, then lets choose turn on what a test
// wants. Other options keep their defaults; IncludeBlobValues, for one, stays on, so a test that
// wants records without BLOBs has to clear it.
TQBXSQLScriptOptions Only(std::function<void(TQBXSQLScriptOptions&)> choose) {
  TQBXSQLScriptOptions options;
  options.CreateTable = options.CreateIndexes = options.InsertRecords = false;
  choose(options);
  return options;
}

// Fixture that builds tables through the cursor itself, so a test states only fields, keys and
// values and then compares the whole script. Created makes and opens the table, AddRecord posts
// rows, and Set fills the fields that need a typed variant.
class SQLScriptTest : public LocalCursorTest {
 protected:
  void Set(TestLocalCursor& cursor, const std::string& name,
           const std::function<void(TQBXVariant&)>& fill) {
    // The variant takes its type from the setter that fill calls, which lets one helper store
    // singles, dates, currency and raw bytes alike.
    TQBXVariant value;
    fill(value);
    cursor.SetFieldValue(value, cursor.FieldNo(name), nullptr, false);
  }

  // The cursor with the table created and open.
  static std::unique_ptr<TestLocalCursor> Created(std::unique_ptr<TestLocalCursor> cursor,
                                                  TQBXFieldDefs& fields,
                                                  TQBXIndexDefs* indexes = nullptr,
                                                  TQBXConstraintDefs* constraints = nullptr) {
    // CreateTable takes its definitions by reference, so empty local lists stand in when the
    // caller passes no indexes or constraints.
    TQBXIndexDefs no_indexes;
    TQBXConstraintDefs no_constraints;
    cursor->CreateTable(fields, indexes ? *indexes : no_indexes,
                        constraints ? *constraints : no_constraints);
    cursor->Open();
    return cursor;
  }
  // Names the flag handed to InitRecord: kApplied fills the new record with the fields' default
  // values before fill runs.
  enum class Defaults { kNone, kApplied };
  // Posts a new record that fill sets up.
  static void AddRecord(TestLocalCursor& cursor, Defaults defaults,
                        const std::function<void()>& fill) {
    cursor.BeginInsert();
    cursor.InitRecord(cursor.RecordBuffer, defaults == Defaults::kApplied);
    // The values go in after InitRecord, which would otherwise overwrite them, and before
    // PostRecord, which stores the record.
    fill();
    cursor.PostRecord(true);
    EXPECT_EQ(cursor.Status, kCursorStatusOk) << cursor.ErrorText;
  }

  // A memory table with one field of each kind the script writes
  // differently, keys, constraints and two records (the second holding only
  // its defaults).
  std::unique_ptr<TestLocalCursor> EveryTypeTable() {
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvAutoIncInteger);
    AddField(fields, "Code", kAdvChar, 4);
    // The quote inside the default has to come out doubled, both in the DEFAULT clause and in the
    // second record, which takes this value.
    AddField(fields, "Name", kAdvVarchar, 20).DefaultValue.SetAsString("it's");
    AddField(fields, "WCode", kAdvWideChar, 3);
    AddField(fields, "WName", kAdvWideVarchar, 10);
    AddField(fields, "Tiny", kAdvShortInt);
    AddField(fields, "Small", kAdvSmallInt);
    // The default lies within the check range of -10 to 10 set below, so a record holding only
    // defaults can still be posted.
    AddField(fields, "Count", kAdvInteger).DefaultValue.SetAsInteger(-5);
    AddField(fields, "Big", kAdvLargeInt);
    AddField(fields, "Octet", kAdvByte);
    AddField(fields, "Unsigned16", kAdvWord);
    AddField(fields, "Unsigned32", kAdvCardinal);
    TQBXFieldDef& sequence = AddField(fields, "Seq", kAdvAutoIncLargeInt);
    // The initial value is where counting starts, not the first value given out: with 100 and an
    // increment of 10 the two records get 110 and 120. ID follows the same rule from 0 by 1 and
    // gets 1 and 2.
    sequence.AutoIncInitialValue = 100;
    sequence.AutoIncIncrement = 10;
    sequence.AutoIncMinValue = 50;
    sequence.AutoIncMaxValue = 1000;
    sequence.AutoIncCycled = true;
    AddField(fields, "Ratio", kAdvSingle);
    AddField(fields, "Score", kAdvDouble).DefaultValue.SetAsDouble(0.25);
    AddField(fields, "Precise", kAdvExtended);
    AddField(fields, "Flag", kAdvBoolean);
    AddField(fields, "Money", kAdvCurrency);
    AddField(fields, "Born", kAdvDate);
    AddField(fields, "At", kAdvTime);
    AddField(fields, "Stamp", kAdvDateTime);
    AddField(fields, "Raw", kAdvBytes, 3);
    AddField(fields, "VarRaw", kAdvVarBytes, 8);
    TQBXFieldDef& data = AddField(fields, "Data", kAdvBlob);
    data.BlobBlockSize = 64;
    // Algorithm 1 is written by name as ZLIB and the mode as a number. Note sets none of these
    // options, so its line shows the defaults: block size 102400, NONE and 0.
    data.BlobCompressionAlgorithm = 1;
    data.BlobCompressionMode = 6;
    AddField(fields, "Note", kAdvMemo);
    TQBXIndexDefs indexes;
    TQBXIndexDef& primary = indexes.AddIndexDef();
    // The primary index appears in the script only as the PRIMARY KEY line of the table; no CREATE
    // INDEX is written for it.
    primary.Name = "PK";
    primary.Primary = primary.Unique = true;
    primary.Columns.push_back({"ID", false, false});
    TQBXIndexDef& by_name = indexes.AddIndexDef();
    by_name.Name = "ByName";
    by_name.Unique = true;
    // With both flags set the column is written with DESC and NOCASE; with both clear, as for
    // Count, only the name is written.
    by_name.Columns.push_back({"Name", true, true});
    by_name.Columns.push_back({"Count", false, false});
    TQBXConstraintDefs constraints;
    TQBXConstraintDefPrimary& key = constraints.AddPrimaryKey();
    key.Name = "PK";
    key.Reference3.Name = "PK";
    key.Columns.push_back({"ID", 0});
    TQBXConstraintDefNotNull& not_null = constraints.AddNotNull();
    not_null.Name = "NameRequired";
    // The case differs from the field's name on purpose of the check: NOT NULL must still land on
    // Name, so the match cannot depend on case.
    not_null.Reference3.Name = "NAME";
    TQBXConstraintDefCheck& check = constraints.AddCheck();
    check.Name = "CountRange";
    check.Reference3.Name = "Count";
    // The bounds are not written as a separate constraint but as MINVALUE and MAXVALUE on the line
    // of Count.
    check.MinValue.SetAsInteger(-10);
    check.MaxValue.SetAsInteger(10);

    auto cursor = Created(MemoryCursor("Every"), fields, &indexes, &constraints);
    // The referenced table need not exist for the text; the cursor's copy
    // of the definitions is what is written.
    TQBXConstraintDefForeignKey& owner = cursor->CursorConstraintDefs->AddForeignKey();
    owner.Name = "Owner";
    owner.Reference1.Name = "People";
    owner.Columns.push_back({"Count", 0});
    owner.Columns.push_back({"Name", 0});
    owner.DeleteRule = kRuleCascade;
    owner.UpdateRule = kRuleSetNull;
    owner.MatchType = kMatchFull;
    TQBXConstraintDefForeignKey& loose = cursor->CursorConstraintDefs->AddForeignKey();
    loose.Name = "Loose";
    loose.Reference1.Name = "Other";
    loose.Columns.push_back({"Big", 0});
    // Loose sets neither a delete rule nor a match type, so the script has no ON DELETE and no
    // MATCH for it. The place of the match text stays empty, which is why two spaces follow Other
    // in the expected text.
    loose.UpdateRule = kRuleNoAction;

    AddRecord(*cursor, Defaults::kApplied, [&] {
      cursor->SetText("Code", "ab");
      cursor->SetText("Name", "O'Brien");
      cursor->SetText("WCode", "xyz");
      cursor->SetText("WName", "wide");
      cursor->SetInt("Tiny", -7);
      cursor->SetInt("Small", 300);
      cursor->SetInt("Count", 9);
      // Too large for 32 bits, so the value shows that the full 64 bits reach the script.
      cursor->SetInt("Big", -9000000000);
      // This and the next two values are at or near the top of their unsigned ranges. Read as
      // signed numbers of the same width they would come out negative, 255 as -1 for example.
      cursor->SetInt("Octet", 255);
      cursor->SetInt("Unsigned16", 65535);
      cursor->SetInt("Unsigned32", 4000000000);
      // A single must be written with the digits a single needs, giving 0.1; widened to a double
      // first it would show as 0.10000000149011612.
      Set(*cursor, "Ratio", [](TQBXVariant& v) { v.SetAsSingle(0.1f); });
      Set(*cursor, "Score", [](TQBXVariant& v) { v.SetAsDouble(1.5); });
      Set(*cursor, "Precise", [](TQBXVariant& v) { v.SetAsExtended(1e-7L); });
      Set(*cursor, "Flag", [](TQBXVariant& v) { v.SetAsBoolean(true); });
      Set(*cursor, "Money", [](TQBXVariant& v) { v.SetAsCurrency(12.5); });
      Set(*cursor, "Born", [](TQBXVariant& v) { v.SetAsDate(EncodeDate(2024, 2, 29)); });
      // Hours, minutes, seconds and milliseconds are written without leading zeros, as 7:5:3:20. A
      // time has no day of its own, so the script gives it day zero, 12/30/1899.
      Set(*cursor, "At", [](TQBXVariant& v) { v.SetAsTime(EncodeTime(7, 5, 3, 20)); });
      Set(*cursor, "Stamp", [](TQBXVariant& v) {
        v.SetAsDateTime(CombineDateTime(EncodeDate(1999, 12, 31), EncodeTime(23, 59, 58, 999)));
    });
    Set(*cursor, "Raw", [](TQBXVariant& v) { v.SetData("\x01\x02\xff", 3, true, kBaseBytes); });
    // Stored as the length word, then the bytes.
    Set(*cursor, "VarRaw", [](TQBXVariant& v) { v.SetData("\x02\x00hi", 4, true, kBaseVarBytes); });
    // The length is passed explicitly because the value starts with a NUL byte, at which a plain C
    // string would end. All five bytes must appear, as AGJpbv8=.
    cursor->WriteBlob("Data", std::string("\0bin\xff", 5));
    cursor->WriteBlob("Note", "a memo");
    });
    // Nothing is filled in, so the record holds its defaults 'it''s', -5 and 0.25 and the two
    // sequence values; every other field must be written as NULL.
    AddRecord(*cursor, Defaults::kApplied, [] {});
    return cursor;
  }
};

TEST_F(SQLScriptTest, EveryFieldTypeKeyAndRecordIsWritten) {
  auto cursor = EveryTypeTable();
  TQBXSQLScriptOptions options;
  // Both drop options are off by default. The table's DROP goes before CREATE TABLE, while the
  // index's DROP goes right before its own CREATE INDEX, after the table exists.
  options.DropTableFirst = options.DropIndexesFirst = true;
  EXPECT_EQ(Shown(cursor->GetSQLScript(options)), R"(DROP TABLE MEMORY Every CASCADE;
CREATE TABLE MEMORY Every (
⇥ID  AUTOINC (AUTOINCINTEGER INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),
⇥Code CHAR (4),
⇥Name STRING (20) DEFAULT 'it''s' NOT NULL,
⇥WCode WIDECHAR (3),
⇥WName WIDESTRING (10),
⇥Tiny SIGNEDINT8,
⇥Small SIGNEDINT16,
⇥Count SIGNEDINT32 DEFAULT -5 MINVALUE -10 MAXVALUE 10,
⇥Big SIGNEDINT64,
⇥Octet UNSIGNEDINT8,
⇥Unsigned16 UNSIGNEDINT16,
⇥Unsigned32 UNSIGNEDINT32,
⇥Seq  AUTOINC (AUTOINCLARGEINT INITIALVALUE 100 INCREMENT 10 MINVALUE 50 MAXVALUE 1000 CYCLED),
⇥Ratio SINGLE,
⇥Score FLOAT DEFAULT 0.25,
⇥Precise EXTENDED,
⇥Flag LOGICAL,
⇥Money CURRENCY,
⇥Born DATE,
⇥At TIME,
⇥Stamp DATETIME,
⇥Raw BYTES (3),
⇥VarRaw VARBYTES (8),
⇥Data BLOB BLOBBLOCKSIZE 64 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 6,
⇥Note MEMO BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,
PRIMARY KEY PK (ID),
FOREIGN KEY Owner (Count, Name) REFERENCES People MATCH FULL ON DELETE CASCADE ON UPDATE SET NULL,
FOREIGN KEY Loose (Big) REFERENCES Other  ON UPDATE NO ACTION
);
DROP INDEX IF EXISTS MEMORY Every.ByName;
CREATE UNIQUE INDEX ByName ON MEMORY Every (
⇥Name DESC NOCASE,
⇥Count
);
INSERT INTO MEMORY Every VALUES (
⇥1,
⇥'ab',
⇥'O''Brien',
⇥'xyz',
⇥'wide',
⇥-7,
⇥300,
⇥9,
⇥-9000000000,
⇥255,
⇥65535,
⇥4000000000,
⇥110,
⇥0.1,
⇥1.5,
⇥1E-7,
⇥TRUE,
⇥12.5,
⇥TODATE('2/29/2024 0:0:0:0','M/D/YYYY H24:N:S:Z'),
⇥TODATE('12/30/1899 7:5:3:20','M/D/YYYY H24:N:S:Z'),
⇥TODATE('12/31/1999 23:59:58:999','M/D/YYYY H24:N:S:Z'),
⇥TOBLOB ('AQL/',MIME64),
⇥TOBLOB ('aGk=',MIME64),
⇥TOBLOB ('AGJpbv8=',MIME64),
⇥TOBLOB ('YSBtZW1v',MIME64)
);
INSERT INTO MEMORY Every VALUES (
⇥2,
⇥NULL,
⇥'it''s',
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥-5,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥120,
⇥NULL,
⇥0.25,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL,
⇥NULL
);
)");
}

TEST_F(SQLScriptTest, BracketedNamesDoubleTheirClosingBracket) {
  TQBXFieldDefs fields;
  AddField(fields, "a]b", kAdvInteger);
  AddField(fields, "x; DROP", kAdvVarchar, 30);
  TQBXIndexDefs indexes;
  TQBXIndexDef& index = indexes.AddIndexDef();
  index.Name = "i]";
  index.Columns.push_back({"a]b", false, false});
  // A temporary table is written without the MEMORY word that the memory tables in the other tests
  // carry.
  auto cursor = Created(TemporaryCursor("t]x"), fields, &indexes);
  AddRecord(*cursor, Defaults::kNone, [&] {
    cursor->SetInt("a]b", 1);
    // The text tries to close the literal early. Its quote is doubled inside the enclosing quotes,
    // giving ''');--', so the rest stays part of the value.
    cursor->SetText("x; DROP", "');--");
  });
  TQBXSQLScriptOptions options;
  // Brackets go around every name, and only a closing bracket inside a name is doubled: i] becomes
  // [i]]]. Without brackets, "x; DROP" could not be read as a single column name.
  options.BracketNames = true;
  options.DropIndexesFirst = true;
  EXPECT_EQ(Shown(cursor->GetSQLScript(options)), R"(CREATE TABLE [t]]x] (
⇥[a]]b] SIGNEDINT32,
⇥[x; DROP] STRING (30)
);
DROP INDEX IF EXISTS [t]]x].[i]]];
CREATE INDEX [i]]] ON [t]]x] (
⇥[a]]b]
);
INSERT INTO [t]]x] VALUES (
⇥1,
⇥''');--'
);
)");
}

TEST_F(SQLScriptTest, OptionsChooseTheParts) {
  auto cursor = MemoryTable({1});
  struct Case {
    const char* what;
    TQBXSQLScriptOptions options;
    std::string script;
  };
  // Dropping has no effect unless the table is created as well. Leaving out BLOB values makes the
  // value list shorter than the table, so the columns must then be named; with all values present
  // the list is left out and the empty Data field is written as NULL.
  const std::vector<Case> cases = {
      {"nothing", Only([](TQBXSQLScriptOptions&) {}), ""},
      {"drop only with the table", Only([](TQBXSQLScriptOptions& o) { o.DropTableFirst = true; }),
       ""},
      {"records without BLOBs list their columns",
       Only([](TQBXSQLScriptOptions& o) {
         o.InsertRecords = true;
         o.IncludeBlobValues = false;
       }),
       "INSERT INTO MEMORY T (ID, Name) VALUES (\n⇥1,\n⇥'n1'\n);\n"},
      {"records with BLOBs list none", Only([](TQBXSQLScriptOptions& o) { o.InsertRecords = true; }),
       "INSERT INTO MEMORY T VALUES (\n⇥1,\n⇥'n1',\n⇥NULL\n);\n"},
      {"indexes skip the primary one", Only([](TQBXSQLScriptOptions& o) { o.CreateIndexes = true; }),
       "CREATE INDEX ByName ON MEMORY T (\n⇥Name\n);\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(cursor->GetSQLScript(c.options)), c.script) << c.what;
  }
}

TEST_F(SQLScriptTest, NumbersUseAPointWhateverTheSettings) {
  platform::FormatSettings comma;
  // A decimal comma in the script would turn 2.5 into two values of the VALUES list.
  comma.decimal_separator = ',';
  comma.thousand_separator = '.';
  comma.true_word = "Wahr";
  platform::InstallFormatSettings(&comma);
  struct Restore {
    // The settings are installed for the process, so they must be reset however the test ends.
    // This object is declared after comma and therefore destroyed before it, which resets them
    // while comma still exists.
    ~Restore() { platform::InstallFormatSettings(nullptr); }
  } restore;
  TQBXFieldDefs fields;
  AddField(fields, "F", kAdvDouble).DefaultValue.SetAsDouble(2.5);
  AddField(fields, "S", kAdvSingle);
  AddField(fields, "C", kAdvCurrency);
  AddField(fields, "B", kAdvBoolean);
  auto cursor = Created(MemoryCursor("N"), fields);
  AddRecord(*cursor, Defaults::kApplied, [&] {
    // Large enough for a thousand separator, which must not appear in the script.
    Set(*cursor, "S", [](TQBXVariant& v) { v.SetAsSingle(-1234.5f); });
    // All four decimals must survive, and in plain notation: 0.0001, not an exponent form such as
    // the 1E-7 written for the extended field in the full table.
    Set(*cursor, "C", [](TQBXVariant& v) { v.SetAsCurrency(0.0001); });
    Set(*cursor, "B", [](TQBXVariant& v) { v.SetAsBoolean(false); });
  });
  EXPECT_EQ(Shown(cursor->GetSQLScript(TQBXSQLScriptOptions())), R"(CREATE TABLE MEMORY N (
⇥F FLOAT DEFAULT 2.5,
⇥S SINGLE,
⇥C CURRENCY,
⇥B LOGICAL
);
INSERT INTO MEMORY N VALUES (
⇥2.5,
⇥-1234.5,
⇥0.0001,
⇥FALSE
);
)");
}

TEST_F(SQLScriptTest, FloatsKeepEveryDigitTheyHold) {
  TQBXFieldDefs fields;
  AddField(fields, "F", kAdvDouble);
  auto cursor = Created(MemoryCursor("R"), fields);
  // The sum needs 17 significant digits to be told from 0.3, while a third needs only 16, so a
  // fixed digit count would lose one or pad the other. The last value checks the exponent form,
  // 1E300 with no plus sign.
  for (const double value : {0.1 + 0.2, 1.0 / 3.0, 1e300}) {
    AddRecord(*cursor, Defaults::kNone,
              [&] { Set(*cursor, "F", [&](TQBXVariant& v) { v.SetAsDouble(value); }); });
  }
  EXPECT_EQ(Shown(cursor->GetSQLScript(Only([](TQBXSQLScriptOptions& o) { o.InsertRecords = true; }))),
            "INSERT INTO MEMORY R VALUES (\n⇥0.30000000000000004\n);\n"
            "INSERT INTO MEMORY R VALUES (\n⇥0.3333333333333333\n);\n"
            "INSERT INTO MEMORY R VALUES (\n⇥1E300\n);\n");
}

// A variable byte string is written as its content alone, never its length
// word; a fixed one as all its bytes. NUL bytes stay.
TEST_F(SQLScriptTest, ByteStringsAreWrittenAsTheirBytes) {
  struct Case {
    std::string fixed;     // stored bytes of BYTES(3)
    std::string variable;  // stored form of VARBYTES(6): length word, bytes
    std::string script;    // the two values as written
  };
  // The length word has its low byte first. Length 0 is written as NULL, but length 1 followed by
  // a NUL byte is a real value, AA==. In the last case the field's six stored bytes are two of
  // length and four of content, so a claimed length of 9 yields just wxyz.
  const std::vector<Case> cases = {
      {std::string("\0\0\0", 3), std::string("\0\0", 2), "TOBLOB ('AAAA',MIME64),\n⇥NULL"},
      {"abc", std::string("\x01\0\0", 3), "TOBLOB ('YWJj',MIME64),\n⇥TOBLOB ('AA==',MIME64)"},
      {std::string("\0b\0", 3), std::string("\x02\0hi", 4), "TOBLOB ('AGIA',MIME64),\n⇥TOBLOB ('aGk=',MIME64)"},
      {"\xff\xfe\xfd", std::string("\x04\0\0a\0b", 6),
       "TOBLOB ('//79',MIME64),\n⇥TOBLOB ('AGEAYg==',MIME64)"},
      // A length beyond the field is cut to what it holds.
      {"xyz", std::string("\x09\0wxyz", 6), "TOBLOB ('eHl6',MIME64),\n⇥TOBLOB ('d3h5eg==',MIME64)"},
  };
  TQBXFieldDefs fields;
  AddField(fields, "R", kAdvBytes, 3);
  AddField(fields, "V", kAdvVarBytes, 6);
  auto cursor = Created(MemoryCursor("B"), fields);
  std::string expected;
  for (const Case& c : cases) {
    AddRecord(*cursor, Defaults::kNone, [&] {
      Set(*cursor, "R", [&](TQBXVariant& v) {
        // The size comes from the string object, so NUL bytes inside the value do not cut it
        // short.
        v.SetData(c.fixed.data(), static_cast<std::int32_t>(c.fixed.size()), true, kBaseBytes);
      });
      Set(*cursor, "V", [&](TQBXVariant& v) {
        v.SetData(c.variable.data(), static_cast<std::int32_t>(c.variable.size()), true,
                  kBaseVarBytes);
      });
    });
    // The expected text grows in the order of insertion, which is also the order in which the
    // script lists the records.
    expected += "INSERT INTO MEMORY B VALUES (\n⇥" + c.script + "\n);\n";
  }
  EXPECT_EQ(Shown(cursor->GetSQLScript(Only([](TQBXSQLScriptOptions& o) { o.InsertRecords = true; }))),
            expected);
}

TEST_F(SQLScriptTest, RecordsAreThoseTheFilterAdmits) {
  auto cursor = MemoryTable({1, 2, 3, 4});
  // The filter stays set on the cursor while the script is made, so rows 1 and 2 are passed over
  // and only 3 and 4 are written.
  cursor->SetFilter("ID > 2", false, false);
  const std::string script = Shown(cursor->GetSQLScript(Only([](TQBXSQLScriptOptions& o) {
    o.InsertRecords = true;
    o.IncludeBlobValues = false;
  })));
  EXPECT_EQ(script,
            "INSERT INTO MEMORY T (ID, Name) VALUES (\n⇥3,\n⇥'n3'\n);\n"
            "INSERT INTO MEMORY T (ID, Name) VALUES (\n⇥4,\n⇥'n4'\n);\n");
}

// On each storage engine, file tables with their read-ahead included.
class SQLScriptEngineTest : public LocalCursorEngineTest {};
INSTANTIATE_TEST_SUITE_P(Engines, SQLScriptEngineTest, ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

TEST_P(SQLScriptEngineTest, RecordsAndBlobsAreWrittenAndTheCursorStaysWhereItWas) {
  auto cursor = Table({1, 2, 3});
  ASSERT_TRUE(cursor->Find(1));
  cursor->Edit();
  cursor->WriteBlob("Data", "kept");
  // The argument is false because an existing row is changed; the inserts in these tests pass
  // true.
  cursor->PostRecord(false);
  ASSERT_EQ(cursor->Status, kCursorStatusOk);
  // Leaves the cursor in the middle of the table. The script must still begin with row 1, and the
  // cursor must be back on row 2 afterwards.
  ASSERT_TRUE(cursor->Find(2));
  // Kept to show that the caller's own buffer is in place again after the script, not merely one
  // with equal contents.
  std::uint8_t* const buffer = cursor->RecordBuffer;
  const std::string script =
      Shown(cursor->GetSQLScript(Only([](TQBXSQLScriptOptions& o) { o.InsertRecords = true; })));
  const std::string table = cursor->InMemory ? "MEMORY T" : "T";
  EXPECT_EQ(script, "INSERT INTO " + table + " VALUES (\n⇥1,\n⇥'n1',\n⇥TOBLOB ('a2VwdA==',MIME64)\n);\n" +
                        "INSERT INTO " + table + " VALUES (\n⇥2,\n⇥'n2',\n⇥NULL\n);\n" +
                        "INSERT INTO " + table + " VALUES (\n⇥3,\n⇥'n3',\n⇥NULL\n);\n");
  // The BLOB of row 1 was opened for reading while the script was made, and no such stream may
  // stay open.
  EXPECT_EQ(cursor->OpenBlobCount(), 0u);
  EXPECT_EQ(cursor->RecordBuffer, buffer);
  EXPECT_EQ(cursor->Int("ID"), 2);
  // Reading on gives row 3, so the position in the table was restored along with the buffer's
  // contents.
  ASSERT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
  EXPECT_EQ(cursor->Int("ID"), 3);
}

TEST_F(SQLScriptTest, RecordsAreNotWrittenWhileOneIsEdited) {
  auto cursor = MemoryTable({1, 2});
  ASSERT_TRUE(cursor->Find(1));
  cursor->Edit();
  // Default options include the records, and that is the part refused during an edit, before any
  // text is returned.
  const TQBXSQLScriptOptions everything;
  EXPECT_EQ(Raised([&] { cursor->GetSQLScript(everything); }).message,
            "Cannot write the records of a table while a record is being edited - Native error: "
            "11396");
  // The definitions alone touch no record.
  EXPECT_NE(cursor->GetSQLScript(Only([](TQBXSQLScriptOptions& o) { o.CreateTable = true; })), "");
  // Once the edit is cancelled the same options succeed, so the refusal depends on the cursor's
  // state and leaves nothing behind.
  cursor->CancelEdit(false);
  EXPECT_NE(cursor->GetSQLScript(everything).find("INSERT"), std::string::npos);
  // A BLOB being written is an edit as well.
  cursor->OpenBlob(false, cursor->FieldNo("Data"), kBlobWrite);
  // No Edit was called here; the open write stream alone is enough to have the records refused
  // with the same code.
  EXPECT_EQ(Raised([&] { cursor->GetSQLScript(everything); }).code, 11396);
}

}  // namespace
}  // namespace qbx::local_cursor_testing
