// The grid's table model over a table component on a database file: Qt's
// model checks through a table's edits, and the cost of showing a large
// table (one walk to open, a block per scroll, never the record number).
#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTest>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/gui/dataset_table_model.h"
#include "host/gui/grid_view.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "tests/engine/dataset/table/table_test_support.h"
#include "tests/host/gui/counting_dataset.h"
#include "tests/host/gui/model_tester_reports.h"
#include "tests/host/gui/test_application.h"

namespace qbx::table_testing {
namespace {

using host::testing::CursorCalls;
using host::testing::FinishEventLoopTurn;
using host::testing::ModelTesterReports;

class CountingTable : public TQBXTable {
 public:
  void SetRecNo(int value) override {
    ++calls.record_numbers;
    TQBXTable::SetRecNo(value);
  }

  CursorCalls calls;

 protected:
  host::TGetResult GetRecord(host::TRecordBuffer buffer, host::TGetMode mode, bool do_check) override {
    ++calls.reads;
    return TQBXTable::GetRecord(buffer, mode, do_check);
  }
  void InternalGotoBookmark(const std::uint8_t* bookmark) override {
    ++calls.bookmark_jumps;
    TQBXTable::InternalGotoBookmark(bookmark);
  }
  int GetRecNo() override {
    ++calls.record_numbers;
    return TQBXTable::GetRecNo();
  }
};

class GridOverTableTest : public TableTest {
 protected:
  GridOverTableTest() { host::testing::TestApplication(); }
  ~GridOverTableTest() override {
    source_.SetDataSet(nullptr);
    table_.Close();
  }

  // Players: ID (primary index), Name and Score; row i (from 1) holds i,
  // "i" and 1000 - i. The table is open behind the data source.
  void MakePlayers(int rows) {
    table_.SetDatabaseName("DB");
    table_.SetTableName("Players");
    table_.FieldDefs().Add("ID", host::ftInteger, 0, true);
    table_.FieldDefs().Add("Name", host::ftString, 12);
    table_.FieldDefs().Add("Score", host::ftInteger);
    table_.IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table_.CreateTable();
    table_.Open();
    for (int id = 1; id <= rows; ++id) {
      table_.AppendRecord({host::Variant(id), host::Variant(std::to_string(id)), host::Variant(1000 - id)});
    }
    table_.First();
    source_.SetDataSet(&table_);
  }

  std::string Cell(const host::DataSetTableModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString().toStdString();
  }
  std::int32_t ActiveId() { return table_.FieldByName("ID")->AsInteger(); }

  CountingTable table_;
  host::TDataSource source_;
};

TEST_F(GridOverTableTest, PassesQtModelChecksThroughEditsInsertsDeletesAndClosing) {
  host::RecordingMessagePresenter presenter;
  MakePlayers(30);
  host::DataSetTableModel model(nullptr);
  ModelTesterReports reports;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

  model.SetDataSource(&source_);
  EXPECT_EQ(model.rowCount(), 30);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString().toStdString(), "Name");
  EXPECT_EQ(Cell(model, 29, 1), "30");

  table_.MoveBy(4);
  table_.Edit();
  table_.FieldByName("Name")->SetAsString("edited");
  table_.Post();
  FinishEventLoopTurn();
  EXPECT_EQ(Cell(model, 4, 1), "edited");

  table_.Insert();
  table_.FieldByName("ID")->SetAsInteger(100);
  table_.FieldByName("Name")->SetAsString("inserted");
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 31);
  table_.Post();
  FinishEventLoopTurn();
  ASSERT_EQ(model.rowCount(), 31);
  EXPECT_EQ(Cell(model, 30, 1), "inserted");  // the primary index puts ID 100 last

  table_.Insert();
  FinishEventLoopTurn();
  table_.Cancel();
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 31);

  table_.First();
  table_.Delete();
  FinishEventLoopTurn();
  ASSERT_EQ(model.rowCount(), 30);
  EXPECT_EQ(Cell(model, 0, 1), "2");

  EXPECT_TRUE(model.setData(model.index(2, 2), "7"));
  model.MoveToRow(0);
  FinishEventLoopTurn();
  EXPECT_EQ(table_.State(), host::dsBrowse);
  EXPECT_EQ(Cell(model, 2, 2), "7");

  for (int row = 0; row < model.rowCount(); ++row) model.data(model.index(row, 2));
  table_.Close();
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 0);
  table_.Open();
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 30);
  EXPECT_EQ(Cell(model, 3, 1), "edited");  // posted to the file, read back
  EXPECT_EQ(Cell(model, 2, 2), "7");
  model.SetDataSource(nullptr);

  EXPECT_TRUE(reports.messages.empty()) << reports.messages.front();
  EXPECT_TRUE(presenter.messages.empty()) << presenter.messages.front().text;
}

TEST_F(GridOverTableTest, LargeTableOpensWithOneWalkAndScrollsByBlocks) {
  constexpr int kRows = 10000;
  MakePlayers(kRows);
  host::GridView grid({}, nullptr);
  grid.resize(500, 400);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  table_.calls = {};
  grid.SetDataSource(&source_);
  grid.viewport()->repaint();
  host::DataSetTableModel& model = *grid.Model();
  ASSERT_EQ(model.rowCount(), kRows);
  const CursorCalls open = table_.calls;
  // One walk: a read per record, a few for the window.
  EXPECT_LT(open.reads, kRows + 200);
  EXPECT_LT(open.bookmark_jumps, 10);

  // Jumping to the end costs a block, not a walk up to it.
  table_.calls = {};
  QScrollBar* bar = grid.verticalScrollBar();
  bar->setValue(bar->maximum());
  grid.viewport()->repaint();
  const CursorCalls to_end = table_.calls;
  EXPECT_GT(to_end.reads, 0);
  EXPECT_LT(to_end.reads, 300);
  EXPECT_EQ(Cell(model, kRows - 1, 1), std::to_string(kRows));
  EXPECT_EQ(Cell(model, kRows - 1, 2), std::to_string(1000 - kRows));

  // Paging through the whole table reads each record about once more.
  table_.calls = {};
  for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
    bar->setValue(value);
    grid.viewport()->repaint();
  }
  const CursorCalls paging = table_.calls;
  EXPECT_LT(paging.reads, 2 * kRows);
  EXPECT_EQ(Cell(model, 5000, 0), "5001");

  // The table's own position never moved for the grid's reads, and no row
  // was reached by its record number.
  EXPECT_EQ(ActiveId(), 1);
  EXPECT_EQ(open.record_numbers + to_end.record_numbers + paging.record_numbers, 0);
  std::printf("grid over %d rows: open %d reads %d jumps; to end %d reads %d jumps; paging %d reads %d jumps\n",
              kRows, open.reads, open.bookmark_jumps, to_end.reads, to_end.bookmark_jumps, paging.reads,
              paging.bookmark_jumps);
}

}  // namespace
}  // namespace qbx::table_testing
