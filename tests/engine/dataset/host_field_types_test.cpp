/*
 * Checks that host types and advanced types convert through the engine field type between them,
 * with two examples in each direction; an auto-increment large integer becomes plain ftLargeint.
 */
#include <gtest/gtest.h>

#include "engine/dataset/host_field_types.h"

namespace qbx {
namespace {

TEST(HostFieldTypes, EngineTypesOfHostTypesGoThroughTheSameOrdinals) {
  EXPECT_EQ(FieldTypeToAdvancedType(ToEngineFieldType(host::ftString)), kAdvVarchar);
  EXPECT_EQ(FieldTypeToAdvancedType(ToEngineFieldType(host::ftWideString)), kAdvWideChar);
  EXPECT_EQ(ToHostFieldType(AdvancedToFieldType(kAdvTimeStamp)), host::ftTimeStamp);
  EXPECT_EQ(ToHostFieldType(AdvancedToFieldType(kAdvAutoIncLargeInt)), host::ftLargeint);
}

}  // namespace
}  // namespace qbx
