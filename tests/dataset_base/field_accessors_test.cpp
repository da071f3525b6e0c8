/*
 * Drives the typed field accessors against a real record buffer: a value goes in through one type
 * and is read back as text, as a variant or in its raw record form. The cases are tables of a
 * column name, a write and the expected result. NewRecord supplies a freshly appended record in
 * which the fields are still null, and it also fixes the column sizes and the dataset name that
 * the expected texts depend on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataset_base/binary_fields.h"
#include "dataset_base/database_error.h"
#include "dataset_base/date_fields.h"
#include "dataset_base/numeric_fields.h"
#include "dataset_base/text_fields.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

// One record being appended, with a column of each type.
std::unique_ptr<VectorDataSet> NewRecord() {
  // The sizes matter to the cases below: S holds 5 bytes, W 4 characters, BY exactly 3 bytes and
  // VB up to 4.
  auto dataset = std::make_unique<VectorDataSet>(std::vector<ColumnSpec>{
      {"S", ftString, 5}, {"W", ftWideString, 4}, {"SI", ftSmallint}, {"I", ftInteger},
      {"WD", ftWord}, {"L", ftLargeint}, {"F", ftFloat}, {"C", ftCurrency}, {"B", ftBoolean},
      {"D", ftDate}, {"T", ftTime}, {"DT", ftDateTime}, {"TS", ftTimeStamp}, {"BY", ftBytes, 3},
      {"VB", ftVarBytes, 4}});
  // The expected error messages begin with this name, so changing it breaks the refusal cases.
  dataset->SetName("Values");
  dataset->Open();
  // Field writes are refused outside an edit or insert state, so the record has to be appended
  // first. It is not posted; the tests read it straight from the active buffer.
  dataset->Append();
  return dataset;
}

// One write and the text it must read back as. The write is a function, so a case can use
// whichever setter it wants, or several in a row.
struct AccessCase {
  const char* field;
  std::function<void(TField&)> write;
  std::string as_string;
};

TEST(FieldAccessors, WrittenValueReadsBackAsText) {
  // Text is cut to the column: 'abcdefg' becomes 'abcde' in S. The cut keeps whole UTF-8
  // characters: a, é and the euro sign take 1 + 2 + 3 = 6 bytes, one too many, so the euro sign
  // goes entirely. W counts characters, so 'héll' fits though it is 5 bytes in UTF-8. BY pads 'ab'
  // with a zero byte to its fixed 3, while VB keeps the length written. A date-time of 45365.5 is
  // noon; the whole number 45365 prints no time.
  const AccessCase cases[] = {
      {"S", [](TField& f) { f.SetAsString("abcdefg"); }, "abcde"},
      {"S", [](TField& f) { f.SetAsString("a\xC3\xA9\xE2\x82\xAC"); }, "a\xC3\xA9"},  // cut before the euro sign
      {"S", [](TField& f) { f.SetAsInteger(42); }, "42"},
      {"S", [](TField& f) { f.SetAsBoolean(true); }, "True"},
      {"W", [](TField& f) { f.SetAsString("h\xC3\xA9llo"); }, "h\xC3\xA9ll"},
      {"SI", [](TField& f) { f.SetAsInteger(-5); }, "-5"},
      {"SI", [](TField& f) { f.SetAsString("32767"); }, "32767"},
      {"WD", [](TField& f) { f.SetAsInteger(65535); }, "65535"},
      {"I", [](TField& f) { f.SetAsFloat(2.5); }, "3"},
      {"I", [](TField& f) { f.SetAsString(" -12"); }, "-12"},
      {"I", [](TField& f) { f.SetAsBoolean(true); }, "1"},
      {"L", [](TField& f) { f.SetAsString("9000000000"); }, "9000000000"},
      {"F", [](TField& f) { f.SetAsString("1.5"); }, "1.5"},
      {"F", [](TField& f) { f.SetAsFloat(0.1); }, "0.1"},
      {"F", [](TField& f) { f.SetAsInteger(7); }, "7"},
      {"C", [](TField& f) { f.SetAsCurrency(2.25); }, "2.25"},
      {"B", [](TField& f) { f.SetAsString("true"); }, "True"},
      {"B", [](TField& f) { f.SetAsString("F"); }, "False"},
      {"B", [](TField& f) { f.SetAsInteger(3); }, "True"},
      {"D", [](TField& f) { f.SetAsString("3/14/2024"); }, "3/14/2024"},
      {"T", [](TField& f) { f.SetAsString("1:02:03 PM"); }, "1:02:03 PM"},
      {"T", [](TField& f) { f.SetAsString("0:30"); }, "12:30:00 AM"},
      {"DT", [](TField& f) { f.SetAsDateTime(45365.5); }, "3/14/2024 12:00:00 PM"},
      {"DT", [](TField& f) { f.SetAsDateTime(45365); }, "3/14/2024"},
      {"TS", [](TField& f) { f.SetAsString("3/14/2024 1:02:03 AM"); }, "3/14/2024 1:02:03 AM"},
      {"BY", [](TField& f) { f.SetAsString("ab"); }, std::string("ab\0", 3)},
      {"VB", [](TField& f) { f.SetAsString("abcdef"); }, "abcd"},
      {"I", [](TField& f) { f.SetAsInteger(5); f.Clear(); }, ""},
      {"S", [](TField& f) { f.SetAsString("x"); f.SetAsVariant(Variant::Null()); }, ""},
      {"I", [](TField& f) { f.SetAsVariant(Variant(std::int64_t{9})); }, "9"},
      {"D", [](TField& f) { f.SetAsVariant(Variant::FromDateTime(2)); }, "1/1/1900"},
  };
  for (const AccessCase& c : cases) {
    // A new record per case keeps a value written by one case from being read by the next.
    auto dataset = NewRecord();
    TField& field = *dataset->FieldByName(c.field);
    c.write(field);
    EXPECT_EQ(field.AsString(), c.as_string) << c.field << " -> " << c.as_string;
  }
}

// A write that must fail, with the complete message expected, since the texts are compared whole.
struct RefusalCase {
  const char* field;
  std::function<void(TField&)> write;
  const char* message;
};

TEST(FieldAccessors, RefusedValuesRaiseNamingTheDataSetAndField) {
  // The L case differs from the others: 5000000000 fits the column and is stored, and it is the
  // read as a 32-bit integer that must raise.
  const RefusalCase cases[] = {
      {"I", [](TField& f) { f.SetAsString("12x"); }, "Values: '12x' is not a valid value for field 'I'"},
      {"SI", [](TField& f) { f.SetAsInteger(40000); },
       "Values: 40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"WD", [](TField& f) { f.SetAsInteger(-1); },
       "Values: -1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
      {"B", [](TField& f) { f.SetAsString("maybe"); }, "Values: 'maybe' is not a valid value for field 'B'"},
      {"D", [](TField& f) { f.SetAsString("2/30/2024"); }, "Values: '2/30/2024' is not a valid value for field 'D'"},
      {"BY", [](TField& f) { f.SetAsInteger(1); }, "Values: Cannot access field 'BY' as type Integer"},
      {"L", [](TField& f) { f.SetAsLargeInt(5000000000); (void)f.AsInteger(); },
       "Values: 5000000000 is not a valid value for field 'L'. The allowed range is -2147483648 to 2147483647"},
  };
  for (const RefusalCase& c : cases) {
    auto dataset = NewRecord();
    try {
      c.write(*dataset->FieldByName(c.field));
      // Reached when nothing was thrown; without it a value wrongly accepted would pass unnoticed.
      ADD_FAILURE() << c.field << " took the value";
    } catch (const DatabaseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(FieldAccessors, DatesAndTimesAreStoredInTheirRecordForms) {
  auto dataset = NewRecord();
  dataset->FieldByName("D")->SetAsString("3/14/2024");
  dataset->FieldByName("T")->SetAsString("1:02:03 PM");
  dataset->FieldByName("DT")->SetAsDateTime(2.25);
  // GetData copies the raw record form, so these variables must have the width of the stored
  // value: 4 bytes for a date or a time, 8 for a date-time.
  std::int32_t day_number = 0;
  std::int32_t msecs = 0;
  double stamp = 0;
  // ASSERT, because a null field would leave the zeros above in place and the comparisons would
  // mislead.
  ASSERT_TRUE(dataset->FieldByName("D")->GetData(&day_number));
  ASSERT_TRUE(dataset->FieldByName("T")->GetData(&msecs));
  ASSERT_TRUE(dataset->FieldByName("DT")->GetData(&stamp));
  // A date is stored as a shifted day number: 45365 + 693594 = 738959.
  EXPECT_EQ(day_number, 45365 + 693594);
  // A time is stored as milliseconds since midnight: 46800000 + 120000 + 3000 = 46923000 for
  // 1:02:03 PM.
  EXPECT_EQ(msecs, 13 * 3600000 + 2 * 60000 + 3000);
  // A date-time is stored as milliseconds on the shifted day count: 2.25 becomes 693596.25 days,
  // times 86400000.
  EXPECT_DOUBLE_EQ(stamp, (2.25 + 693594) * 86400000.0);
  // Reading takes the shift off again, so the caller gets back the day number written.
  EXPECT_DOUBLE_EQ(dataset->FieldByName("D")->AsDateTime(), 45365);
}

TEST(FieldAccessors, NullFieldsReadAsEmptyValues) {
  auto dataset = NewRecord();
  // Nothing has been written since Append, which leaves the has-value bytes at zero.
  for (const char* name : {"S", "I", "F", "B", "D", "L"}) {
    TField& field = *dataset->FieldByName(name);
    EXPECT_TRUE(field.IsNull()) << name;
    EXPECT_EQ(field.AsString(), "") << name;
    EXPECT_TRUE(field.AsVariant().IsNull()) << name;
  }
  // Typed reads cannot express null and give 0 or false, so a caller who must tell null from zero
  // has to ask IsNull.
  EXPECT_EQ(dataset->FieldByName("I")->AsInteger(), 0);
  EXPECT_FALSE(dataset->FieldByName("B")->AsBoolean());
}

// Text and variant read the value together with its null state; they must
// agree with the typed accessors at each type's edges and when null.
TEST(FieldAccessors, NumberTextAndVariantAgreeWithTypedReads) {
  struct Case {
    const char* field;
    const char* written;  // nullptr: left null
    std::string as_string;
    Variant as_variant;
  };
  // The rows sit at the edges of each range, such as -32768 for SI and 65535 for WD. Zero is
  // paired with null for C because the two must stay distinct: '0' against an empty text.
  const Case cases[] = {
      {"SI", "-32768", "-32768", Variant(-32768)},
      {"SI", nullptr, "", Variant::Null()},
      {"WD", "65535", "65535", Variant(65535)},
      {"WD", nullptr, "", Variant::Null()},
      {"I", "-2147483648", "-2147483648", Variant(INT32_MIN)},
      {"I", "0", "0", Variant(0)},
      {"L", "-9000000000", "-9000000000", Variant(std::int64_t{-9000000000})},
      {"L", nullptr, "", Variant::Null()},
      {"F", "-0.25", "-0.25", Variant(-0.25)},
      {"C", "0", "0", Variant(0.0)},
      {"C", nullptr, "", Variant::Null()},
      {"B", "false", "False", Variant(false)},
      {"B", "true", "True", Variant(true)},
      {"B", nullptr, "", Variant::Null()},
  };
  for (const Case& c : cases) {
    auto dataset = NewRecord();
    TField& field = *dataset->FieldByName(c.field);
    if (c.written != nullptr) field.SetAsString(c.written);
    const std::string label = std::string(c.field) + " <- " + (c.written ? c.written : "null");
    EXPECT_EQ(field.AsString(), c.as_string) << label;
    EXPECT_TRUE(field.AsVariant() == c.as_variant) << label;
    EXPECT_EQ(field.IsNull(), c.written == nullptr) << label;
    // B is left out because its text, 'true' or 'false', is no number and std::stod would throw on
    // it.
    if (c.written != nullptr && std::string(c.field) != "B") {
      EXPECT_DOUBLE_EQ(field.AsFloat(), std::stod(c.written)) << label;
    }
  }
}

TEST(FieldAccessors, FieldByNameIgnoresCaseAndNamesTheDataSetWhenMissing) {
  auto dataset = NewRecord();
  // Pointers are compared: both spellings must give the same field object, not just an equal one.
  EXPECT_EQ(dataset->FieldByName("vb"), dataset->FieldByName("VB"));
  // FindField reports a miss with null, where FieldByName below raises.
  EXPECT_EQ(dataset->FindField("nope"), nullptr);
  try {
    dataset->FieldByName("nope");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Values: Field 'nope' not found");
  }
}

TEST(FieldAccessors, DefaultFieldsHaveTheClassOfTheirType) {
  auto dataset = NewRecord();
  // The record has no fields made by hand, so these were created from the column types on Open.
  EXPECT_NE(dynamic_cast<TStringField*>(dataset->FieldByName("S")), nullptr);
  EXPECT_NE(dynamic_cast<TWideStringField*>(dataset->FieldByName("W")), nullptr);
  EXPECT_NE(dynamic_cast<TDateField*>(dataset->FieldByName("D")), nullptr);
  EXPECT_NE(dynamic_cast<TSQLTimeStampField*>(dataset->FieldByName("TS")), nullptr);
  EXPECT_NE(dynamic_cast<TVarBytesField*>(dataset->FieldByName("VB")), nullptr);
  // These sizes must agree with the slots VectorDataSet lays out, since it copies DataSize bytes
  // to and from them: 5 + 1 for S, (4 + 1) * 2 for W and 4 + 2 for VB.
  EXPECT_EQ(dataset->FieldByName("S")->DataSize(), 6);
  EXPECT_EQ(dataset->FieldByName("W")->DataSize(), 10);
  EXPECT_EQ(dataset->FieldByName("VB")->DataSize(), 6);
  EXPECT_EQ(dataset->FieldByName("TS")->DataSize(), 16);
}

}  // namespace
}  // namespace host::testing
