// Importing a dataset into a new table: an engine table brings its indexes
// and foreign keys, another dataset its fields with string columns made
// fixed CHAR columns; a failed import leaves no table, and a table that
// already exists is left alone.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/dataset/restructure/table_import.h"
#include "tests/engine/dataset/restructure/restructure_test_support.h"
#include "tests/dataset_base/vector_dataset.h"

namespace qbx::restructure_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using host::testing::VectorDataSet;

class TableImportTest : public RestructureTest {
 protected:
  static std::unique_ptr<VectorDataSet> Numbers() {
    auto numbers = std::make_unique<VectorDataSet>(std::vector<host::testing::ColumnSpec>{
        {"ID", host::ftInteger, 0}, {"Name", host::ftString, 40}});
    numbers->AddRow({7, 7});
    numbers->AddRow({8, 8});
    numbers->Open();
    return numbers;
  }
};

TEST_F(TableImportTest, AnotherDatasetGivesItsFieldsWithStringsAsFixedChar) {
  auto numbers = Numbers();
  auto table = NewTable("Imported");
  std::string log;
  EXPECT_TRUE(ImportTable(*table, *numbers, log)) << log;
  EXPECT_FALSE(table->Active());
  auto imported = NewTable("Imported");
  imported->Open();
  EXPECT_EQ(imported->FieldDefs().Find("Name").DataType, host::ftFixedChar);
  EXPECT_EQ(imported->FieldDefs().Find("Name").Size, 40);
  EXPECT_EQ(imported->IndexDefs().Count(), 0);
  EXPECT_THAT(Records("Imported"), ElementsAre("7|7", "8|8"));
}

TEST_F(TableImportTest, AnEngineTableGivesItsIndexesAndRecords) {
  MakeScores();
  auto scores = NewTable("Scores");
  scores->Open();
  auto table = NewTable("Copy");
  std::string log;
  EXPECT_TRUE(ImportTable(*table, *scores, log)) << log;
  EXPECT_EQ(Records("Copy"), Records("Scores"));
  auto copy = NewTable("Copy");
  copy->Open();
  copy->IndexDefs().Update();
  EXPECT_GE(copy->IndexDefs().IndexOf("ByName"), 0);
  EXPECT_GE(copy->IndexDefs().IndexOf("ByID"), 0);
}

TEST_F(TableImportTest, AFailedImportLeavesNoTable) {
  auto numbers = Numbers();
  auto table = NewTable("Imported");
  // The table is made, then the copy stops before its first record.
  table->OnProgress = [](host::TComponent&, double, TQBXTableOperation operation, bool& abort) {
    EXPECT_EQ(operation, tbopImport);
    abort = true;
  };
  std::string log;
  EXPECT_FALSE(ImportTable(*table, *numbers, log));
  EXPECT_EQ(log, "Error importing table. Cannot copy data due to error: Operation aborted\r\n");
  EXPECT_FALSE(table->Exists());
}

TEST_F(TableImportTest, AnExistingTableIsNeitherReplacedNorDeleted) {
  MakeScores();
  auto numbers = Numbers();
  auto table = NewTable("Scores");
  std::string log;
  EXPECT_FALSE(ImportTable(*table, *numbers, log));
  EXPECT_THAT(log, HasSubstr("Error importing table. Cannot create table due to error: "));
  EXPECT_THAT(FieldNames("Scores"), ElementsAre("ID", "Name", "Score"));
  EXPECT_EQ(Records("Scores").size(), 3u);
}

}  // namespace
}  // namespace qbx::restructure_testing
