// The table model over a dataset: Qt's model checks, the cost of a large
// table, one reset per event-loop turn, the inserted row and cell edits.
#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTest>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "host/gui/dataset_table_model.h"
#include "host/gui/grid_view.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "tests/host/gui/counting_dataset.h"
#include "tests/host/gui/model_tester_reports.h"
#include "tests/host/gui/test_application.h"

namespace host {
namespace {

using testing::FinishEventLoopTurn;
using testing::ModelTesterReports;
using testing::SourcedDataSet;

// Asks for the default display role, so tests compare the text a view would paint. An invalid
// QVariant also turns into an empty string, so "" does not tell an empty field from a cell without
// data.
std::string Cell(const DataSetTableModel& model, int row, int column) {
  return model.data(model.index(row, column)).toString().toStdString();
}

// Walks the model through its life: attach, edit, insert, cancel, delete, close, reopen and
// detach. Each step gets its own event-loop turn, because changes made within one turn are merged
// into a single reset and the tester would then see fewer intermediate states.
TEST(DataSetTableModelTest, PassesQtModelChecksThroughEditsInsertsDeletesAndClosing) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  // Declared before the model, so it is destroyed after it and the data source outlives the model
  // that points to it.
  SourcedDataSet data(30);
  DataSetTableModel model(nullptr);
  // Must exist before the tester: in Warning mode the tester reports through Qt's message handler,
  // which this object replaces, and it already checks the model while it is being constructed.
  ModelTesterReports reports;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

  model.SetDataSource(&data.source);
  EXPECT_EQ(model.rowCount(), 30);
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString().toStdString(), "Name");

  data.dataset.MoveBy(4);
  data.dataset.Edit();
  data.dataset.FieldByName("Name")->SetAsString("edited");
  data.dataset.Post();
  FinishEventLoopTurn();
  // The inserted record stays pending over a whole turn, so the tester sees the model with the
  // extra row and then without it after Cancel.
  data.dataset.Insert();
  FinishEventLoopTurn();
  data.dataset.Cancel();
  FinishEventLoopTurn();
  data.dataset.Last();
  data.dataset.Delete();
  FinishEventLoopTurn();
  // The values are dropped; the reads are made so that a fault in fetching rows after the delete
  // shows up in the messages checked at the end.
  for (int row = 0; row < model.rowCount(); ++row) model.data(model.index(row, 2));
  data.dataset.Close();
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 0);
  data.dataset.Open();
  FinishEventLoopTurn();
  // Detaching comes before the final checks, so the change to a model without a source is examined
  // too.
  model.SetDataSource(nullptr);

  // The streamed part is evaluated only when the expectation fails, so front() is never called on
  // an empty vector.
  EXPECT_TRUE(reports.messages.empty()) << reports.messages.front();
  EXPECT_TRUE(presenter.messages.empty());
}

// Bounds the dataset calls in three phases, opening, jumping to the end and paging, with the
// counters zeroed before each one.
TEST(DataSetTableModelTest, LargeTableOpensWithOneWalkAndScrollsByBlocks) {
  testing::TestApplication();
  constexpr int kRows = 10000;
  SourcedDataSet data(kRows);
  GridView grid({}, nullptr);
  grid.resize(500, 400);
  grid.show();
  // The window has to be exposed before painting is measured, since a hidden widget ignores
  // repaint() and would read no rows.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  // Drops the calls made while the fixture opened the dataset. The limit below is then 10,200
  // reads, which a second walk, at about 20,000, would break.
  data.dataset.calls = {};
  grid.SetDataSource(&data.source);
  // repaint() paints before it returns, so the reads for the visible rows are already in the
  // counters.
  grid.viewport()->repaint();
  DataSetTableModel& model = *grid.Model();
  ASSERT_EQ(model.rowCount(), kRows);
  // One walk: a read per record, a few for the window.
  EXPECT_LT(data.dataset.calls.reads, kRows + 200);
  EXPECT_LT(data.dataset.calls.bookmark_jumps, 10);

  // Jumping to the end costs a block, not a walk up to it.
  data.dataset.calls = {};
  QScrollBar* bar = grid.verticalScrollBar();
  bar->setValue(bar->maximum());
  grid.viewport()->repaint();
  EXPECT_GT(data.dataset.calls.reads, 0);
  // Stepping from the first record to the last would take about 10,000 reads, far over this limit.
  EXPECT_LT(data.dataset.calls.reads, 300);
  EXPECT_EQ(Cell(model, kRows - 1, 1), std::to_string(kRows));
  EXPECT_EQ(Cell(model, kRows - 1, 2), std::to_string(1000 - kRows));

  // Paging through the whole table reads each record about once more.
  data.dataset.calls = {};
  for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
    bar->setValue(value);
    grid.viewport()->repaint();
  }
  EXPECT_LT(data.dataset.calls.reads, 2 * kRows);
  // Rows count from 0 and IDs from 1, so row 5000 holds ID 5001.
  EXPECT_EQ(Cell(model, 5000, 0), "5001");

  // The dataset's own position never moved for the grid's reads.
  EXPECT_EQ(data.dataset.ActiveId(), 1);
  // Covers the calls since the counters were last zeroed: the paging loop and the cell read after
  // it.
  EXPECT_EQ(data.dataset.calls.record_numbers, 0);
}

TEST(DataSetTableModelTest, RecordGoneSinceTheWalkShowsEmptyWhileOthersStillShow) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  SourcedDataSet data(10);
  DataSetTableModel model(nullptr);
  model.SetDataSource(&data.source);
  // Set only after the model has walked the dataset, so the record already has its row (ID 6 is
  // row 5) and just its bookmark leads nowhere.
  data.dataset.vanished_id = 6;

  EXPECT_EQ(Cell(model, 5, 1), "");
  // The neighbours on both sides are read after the failure, which shows that one missing record
  // does not spoil the rows fetched around it.
  EXPECT_EQ(Cell(model, 6, 1), "7");
  EXPECT_EQ(Cell(model, 4, 1), "5");
  // Zeroed so that the next read, another column of the same row, must answer from what the model
  // remembers: the failure is kept for the row, not for one cell.
  data.dataset.calls = {};
  EXPECT_EQ(Cell(model, 5, 2), "");  // not tried again on every paint
  EXPECT_EQ(data.dataset.calls.bookmark_jumps, 0);
  EXPECT_EQ(data.dataset.ActiveId(), 1);
  EXPECT_TRUE(presenter.messages.empty());
}

TEST(DataSetTableModelTest, DataEventsOfOneTurnMakeOneReset) {
  testing::TestApplication();
  SourcedDataSet data(20);
  DataSetTableModel model(nullptr);
  model.SetDataSource(&data.source);
  int resets = 0;
  // Connected after SetDataSource, so the resets of the first attachment are not counted.
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

  // The current record is the first one, so the 7 is expected in row 0 later. The two appended
  // records bring the count from 20 to 22.
  data.dataset.Edit();
  data.dataset.FieldByName("Score")->SetAsInteger(7);
  data.dataset.Post();
  data.dataset.AppendRecord({Variant(21), Variant("twenty-one"), Variant(0)});
  data.dataset.AppendRecord({Variant(22), Variant("twenty-two"), Variant(0)});
  data.dataset.Refresh();
  data.dataset.First();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(model.rowCount(), 20);  // until the turn ends

  // Leaves only the reads of the rebuild itself. One walk over 22 records fits between 22 and 29
  // reads, while two walks would need at least 44.
  data.dataset.calls = {};
  FinishEventLoopTurn();
  EXPECT_EQ(resets, 1);
  EXPECT_GE(data.dataset.calls.reads, 22);  // one walk, not one per event
  EXPECT_LT(data.dataset.calls.reads, 30);
  EXPECT_EQ(model.rowCount(), 22);
  EXPECT_EQ(Cell(model, 21, 1), "twenty-two");
  EXPECT_EQ(Cell(model, 0, 2), "7");

  // Scrolling only moves the current row.
  data.dataset.MoveBy(5);
  FinishEventLoopTurn();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(model.CurrentRow(), 5);
}

TEST(DataSetTableModelTest, RecordBeingInsertedIsARowBeforeTheCurrentOneOrAtTheEnd) {
  testing::TestApplication();
  SourcedDataSet data(5);
  DataSetTableModel model(nullptr);
  model.SetDataSource(&data.source);
  data.dataset.MoveBy(2);
  FinishEventLoopTurn();
  // Fetching every row first means that text kept from before the insert would turn up in the
  // wrong place once the rows shift.
  for (int row = 0; row < 5; ++row) Cell(model, row, 1);  // what a view showed before

  // The dataset stands on row 2, ID 3. The new record takes row 2, "3" moves to row 3 and "5" to
  // row 5.
  data.dataset.Insert();
  data.dataset.FieldByName("Name")->SetAsString("new");
  FinishEventLoopTurn();
  ASSERT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.CurrentRow(), 2);
  EXPECT_EQ(Cell(model, 2, 1), "new");
  EXPECT_EQ(Cell(model, 3, 1), "3");
  EXPECT_EQ(Cell(model, 5, 1), "5");
  // The posted record takes over the row of the pending one, so the count stays at 6 instead of
  // growing to 7.
  data.dataset.Post();
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(Cell(model, 2, 1), "new");

  // Append puts the pending record after the six stored ones, at row 6, wherever the dataset stood
  // before.
  data.dataset.Append();
  FinishEventLoopTurn();
  ASSERT_EQ(model.rowCount(), 7);
  EXPECT_EQ(model.CurrentRow(), 6);
  data.dataset.Cancel();
  FinishEventLoopTurn();
  EXPECT_EQ(model.rowCount(), 6);
}

TEST(DataSetTableModelTest, EditingACellEditsThatRowsRecord) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  SourcedDataSet data(5);
  DataSetTableModel model(nullptr);
  model.SetDataSource(&data.source);

  ASSERT_TRUE(model.flags(model.index(3, 1)) & Qt::ItemIsEditable);
  // setData moves the dataset to the row, starts an edit and sets the field, but does not post.
  // The state is therefore dsEdit and the text read back comes from the unposted record.
  EXPECT_TRUE(model.setData(model.index(3, 1), "renamed"));
  EXPECT_EQ(data.dataset.State(), dsEdit);
  EXPECT_EQ(data.dataset.ActiveId(), 4);
  EXPECT_EQ(Cell(model, 3, 1), "renamed");

  // Another row posts the edit on the way.
  model.MoveToRow(0);
  FinishEventLoopTurn();
  EXPECT_EQ(data.dataset.State(), dsBrowse);
  EXPECT_EQ(data.dataset.ActiveId(), 1);
  // Row 3 is no longer current, so this text has to come from the posted record.
  EXPECT_EQ(Cell(model, 3, 1), "renamed");

  // A refused value is shown and leaves the field as it was.
  EXPECT_FALSE(model.setData(model.index(0, 2), "not a number"));
  EXPECT_EQ(presenter.messages.size(), 1u);
  // The dataset is on ID 1, whose score is 1000 - 1 = 999.
  EXPECT_EQ(data.dataset.FieldByName("Score")->AsInteger(), 999);

  // Read-only is enforced twice: the flag keeps views from opening an editor, and setData refuses
  // a direct call.
  model.SetReadOnly(true);
  EXPECT_FALSE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.setData(model.index(1, 1), "x"));
}

TEST(DataSetTableModelTest, CellsShowTheFieldsDisplayText) {
  testing::TestApplication();
  SourcedDataSet data(3);
  // Changes the display text only; AsString still returns the stored value, as the last check
  // shows.
  data.dataset.FieldByName("Name")->OnGetText = [](const TField&, std::string& text) { text = "****"; };
  DataSetTableModel model(nullptr);
  model.SetDataSource(&data.source);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Cell(model, row, 1), "****") << row;  // the current row and the others
  }
  EXPECT_NE(data.dataset.FieldByName("Name")->AsString(), "****");
}

}  // namespace
}  // namespace host
