// Arithmetic on values: NULL rules, per-type results, and failures that
// raise the engine's errors instead of wrapping or trapping.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <memory>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

using Setter = std::function<void(TQBXVariant&)>;

// Each of these factories captures its value by copy and returns a function that calls one typed
// setter. Run on a fresh variant, the setter also fixes the type, so a table row can describe
// operands of different types.
Setter I8(std::int8_t v) { return [v](TQBXVariant& x) { x.SetAsShortInt(v); }; }
Setter I32(std::int32_t v) { return [v](TQBXVariant& x) { x.SetAsInteger(v); }; }
Setter I64(std::int64_t v) { return [v](TQBXVariant& x) { x.SetAsLargeInt(v); }; }
Setter U8(std::uint8_t v) { return [v](TQBXVariant& x) { x.SetAsByte(v); }; }
Setter U32(std::uint32_t v) { return [v](TQBXVariant& x) { x.SetAsCardinal(v); }; }
Setter F64(double v) { return [v](TQBXVariant& x) { x.SetAsDouble(v); }; }
Setter Str(const char* v) { return [v](TQBXVariant& x) { x.SetAsString(v); }; }
Setter Bool(bool v) { return [v](TQBXVariant& x) { x.SetAsBoolean(v); }; }

enum class Op { kAdd, kMul, kDiv };

// The result lands in a, as the engine's operators work in place, and b is left alone. Whatever is
// neither kAdd nor kMul runs as a division.
void Apply(TQBXVariant& a, const TQBXVariant& b, Op op) {
  if (op == Op::kAdd) a.Add(b);
  else if (op == Op::kMul) a.Multiply(b);
  else a.Divide(b);
}

// NULL is not symmetric in a sum: on the left it gives way to the other operand, on the right it
// makes the result NULL. Products and quotients are NULL when the left side is, and a NULL divisor
// makes the quotient NULL too.
TEST(VariantArithmetic, NullRules) {
  TQBXVariant a, b;
  a.Clear(kBaseInt32);
  b.SetAsInteger(4);
  a.Add(b);  // NULL + 4 = 4
  EXPECT_EQ(a.GetAsInteger(), 4);
  TQBXVariant null(kBaseInt32);
  a.Add(null);  // 4 + NULL = NULL, type kept
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.DataType(), kBaseInt32);
  TQBXVariant c(kBaseInt32);
  c.Multiply(b);  // NULL * 4 stays NULL
  EXPECT_TRUE(c.IsNull());
  c.Divide(b);
  EXPECT_TRUE(c.IsNull());
  TQBXVariant d;
  d.SetAsInteger(3);
  d.Divide(null);
  EXPECT_TRUE(d.IsNull());
}

TEST(VariantArithmetic, Results) {
  struct Case { Setter a, b; Op op; BaseFieldType type; std::string text; };
  // The type column is that of the result, which need not be that of either operand: int8 plus
  // uint8 gives int16, which holds both ranges. Integer division truncates toward zero, so 7 / -2
  // is -3 and not -4. The uint32 quotient starts from 4000000000, which would be negative if read
  // as signed. A number added to text is appended as text.
  const std::vector<Case> cases = {
      {I32(2), I32(3), Op::kAdd, kBaseInt32, "5"},
      {I32(7), I32(-2), Op::kDiv, kBaseInt32, "-3"},
      {U32(4000000000u), U32(3), Op::kDiv, kBaseUInt32, "1333333333"},
      {I8(5), U8(10), Op::kAdd, kBaseInt16, "15"},
      {I32(6), F64(0.5), Op::kMul, kBaseFloat, "3"},
      {F64(1), F64(4), Op::kDiv, kBaseFloat, "0.25"},
      {Str("ab"), Str("cd"), Op::kAdd, kBaseString, "abcd"},
      {Str("n="), I32(5), Op::kAdd, kBaseString, "n=5"},
      {Bool(false), Bool(true), Op::kAdd, kBaseLogical, "True"},
      {Bool(false), Bool(false), Op::kMul, kBaseLogical, "False"},
      {I64(1LL << 40), I32(2), Op::kMul, kBaseInt64, "2199023255552"},
  };
  for (const Case& c : cases) {
    TQBXVariant a, b;
    c.a(a);
    c.b(b);
    Apply(a, b, c.op);
    // The type is checked apart from the text because "5" would look the same for every integer
    // type.
    EXPECT_EQ(a.DataType(), c.type) << c.text;
    EXPECT_EQ(a.GetAsString(), c.text);
  }
}

TEST(VariantArithmetic, DateTimeCarriesWholeDays) {
  TQBXVariant a, b;
  // The times add up to 86399999 + 2 = 86400001 ms, one more than the 86400000 of a day. One day
  // carries over, so the date is 10 + 1 + 1 = 12 and the time is 1.
  a.SetAsTimeStampRec({10, 86399999});
  b.SetAsTimeStampRec({1, 2});
  a.Add(b);
  EXPECT_EQ(a.GetAsTimeStampRec().date, 12);
  EXPECT_EQ(a.GetAsTimeStampRec().time, 1);
  TQBXVariant t, u;
  t.SetAsTimeMSecs(86399999);
  u.SetAsTimeMSecs(5);
  t.Add(u);  // times add without wrapping
  EXPECT_EQ(t.GetAsTimeMSecs(), 86400004);
}

TEST(VariantArithmetic, Negate) {
  struct Case { Setter v; std::string text; };
  // Zero is an unsigned value whose negation still fits its type, so it passes here, while 5 in a
  // byte fails below. For a boolean, negation is logical NOT.
  const std::vector<Case> cases = {
      {I32(5), "-5"}, {F64(2.5), "-2.5"}, {Bool(true), "False"}, {U32(0), "0"},
      {[](TQBXVariant& x) { x.SetAsDateNumber(7); }, "-7"},
  };
  for (const Case& c : cases) {
    TQBXVariant v;
    c.v(v);
    v.Negate();
    // A date is compared by its day number, since the text in the table is not what its string
    // form is checked against.
    if (v.DataType() == kBaseDate) {
      EXPECT_EQ(v.GetAsDateNumber(), -7);
    } else {
      EXPECT_EQ(v.GetAsString(), c.text);
    }
  }
  TQBXVariant unsigned_value;
  unsigned_value.SetAsByte(5);
  // -5 has no place in an unsigned byte, so the result is refused with the conversion code instead
  // of wrapping to 251.
  EXPECT_EQ(Raised([&] { unsigned_value.Negate(); }).code, 30051);
  TQBXVariant big;
  // 200 is also above 127, the top of a signed byte, and it raises ERangeError where 5 raised an
  // engine code. Callers that negate bytes can meet both kinds of error.
  big.SetAsByte(200);
  EXPECT_THROW(big.Negate(), ERangeError);
  TQBXVariant text;
  text.SetAsString("x");
  auto e = Raised([&] { text.Negate(); });
  EXPECT_EQ(e.code, 30123);
  EXPECT_EQ(e.message, "Cannot invert value with not numeric type 'STRING' - Native error: 30123");
  TQBXVariant null(kBaseString);
  null.Negate();  // nothing for NULL
  EXPECT_TRUE(null.IsNull());
}

TEST(VariantArithmetic, OverflowAndDivisionFailuresRaise) {
  struct Case { Setter a, b; Op op; int code; const char* what; };
  // The lowest integer divided by -1 fails like a zero divisor, because 2147483648 is one past the
  // int32 maximum and the plain C++ division would be undefined. Floats must not yield infinity or
  // NaN: 1e308 / 1e-10 would be 1e318, beyond a double's range. Text has its own code for each
  // operator, and a boolean with a date fails earlier, for want of a common type.
  const std::vector<Case> cases = {
      {I32(1), I32(0), Op::kDiv, 30128, "int32 / 0"},
      {I64(LLONG_MIN), I64(-1), Op::kDiv, 30128, "int64 MIN / -1"},
      {I32(INT_MIN), I32(-1), Op::kDiv, 30128, "int32 MIN / -1"},
      {F64(1), F64(0), Op::kDiv, 30128, "float / 0"},
      {F64(0), F64(0), Op::kDiv, 30128, "0.0 / 0"},
      {F64(1e308), F64(1e-10), Op::kDiv, 30128, "float quotient overflow"},
      {U8(1), U8(0), Op::kDiv, 30128, "uint8 / 0"},
      {[](TQBXVariant& x) { x.SetAsDateNumber(5); }, [](TQBXVariant& x) { x.SetAsDateNumber(0); },
       Op::kDiv, 30128, "date / 0"},
      {Str("a"), Str("b"), Op::kMul, 30126, "text product"},
      {Str("a"), Str("b"), Op::kDiv, 30127, "text quotient"},
      {Bool(true), [](TQBXVariant& x) { x.SetAsDateNumber(1); }, Op::kAdd, 30052, "no common type"},
  };
  for (const Case& c : cases) {
    TQBXVariant a, b;
    c.a(a);
    c.b(b);
    EXPECT_EQ(Raised([&] { Apply(a, b, c.op); }).code, c.code) << c.what;
  }
  TQBXVariant a, b;
  a.SetAsInteger(1);
  b.SetAsInteger(0);
  auto e = Raised([&] { a.Divide(b); });
  EXPECT_EQ(e.message, "Division error: Division by zero - Native error: 30128");
  // Sums and products that leave their type raise the host's overflow error.
  TQBXVariant big, two;
  big.SetAsLargeInt(LLONG_MAX);
  two.SetAsLargeInt(2);
  // The product check after this one needs the failed sum to leave big present and large, because
  // NULL times 2 would quietly stay NULL.
  EXPECT_THROW(big.Add(two), EIntOverflow);
  EXPECT_THROW(big.Multiply(two), EIntOverflow);
  TQBXVariant min;
  min.SetAsInteger(INT_MIN);
  // The negation of INT_MIN is 2147483648, which int32 cannot hold.
  EXPECT_THROW(min.Negate(), EIntOverflow);
  TQBXVariant blob;
  // Two memos share a type, so the sum gets past the search for a common type and is refused by
  // the operator itself, with a code other than 30052.
  blob.SetData("x", 1, true, kBaseMemo);
  TQBXVariant memo2;
  memo2.SetData("y", 1, true, kBaseMemo);
  auto add_error = Raised([&] { blob.Add(memo2); });
  EXPECT_EQ(add_error.code, 30124);
  EXPECT_EQ(add_error.message, "Not numeric argument in numeric operator '+' - Native error: 30124");
}

}  // namespace
}  // namespace qbx
