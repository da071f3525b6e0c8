// One check that two engine field definitions agree in every member.
#pragma once

#include <utility>

#include <gtest/gtest.h>

#include "engine/dataset/definitions/adv_field_defs.h"

namespace qbx {

// Each member is checked with EXPECT rather than ASSERT, so one call reports all the differences
// at once, and the trace names the definition they belong to.
inline void ExpectSameAdvFieldDef(const TQBXAdvFieldDef& got, const TQBXAdvFieldDef& want) {
  SCOPED_TRACE(want.Name);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.DataType, want.DataType);
  EXPECT_EQ(got.Required, want.Required);
  EXPECT_EQ(got.Size, want.Size);
  // The pairs hold pointers, so the loop compares the values in place and copies none of them.
  for (const auto& [g, w] : {std::pair{&got.DefaultValue, &want.DefaultValue},
                             std::pair{&got.CheckMinValue, &want.CheckMinValue},
                             std::pair{&got.CheckMaxValue, &want.CheckMaxValue}}) {
    EXPECT_EQ(g->IsNull(), w->IsNull());
    // Text is compared when both sides hold a value; if just one is NULL, the check above has
    // already failed.
    if (!w->IsNull() && !g->IsNull()) { EXPECT_EQ(g->GetAsString(), w->GetAsString()); }
  }
  EXPECT_EQ(got.Increment, want.Increment);
  EXPECT_EQ(got.InitialValue, want.InitialValue);
  EXPECT_EQ(got.MinValue, want.MinValue);
  EXPECT_EQ(got.MaxValue, want.MaxValue);
  EXPECT_EQ(got.Cycled, want.Cycled);
  EXPECT_EQ(got.BlobCompressionAlgorithm, want.BlobCompressionAlgorithm);
  EXPECT_EQ(got.BlobCompressionMode, want.BlobCompressionMode);
  EXPECT_EQ(got.BlobBlockSize, want.BlobBlockSize);
}

}  // namespace qbx
