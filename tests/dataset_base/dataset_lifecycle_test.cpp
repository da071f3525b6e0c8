/*
 * Checks opening, closing, loading and refreshing of an in-memory dataset, and the errors raised
 * when an operation needs an open dataset or an existing record. Datasets here have a single ID
 * column and no persistent fields, so their fields exist only while they are open. No data source
 * is attached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

std::unique_ptr<VectorDataSet> MakeDataSet(int rows) {
  auto dataset = std::make_unique<VectorDataSet>(std::vector<ColumnSpec>{{"ID", ftInteger}});
  // IDs run from 1 to rows, so an ID is also the record's position.
  for (int i = 1; i <= rows; ++i) dataset->AddRow({i});
  return dataset;
}

TEST(DataSetLifecycle, ActiveReadFromAFormOpensOnlyWhenLoaded) {
  auto dataset = MakeDataSet(2);
  // Between BeginLoading and Loaded, setting Active is only remembered; Loaded then carries out
  // the open.
  dataset->BeginLoading();
  dataset->SetActive(true);
  EXPECT_FALSE(dataset->Active());
  dataset->Loaded();
  EXPECT_TRUE(dataset->Active());
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 1);
}

TEST(DataSetLifecycle, OpenAndCloseFireTheirEventsAndDropDefaultFields) {
  auto dataset = MakeDataSet(1);
  std::vector<std::string> log;
  // Active() is logged as 0 or 1, which shows on which side of the switch the event fires:
  // BeforeOpen still sees 0 and BeforeClose still sees 1.
  dataset->BeforeOpen = [&](TDataSet& d) { log.push_back("BeforeOpen " + std::to_string(d.Active())); };
  dataset->AfterOpen = [&](TDataSet& d) { log.push_back("AfterOpen " + std::to_string(d.Active())); };
  dataset->AfterScroll = [&](TDataSet&) { log.push_back("AfterScroll"); };
  dataset->BeforeClose = [&](TDataSet& d) { log.push_back("BeforeClose " + std::to_string(d.Active())); };
  dataset->AfterClose = [&](TDataSet& d) { log.push_back("AfterClose " + std::to_string(d.Active())); };
  dataset->Open();
  EXPECT_EQ(dataset->FieldCount(), 1);
  dataset->Close();
  // The field was made by Open from the column list, so Close removes it again.
  EXPECT_EQ(dataset->FieldCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen 0", "AfterOpen 1", "AfterScroll",
                                           "BeforeClose 1", "AfterClose 0"}));
}

// The message is checked as well as the type, including the dataset's name in front of it.
TEST(DataSetLifecycle, OperationsOnAClosedDataSetAreRefused) {
  auto dataset = MakeDataSet(1);
  dataset->SetName("Closed");
  try {
    dataset->Next();
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Closed: Dataset not open");
  }
  EXPECT_THROW(dataset->Delete(), DatabaseError);
}

// The bookmark points at the first record, which is then deleted. GotoBookmark must throw and not
// settle on a neighbouring record.
TEST(DataSetLifecycle, ExactResyncOfAVanishedRecordRaises) {
  auto dataset = MakeDataSet(3);
  dataset->Open();
  const TBookmark mark = dataset->GetBookmark();
  dataset->Delete();
  try {
    dataset->GotoBookmark(mark);
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Record not found");
  }
}

TEST(DataSetLifecycle, RefreshKeepsTheCurrentRecord) {
  auto dataset = MakeDataSet(4);
  int refreshes = 0;
  dataset->AfterRefresh = [&](TDataSet&) { ++refreshes; };
  dataset->Open();
  // From ID 1, two steps lead to ID 3, a record that Refresh could not land on by simply going
  // back to the start.
  dataset->MoveBy(2);
  dataset->Refresh();
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace host::testing
