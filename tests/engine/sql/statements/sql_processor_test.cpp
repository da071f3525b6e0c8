// The base SQL processor: it keeps the statement text and parameters, and
// with no statement classes of its own runs nothing and affects no rows.
#include <gtest/gtest.h>

#include "engine/sql/statements/sql_processor.h"

namespace qbx {
namespace {

TEST(SQLProcessor, BaseExecuteAffectsNoRows) {
  TQBXSQLProcessor processor(nullptr);
  processor.RowsAffected = 9;
  processor.SetSQLText("select * from TVNPlayers");
  EXPECT_EQ(processor.SQLText, "select * from TVNPlayers");
  EXPECT_EQ(processor.ExecuteStatements(), nullptr);
  EXPECT_EQ(processor.RowsAffected, 0);
  processor.RowsAffected = 9;
  EXPECT_FALSE(processor.Execute());
  EXPECT_EQ(processor.RowsAffected, 0);
  processor.Params.AddParam().SetName("p");
  EXPECT_NE(processor.Params.FindParam("P"), nullptr);
}

}  // namespace
}  // namespace qbx
