// Exchange of values with the host variant.
#include <gtest/gtest.h>

#include "engine/core/values/interchange_variant.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// Every row starts from a fresh variant, because one that already has a type would convert the
// incoming value into it and hide which setter was picked.
TEST(VariantHost, SetAsVariantPicksTheTypedSetter) {
  struct Case { HostVariant in; BaseFieldType type; std::string text; };
  // The values need their types: 70000 is too big for 16 bits, and 4000000000 is above the int32
  // maximum of 2147483647, so a signed path would show a negative number.
  const std::vector<Case> cases = {
      {HostVariant::Integer(varSmallint, -3), kBaseInt16, "-3"},
      {HostVariant::Integer(varInteger, 70000), kBaseInt32, "70000"},
      {HostVariant::Integer(varInt64, 1LL << 40), kBaseInt64, "1099511627776"},
      {HostVariant::Integer(varLongWord, 4000000000LL), kBaseUInt32, "4000000000"},
      {HostVariant::Integer(varBoolean, 1), kBaseLogical, "True"},
      {HostVariant::Real(varDouble, 2.5), kBaseFloat, "2.5"},
      {HostVariant::Real(varCurrency, 1.25), kBaseCurrency, "1.25"},
      {HostVariant::Text("abc"), kBaseString, "abc"},
      {HostVariant::OleText(u"wide"), kBaseWideString, "wide"},
  };
  for (const Case& c : cases) {
    TQBXVariant v;
    v.SetAsVariant(c.in);
    EXPECT_EQ(v.DataType(), c.type) << c.text;
    EXPECT_EQ(v.GetAsString(), c.text);
  }
  TQBXVariant date;
  // The date travels as a real number of days, and 1.5 keeps its half day because the result is a
  // date-time and not a plain date.
  date.SetAsVariant(HostVariant::Real(varDate, 1.5));
  EXPECT_EQ(date.DataType(), kBaseDateTime);
  EXPECT_EQ(date.GetAsDateTime(), 1.5);
  TQBXVariant bytes;
  bytes.SetAsVariant(HostVariant::ByteArray({1, 2, 3}));
  EXPECT_EQ(bytes.DataType(), kBaseBytes);
  EXPECT_EQ(bytes.DataSize(), 3);
  TQBXVariant null;
  // A present value goes in first, so the NULL that follows has something to clear.
  null.SetAsInteger(1);
  null.SetAsVariant(HostVariant::Null());
  EXPECT_TRUE(null.IsNull());
}

TEST(VariantHost, UnsupportedTypeCodesRaise30113) {
  // The message carries the code in decimal, so code 9 gives "Unsupported Variant Type 9".
  for (std::uint16_t code : {0, 9, 12, 14, 21, 288}) {
    TQBXVariant v;
    auto e = Raised([&] { v.SetAsVariant(HostVariant::Of(code)); });
    EXPECT_EQ(e.code, 30113);
    EXPECT_EQ(e.message, "Unsupported Variant Type " + std::to_string(code) + " - Native error: 30113");
  }
}

TEST(VariantHost, GetAsVariantByStorageType) {
  TQBXVariant v;
  v.SetAsWord(7);
  HostVariant h = v.GetAsVariant();
  EXPECT_EQ(h.type, varWord);
  EXPECT_EQ(h.integer, 7);
  TQBXVariant d;
  // A plain date comes out as a double, not as varDate like the date-time below. Day number 693596
  // becomes 2.0, so the host's day zero is 693594.
  d.SetAsDateNumber(693596);
  h = d.GetAsVariant();
  EXPECT_EQ(h.type, varDouble);
  EXPECT_EQ(h.real, 2.0);
  TQBXVariant dt;
  dt.SetAsDateTime(3.25);
  EXPECT_EQ(dt.GetAsVariant().type, varDate);
  TQBXVariant blob;
  // The size of 5 takes in the literal's terminator, which the text handed back does not show.
  blob.SetData("text", 5, true, kBaseBlob);
  EXPECT_EQ(blob.GetAsVariant().text, "text");
}

// What NULL turns into depends on the storage type: an integer raises, a memo gives varNull and
// bytes give varEmpty.
TEST(VariantHost, NullAndUnsupportedValues) {
  TQBXVariant null_integer(kBaseInt32);
  EXPECT_EQ(Raised([&] { null_integer.GetAsVariant(); }).code, 30016);
  TQBXVariant null_memo(kBaseMemo);
  EXPECT_EQ(null_memo.GetAsVariant().type, varNull);
  TQBXVariant null_bytes(kBaseBytes);
  EXPECT_EQ(null_bytes.GetAsVariant().type, varEmpty);
  TQBXVariant memo;
  memo.SetData("m", 2, true, kBaseMemo);
  // Only the NULL memo has a host form. One with data is refused, and the message names the type
  // where SetAsVariant names a number.
  auto e = Raised([&] { memo.GetAsVariant(); });
  EXPECT_EQ(e.code, 30114);
  EXPECT_EQ(e.message, "Unsupported Variant Type MEMO - Native error: 30114");
}

}  // namespace
}  // namespace qbx
