// Every declared type the engine maps onto a host field: values written
// through the host fields come back the same after the table is closed
// and opened again; NULLs, the types' limits, and texts cut on a character
// boundary.
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/base/runtime_errors.h"
#include "dataset_base/binary_fields.h"
#include "dataset_base/date_fields.h"
#include "dataset_base/date_time.h"
#include "dataset_base/text_fields.h"
#include "platform/format_settings.h"
#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

// Drives round-trip tests of field types from one table of cases. A case pairs a declared column
// with a closure that writes the host field and one that checks what is read back, so a row added
// to Cases() gets its own column in the fixture's table and takes part in the round-trip and
// host-read tests without further code. The fixture builds and opens a new disk table for each
// test; the tests append, post, and often close and reopen before reading. Separate tests cover
// refused values, locale settings, the host types, over-long byte strings and counters, which the
// write-then-check pairs cannot express.
struct TypeCase {
  std::string field;
  AdvancedFieldType type;
  // Counts bytes for the narrow texts and byte strings and UTF-16 units for the wide texts; the
  // types of fixed width pass 0.
  std::int32_t size;
  std::function<void(host::TField&)> write;
  std::function<void(host::TField&)> check;  // EXPECTs on the value read back
};

host::TDateTime Date(int y, int m, int d) { return host::EncodeDate(y, m, d).value(); }
host::TDateTime Time(int h, int n, int s, int ms) { return host::EncodeTime(h, n, s, ms).value(); }

auto SetInt(std::int64_t v) {
  return [v](host::TField& f) { f.SetAsLargeInt(v); };
}
auto ExpectInt(std::int64_t v) {
  return [v](host::TField& f) { EXPECT_EQ(f.AsLargeInt(), v) << f.FieldName(); };
}
auto SetFloat(double v) {
  return [v](host::TField& f) { f.SetAsFloat(v); };
}
// Compares exactly, with no tolerance, so a case must expect the value after the stored type has
// rounded it: FSingle writes 0.1 and expects 0.1f widened back to double, which differs from 0.1.
auto ExpectFloat(double v) {
  return [v](host::TField& f) { EXPECT_EQ(f.AsFloat(), v) << f.FieldName(); };
}
auto SetDateTime(host::TDateTime v) {
  return [v](host::TField& f) { f.SetAsDateTime(v); };
}
// A TDateTime counts days, so 1e-9 is 0.0864 ms while an error of one whole millisecond is about
// 1.16e-8 and fails. Rounding in the sum of a date and a time stays far below that: near 36,525
// days, the end of 1999, neighbouring doubles lie about 7.3e-12 apart.
auto ExpectDateTime(host::TDateTime v) {
  // Within a tenth of a millisecond: the stored forms keep whole milliseconds.
  return [v](host::TField& f) { EXPECT_NEAR(f.AsDateTime(), v, 1e-9) << f.FieldName(); };
}
auto SetText(std::string v) {
  return [v](host::TField& f) { f.SetAsString(v); };
}
auto ExpectText(std::string v) {
  return [v](host::TField& f) { EXPECT_EQ(f.AsString(), v) << f.FieldName(); };
}
// The cast to a reference throws std::bad_cast when the engine has mapped the column to another
// field class, so the writer also tests the mapping.
auto SetWide(std::u16string v) {
  return [v](host::TField& f) { dynamic_cast<host::TWideStringField&>(f).SetAsWideString(v); };
}
// A mismatch reports the field's name but not the two texts, since EXPECT_TRUE sees just the
// result of the comparison.
auto ExpectWide(std::u16string v) {
  return [v](host::TField& f) {
    EXPECT_TRUE(dynamic_cast<host::TWideStringField&>(f).AsWideString() == v) << f.FieldName();
  };
}
auto SetBytes(std::vector<std::uint8_t> v) {
  return [v](host::TField& f) { dynamic_cast<host::TBytesField&>(f).SetAsBytes(v); };
}
auto ExpectBytes(std::vector<std::uint8_t> v) {
  return [v](host::TField& f) { EXPECT_EQ(dynamic_cast<host::TBytesField&>(f).AsBytes(), v) << f.FieldName(); };
}

// Each declared type with a value at or near its limit.
const std::vector<TypeCase>& Cases() {
  // Built once and shared by the fixture and the tests. Names become column names and must differ,
  // hence FDate2 beside FDate. In FWideChar the last character takes two UTF-16 units, so "ab"
  // plus the pair needs 4 where 3 fit, and the whole pair is dropped instead of half of it.
  // FWideVarchar fills its 4 units exactly. FVarBytes holds fewer bytes than it could, to show
  // that the length is kept and no padding comes back.
  static const std::vector<TypeCase> cases = {
      {"FChar", kAdvChar, 5, SetText("abc"), ExpectText("abc")},
      // "é" is two bytes: the fifth byte would split it.
      {"FVarchar", kAdvVarchar, 5, SetText("abcd\xC3\xA9"), ExpectText("abcd")},
      {"FWideChar", kAdvWideChar, 3, SetWide(u"ab\U0001F600"), ExpectWide(u"ab")},
      {"FWideVarchar", kAdvWideVarchar, 4, SetWide(u"w\u00E9rt"), ExpectWide(u"w\u00E9rt")},
      {"FShortInt", kAdvShortInt, 0, SetInt(-128), ExpectInt(-128)},
      {"FSmallInt", kAdvSmallInt, 0, SetInt(INT16_MIN), ExpectInt(INT16_MIN)},
      {"FInteger", kAdvInteger, 0, SetInt(INT32_MIN), ExpectInt(INT32_MIN)},
      {"FLargeInt", kAdvLargeInt, 0, SetInt(INT64_MAX), ExpectInt(INT64_MAX)},
      {"FByte", kAdvByte, 0, SetInt(255), ExpectInt(255)},
      {"FWord", kAdvWord, 0, SetInt(65535), ExpectInt(65535)},
      {"FCardinal", kAdvCardinal, 0, SetInt(4294967295LL), ExpectInt(4294967295LL)},
      {"FSingle", kAdvSingle, 0, SetFloat(0.1), ExpectFloat(static_cast<double>(0.1f))},
      {"FDouble", kAdvDouble, 0, SetFloat(0.1), ExpectFloat(0.1)},
      {"FExtended", kAdvExtended, 0, SetFloat(1.0 / 3.0), ExpectFloat(1.0 / 3.0)},
      {"FBoolean", kAdvBoolean, 0, [](host::TField& f) { f.SetAsBoolean(true); },
       [](host::TField& f) { EXPECT_TRUE(f.AsBoolean()); }},
      {"FCurrency", kAdvCurrency, 0, SetFloat(1234.5678), ExpectFloat(1234.5678)},
      {"FDate", kAdvDate, 0, SetDateTime(Date(1, 1, 1)), ExpectDateTime(Date(1, 1, 1))},
      {"FDate2", kAdvDate, 0, SetDateTime(Date(2024, 2, 29)), ExpectDateTime(Date(2024, 2, 29))},
      {"FTime", kAdvTime, 0, SetDateTime(Time(23, 59, 59, 999)), ExpectDateTime(Time(23, 59, 59, 999))},
      {"FDateTime", kAdvDateTime, 0, SetDateTime(Date(1999, 12, 31) + Time(13, 14, 15, 160)),
       ExpectDateTime(Date(1999, 12, 31) + Time(13, 14, 15, 160))},
      {"FTimeStamp", kAdvTimeStamp, 0, SetDateTime(Date(2038, 1, 19) + Time(3, 14, 7, 999)),
       ExpectDateTime(Date(2038, 1, 19) + Time(3, 14, 7, 999))},
      {"FBytes", kAdvBytes, 4, SetBytes({0, 1, 254, 255}), ExpectBytes({0, 1, 254, 255})},
      {"FVarBytes", kAdvVarBytes, 6, SetBytes({9, 8}), ExpectBytes({9, 8})},
  };
  return cases;
}

class FieldTypesTest : public DataSetTest {
 protected:
  // Creates the table before opening it, with ID first and then one column per case in the order
  // of Cases(). ID belongs to no case, so tests can tell records apart even when the case fields
  // are NULL.
  FieldTypesTest() {
    database_ = DiskDatabase("DB", "types.qbd");
    CreateTable(*database_, "Types", [](TQBXFieldDefs& fields) {
      AddField(fields, "ID", kAdvInteger);
      for (const TypeCase& c : Cases()) AddField(fields, c.field, c.type, c.size);
    });
    table_ = std::make_unique<TestTable>("DB", "Types");
    table_->Open();
  }

  // Declared before table_, because members are destroyed in reverse order: the data set goes
  // first, while its database still exists.
  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TestTable> table_;
};

// Record 1 gets a value in every case field; record 2 gets just its ID, so its other fields must
// read as NULL and not as leftovers of record 1.
TEST_F(FieldTypesTest, ValuesComeBackAfterCloseAndReopen) {
  table_->Append();
  table_->FieldByName("ID")->SetAsInteger(1);
  for (const TypeCase& c : Cases()) c.write(*table_->FieldByName(c.field));
  table_->Post();
  table_->Append();
  table_->FieldByName("ID")->SetAsInteger(2);
  table_->Post();
  // Without closing and reopening, the checks could be met by buffers still held from the edit and
  // would say nothing about what was stored.
  table_->Close();
  table_->Open();
  table_->First();
  for (const TypeCase& c : Cases()) c.check(*table_->FieldByName(c.field));
  table_->Next();
  EXPECT_EQ(table_->FieldByName("ID")->AsInteger(), 2);
  for (const TypeCase& c : Cases()) EXPECT_TRUE(table_->FieldByName(c.field)->IsNull()) << c.field;
}

// The host's reads of a field (its text read straight from the record, its
// buffer, its NULL test) agree with each other and with the engine's value
// of the field: values at the types' limits, NULLs, empty and full-size
// texts, texts cut on a character boundary, while browsing and while
// editing, through a projection of some fields in another order, on disk
// and in memory.
TEST_F(FieldTypesTest, TheHostsReadsOfAFieldAgreeWithTheEnginesValue) {
  // Reads the field the way a host control does, through its raw buffer. The extra zero byte keeps
  // the text terminated even when the data fills DataSize(), and strnlen stops at Size() at the
  // latest. A false result from GetData means NULL and gives the same marker that check_record
  // uses.
  const auto buffer_text = [](host::TField& f) {
    std::vector<char> bytes(static_cast<std::size_t>(f.DataSize()) + 1, '\0');
    if (!f.GetData(bytes.data())) return std::string("<null>");
    return std::string(bytes.data(), strnlen(bytes.data(), static_cast<std::size_t>(f.Size())));
  };
  // Checks the current record; gives each field's text by name.
  const auto check_record = [&](TestTable& table, const std::string& where) {
    std::map<std::string, std::string> texts;
    for (int i = 0; i < table.FieldCount(); ++i) {
      host::TField& f = *table.Fields()[i];
      SCOPED_TRACE(where + ", field " + f.FieldName());
      TQBXVariant value;
      // Host field numbers start at 1 and the engine's positions at 0, hence the subtraction.
      // Going by FieldNo() and not by the loop index ties the engine's value to the field that is
      // being read.
      table.GetFieldValue(value, f.FieldNo() - 1, TQBXFieldNumbering::kCursorFields,
                          TQBXValueCopy::kCopy);
      EXPECT_EQ(f.IsNull(), value.IsNull());
      const host::TFieldType type = f.DataType();
      if (type == host::ftString || type == host::ftFixedChar) {
        EXPECT_EQ(f.IsNull() ? "<null>" : f.AsString(), buffer_text(f));
        if (!value.IsNull()) {
          EXPECT_EQ(f.AsString(), value.GetAsString());
        }
      }
      if (type == host::ftInteger || type == host::ftSmallint || type == host::ftLargeint ||
          type == host::ftWord) {
        if (!value.IsNull()) {
          EXPECT_EQ(f.AsLargeInt(), value.GetAsLargeInt());
        }
        // A NULL integer has an empty text, not "0".
        EXPECT_EQ(f.AsString(), f.IsNull() ? "" : std::to_string(f.AsLargeInt()));
      }
      // The marker keeps NULL apart from an empty text, so the NULL row and the row of empty texts
      // give different maps.
      texts[f.FieldName()] = f.IsNull() ? "<null>" : f.AsString();
    }
    return texts;
  };
  // Rows: every type at its limit; every field NULL; the texts empty; the
  // texts full-size.
  const auto fill = [](TestTable& table) {
    table.Append();
    table.FieldByName("ID")->SetAsInteger(1);
    for (const TypeCase& c : Cases()) c.write(*table.FieldByName(c.field));
    table.Post();
    table.Append();
    table.FieldByName("ID")->SetAsInteger(2);
    table.Post();
    // The second text has 6 bytes: "z", the three of the euro sign, "y" and "x". Cut to the 5
    // bytes of FChar and FVarchar it leaves "z", the euro sign and "y", filling the field exactly.
    // Fields not set here stay NULL.
    for (const auto& [id, text] : {std::pair<int, std::string>{3, ""}, {4, "z\xE2\x82\xACyx"}}) {
      table.Append();
      table.FieldByName("ID")->SetAsInteger(id);
      table.FieldByName("FChar")->SetAsString(text);
      table.FieldByName("FVarchar")->SetAsString(text);
      table.Post();
    }
  };
  // The same columns as the fixture's disk table, so one set of rows and checks serves both
  // stores.
  CreateTable(MemoryDatabase(), "Types", [](TQBXFieldDefs& fields) {
    AddField(fields, "ID", kAdvInteger);
    for (const TypeCase& c : Cases()) AddField(fields, c.field, c.type, c.size);
  });
  TestTable in_memory(MemoryDatabase().DatabaseName(), "Types");
  in_memory.Open();
  const std::vector<std::string> projected = {"FWideVarchar", "FSmallInt", "FVarchar", "ID", "FChar"};
  for (TestTable* table : {table_.get(), &in_memory}) {
    const std::string store = table == &in_memory ? "memory" : "disk";
    fill(*table);
    table->Close();
    table->Open();
    std::vector<std::map<std::string, std::string>> whole_rows;
    for (table->First(); !table->Eof(); table->Next()) {
      const std::string row = store + ", row " + table->FieldByName("ID")->AsString();
      whole_rows.push_back(check_record(*table, row));
      // Puts the record in the edit state, where reads must show the changed values. The size is
      // taken after push_back, so row 1 gets an empty text and row 2 gets "ed". Cancel must bring
      // back the saved map, which also leaves the stored rows unchanged for the projection pass
      // below.
      table->Edit();
      table->FieldByName("FVarchar")->SetAsString(whole_rows.size() % 2 == 0 ? "ed" : "");
      table->FieldByName("FInteger")->Clear();
      check_record(*table, row + " while editing");
      table->Cancel();
      EXPECT_EQ(check_record(*table, row + " after the edit is cancelled"), whole_rows.back());
    }
    // An assertion that ends the test, since the projected walk below looks up whole_rows by
    // position and expects a match for each record.
    ASSERT_EQ(whole_rows.size(), 4u) << store;
    table->SetProjection(projected, std::vector<std::string>(projected.size()));
    std::size_t n = 0;
    for (table->First(); !table->Eof(); table->Next(), ++n) {
      const auto texts = check_record(*table, store + ", projected row " + std::to_string(n));
      // The size check shows that no field outside the projection is visible; the loop then
      // compares by name, as the projected order differs from the table's.
      ASSERT_EQ(texts.size(), projected.size());
      for (const auto& [name, text] : texts) EXPECT_EQ(text, whole_rows.at(n).at(name)) << name;
    }
    EXPECT_EQ(n, whole_rows.size());
  }
}

TEST_F(FieldTypesTest, ValuesOutsideTheDeclaredTypeAreRefused) {
  // Values just past a limit, such as 128 and -129 for a range of -128 to 127, plus 1e300, far
  // beyond a Single. 30 February is given as separate parts, because it has no date value that
  // SetAsDateTime could take.
  const std::vector<std::pair<std::string, std::function<void(host::TField&)>>> refused = {
      {"FShortInt", SetInt(128)},      {"FShortInt", SetInt(-129)},
      {"FByte", SetInt(256)},          {"FByte", SetInt(-1)},
      {"FCardinal", SetInt(-1)},       {"FCardinal", SetInt(4294967296LL)},
      {"FSingle", SetFloat(1e300)},
      {"FTimeStamp", [](host::TField& f) {
         host::TSQLTimeStamp no_such_day;
         no_such_day.Year = 2023;
         no_such_day.Month = 2;
         no_such_day.Day = 30;
         dynamic_cast<host::TSQLTimeStampField&>(f).SetAsSQLTimeStamp(no_such_day);
       }},
  };
  // One appended record serves all the refusals: its fields start as NULL and must still be NULL
  // after each failed write. Cancel then drops it unposted.
  table_->Append();
  for (const auto& [field, write] : refused) {
    EXPECT_ANY_THROW(write(*table_->FieldByName(field))) << field;
    EXPECT_TRUE(table_->FieldByName(field)->IsNull()) << field << " keeps its value";
  }
  table_->Cancel();
}

TEST_F(FieldTypesTest, SingleIsExactWhateverTheDecimalSeparator) {
  // A conversion that went through text would meet ',' as decimal sign and '.' as grouping sign
  // here, and could misread 1234.5678. The writes and the Post run under these settings; the
  // nullptr call takes them out before the reads and before the local object ends.
  platform::FormatSettings comma;
  comma.decimal_separator = ',';
  comma.thousand_separator = '.';
  platform::InstallFormatSettings(&comma);
  table_->Append();
  table_->FieldByName("FSingle")->SetAsFloat(1234.5678);
  table_->FieldByName("FExtended")->SetAsFloat(-2.5e-300);
  table_->Post();
  platform::InstallFormatSettings(nullptr);
  EXPECT_EQ(table_->FieldByName("FSingle")->AsFloat(), static_cast<double>(1234.5678f));
  EXPECT_EQ(table_->FieldByName("FExtended")->AsFloat(), -2.5e-300);
}

TEST_F(FieldTypesTest, FieldDefinitionsShowTheHostTypes) {
  struct Expected {
    std::string field;
    host::TFieldType type;
  };
  // Narrow types widen to the next host type that holds their range: an unsigned 32-bit value up
  // to 4294967295 needs ftLargeint. The host type therefore admits values the declared type does
  // not, such as 128 in FShortInt, and the engine must check the range itself.
  const std::vector<Expected> expected = {
      {"FShortInt", host::ftSmallint}, {"FByte", host::ftWord},       {"FCardinal", host::ftLargeint},
      {"FSingle", host::ftFloat},      {"FExtended", host::ftFloat},   {"FWideVarchar", host::ftWideString},
      {"FTimeStamp", host::ftTimeStamp}, {"FChar", host::ftFixedChar},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(table_->FieldByName(e.field)->DataType(), e.type) << e.field;
  }
}

// The host's length word travels inside the byte string, so a VarBytes
// field keeps two bytes less than its size, never a length it cannot hold.
TEST_F(FieldTypesTest, VarBytesKeepsWhatFitsBesideItsLength) {
  table_->Append();
  // Six bytes go into a field of size 6, whose length word takes 2, so 6 - 2 = 4 remain. The
  // excess is cut without an exception, unlike the out-of-range numbers above.
  dynamic_cast<host::TBytesField&>(*table_->FieldByName("FVarBytes")).SetAsBytes({1, 2, 3, 4, 5, 6});
  table_->Post();
  EXPECT_EQ(dynamic_cast<host::TBytesField&>(*table_->FieldByName("FVarBytes")).AsBytes(),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// AutoInc values of every width reach the host's AutoInc field by value.
TEST_F(FieldTypesTest, AutoIncValuesOfEveryWidthReadByValue) {
  const std::vector<AdvancedFieldType> types = {kAdvAutoInc,         kAdvAutoIncShortInt, kAdvAutoIncSmallInt,
                                                kAdvAutoIncInteger,  kAdvAutoIncLargeInt, kAdvAutoIncByte,
                                                kAdvAutoIncWord,     kAdvAutoIncCardinal};
  CreateTable(*database_, "Counters", [&](TQBXFieldDefs& fields) {
    // Name gives the records something to set, as the counters themselves are never written.
    // Column "A" plus i has the type types[i], and the check below relies on that pairing.
    AddField(fields, "Name", kAdvVarchar, 10);
    for (std::size_t i = 0; i < types.size(); ++i) AddField(fields, "A" + std::to_string(i), types[i]);
  });
  TestTable counters("DB", "Counters");
  counters.Open();
  for (const char* name : {"one", "two", "three"}) {
    counters.Append();
    counters.FieldByName("Name")->SetAsString(name);
    counters.Post();
  }
  counters.Close();
  counters.Open();
  // Counters start at 1 and rise by one per record, independently in each column, so the three
  // records must show 1, 2 and 3 whatever the width.
  std::int64_t expected = 1;
  for (counters.First(); !counters.Eof(); counters.Next(), ++expected) {
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(counters.FieldByName("A" + std::to_string(i))->AsLargeInt(), expected)
          << "type " << int(types[i]) << " record " << expected;
    }
  }
}

}  // namespace
}  // namespace qbx::dataset_testing
