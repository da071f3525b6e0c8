// Checked integer arithmetic raises the host's errors instead of wrapping.
#include "engine/core/base/checked_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qbx {
namespace {

TEST(CheckedMath, OverflowDivisionAndNarrowing) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(CheckedAdd<std::int64_t>(2, 3), 5);
  EXPECT_THROW(CheckedAdd<std::int64_t>(kMax, 1), EIntOverflow);
  EXPECT_THROW(CheckedSub<std::int64_t>(kMin, 1), EIntOverflow);
  // The true product is 2^32, whose low 32 bits are all zero, so a wrapped result would read as a
  // harmless 0.
  EXPECT_THROW(CheckedMul<std::int32_t>(65536, 65536), EIntOverflow);
  // Division truncates toward zero: -3.5 becomes -3, where a floor would give -4.
  EXPECT_EQ(CheckedDiv<std::int32_t>(-7, 2), -3);
  EXPECT_THROW(CheckedDiv<std::int32_t>(1, 0), EDivByZero);
  // The quotient would be 2^63, one above kMax. The remainder of the same pair is exactly 0, so
  // CheckedMod must return it without evaluating the native operator, which is undefined for these
  // operands.
  EXPECT_THROW(CheckedDiv<std::int64_t>(kMin, -1), EIntOverflow);
  EXPECT_EQ(CheckedMod<std::int64_t>(kMin, -1), 0);
  EXPECT_EQ(RangeChecked<std::int32_t>(std::int64_t{-5}), -5);
  // 2^31 is one past the largest 32-bit signed value.
  EXPECT_THROW(RangeChecked<std::int32_t>(std::int64_t{1} << 31), ERangeError);
  EXPECT_THROW(RangeChecked<std::uint16_t>(-1), ERangeError);
}

TEST(RuntimeErrors, FixedTexts) {
  EXPECT_STREQ(EDivByZero().what(), "Division by zero");
  EXPECT_STREQ(ERangeError().what(), "Range check error");
  EXPECT_STREQ(EIntOverflow().what(), "Integer overflow");
  EXPECT_STREQ(EInvalidOp().what(), "Invalid floating point operation");
  EXPECT_STREQ(EFCreateError("x.log", "No such file or directory").what(),
               "Cannot create file \"x.log\". No such file or directory");
  EXPECT_EQ(EOSError(2).Message(), "System Error.  Code: 2.\nNo such file or directory");
}

}  // namespace
}  // namespace qbx
