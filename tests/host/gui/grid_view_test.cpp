// The data-aware grid: the selected row and the dataset's current record
// follow each other, a title click hands its field to the dataset's owner,
// and column visibility outlives rebuilds.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "host/gui/dataset_table_model.h"
#include "host/gui/grid_view.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "tests/host/gui/counting_dataset.h"
#include "tests/host/gui/test_application.h"

namespace host {
namespace {

using testing::FinishEventLoopTurn;
using testing::SourcedDataSet;

// Moves the current index and selects the whole row in one step. It goes through the selection
// model, so the grid reacts to the change of current row; row counts from 0.
void SelectRow(GridView& grid, int row) {
  grid.selectionModel()->setCurrentIndex(grid.Model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TEST(GridViewTest, SelectedRowFollowsTheDatasetsMoves) {
  testing::TestApplication();
  SourcedDataSet data(40);
  GridView grid({}, nullptr);
  grid.SetDataSource(&data.source);
  EXPECT_EQ(grid.currentIndex().row(), 0);

  // The selection follows a plain move at once, with no event-loop turn; only the rebuild after
  // Refresh below needs one.
  data.dataset.MoveBy(3);
  EXPECT_EQ(grid.currentIndex().row(), 3);
  data.dataset.MoveBy(8);
  // Rows 0 + 3 + 8 give row 11, the twelfth record.
  const TBookmark twelfth = data.dataset.GetBookmark();
  data.dataset.Last();
  EXPECT_EQ(grid.currentIndex().row(), 39);
  data.dataset.GotoBookmark(twelfth);
  EXPECT_EQ(grid.currentIndex().row(), 11);
  // After a rebuild the selection is still on the dataset's record.
  data.dataset.Refresh();
  FinishEventLoopTurn();
  EXPECT_EQ(grid.currentIndex().row(), 11);
  // Qt keeps the current index and the selection apart, so a rebuild could restore one and lose
  // the other.
  EXPECT_TRUE(grid.selectionModel()->isRowSelected(11, QModelIndex()));
}

TEST(GridViewTest, SelectingARowMovesTheDatasetThere) {
  testing::TestApplication();
  SourcedDataSet data(40);
  GridView grid({}, nullptr);
  grid.SetDataSource(&data.source);
  // Drops the calls made while attaching, so the two selections below account for both bookmark
  // jumps: one per move, with no record numbers used.
  data.dataset.calls = {};

  SelectRow(grid, 25);
  EXPECT_EQ(data.dataset.ActiveId(), 26);
  EXPECT_EQ(grid.Model()->CurrentRow(), 25);
  SelectRow(grid, 2);
  EXPECT_EQ(data.dataset.ActiveId(), 3);
  EXPECT_EQ(data.dataset.calls.bookmark_jumps, 2);
  EXPECT_EQ(data.dataset.calls.record_numbers, 0);
}

TEST(GridViewTest, RefusedMoveLeavesSelectionOnTheDatasetsRecord) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  SourcedDataSet data(10);
  GridView grid({}, nullptr);
  // A grid starts read-only, and the setData below would be refused.
  grid.SetReadOnly(false);
  grid.SetDataSource(&data.source);
  data.dataset.MoveBy(4);
  // Makes the post fail. Leaving an edited record posts it first, so this exception stops the move
  // before the dataset reaches another record.
  data.dataset.BeforePost = [](TDataSet& dataset) { throw DatabaseError("Score must be set", &dataset); };
  // Leaves row 4, ID 5, in an unposted edit, the state in which a move can be refused.
  ASSERT_TRUE(grid.Model()->setData(grid.Model()->index(4, 1), "changed"));

  SelectRow(grid, 7);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "Score must be set");
  // The edit is still open after the refusal, so the changed name is not lost and the user can
  // correct the record.
  EXPECT_EQ(data.dataset.State(), dsEdit);
  EXPECT_EQ(data.dataset.ActiveId(), 5);
  // Selecting row 7 had already moved the grid's current index, so the grid has to put it back on
  // row 4 to agree with the dataset.
  EXPECT_EQ(grid.currentIndex().row(), 4);
}

TEST(GridViewTest, TitleClickHandsTheColumnsFieldToTheOwner) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  SourcedDataSet data(10);
  GridView grid({}, nullptr);
  grid.resize(400, 300);
  grid.SetDataSource(&data.source);
  grid.show();
  // The header's section positions and height are used below, so the window must be laid out and
  // shown first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  std::vector<std::string> clicked;
  // Records the field before throwing, so the failing click on Score still appears in the list and
  // its error appears as a message.
  grid.OnTitleClick = [&](TField& field) {
    clicked.push_back(field.FieldName());
    if (field.FieldName() == "Score") throw DatabaseError("Cannot find index ByScoreDesc");
  };

  QHeaderView* header = grid.horizontalHeader();
  for (int column : {1, 2}) {
    // The middle of the title, in viewport coordinates. Staying away from the section's edges
    // matters, because a press there starts a resize instead of a click.
    const QPoint title(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2);
    // Sent to the viewport, the widget inside the header that receives its mouse events.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
  }
  EXPECT_EQ(clicked, (std::vector<std::string>{"Name", "Score"}));
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "Cannot find index ByScoreDesc");
  // Ordering is the dataset's business: the grid itself does not sort.
  EXPECT_FALSE(grid.isSortingEnabled());
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 0)).toString().toStdString(), "1");
}

TEST(GridViewTest, ColumnVisibilityOutlivesRebuildsAndReopening) {
  testing::TestApplication();
  SourcedDataSet data(5);
  // With the dataset closed there are no columns yet, so hiding them all must be remembered until
  // they appear.
  data.dataset.Close();
  GridView grid({"DONOT LEAVE OPEN"}, nullptr);
  grid.SetDataSource(&data.source);
  // Hidden before the dataset opens: its columns come hidden.
  grid.HideAllColumns();
  data.dataset.Open();
  FinishEventLoopTurn();
  // The columns do exist in the model; hiding affects only the view.
  ASSERT_EQ(grid.Model()->columnCount(), 3);
  EXPECT_EQ(grid.VisibleColumnCount(), 0);

  grid.SetColumnVisible(1, true);
  data.dataset.Refresh();
  FinishEventLoopTurn();
  data.dataset.Close();
  // Closing and reopening fall in one turn, so the choice for column 1 must also survive a
  // reopening that the grid handles as one rebuild.
  data.dataset.Open();
  FinishEventLoopTurn();
  EXPECT_EQ(grid.VisibleColumnCount(), 1);
  EXPECT_FALSE(grid.isColumnHidden(1));
  EXPECT_TRUE(grid.isColumnHidden(0));
  // ColumnVisible must agree with the view's own hidden flags, checked just above.
  EXPECT_TRUE(grid.ColumnVisible(1));
  EXPECT_FALSE(grid.ColumnVisible(2));
}

TEST(GridViewTest, StartsReadOnlyWithWholeRowsAndEditsWhenAllowed) {
  testing::TestApplication();
  SourcedDataSet data(3);
  GridView grid({}, nullptr);
  grid.SetDataSource(&data.source);
  EXPECT_TRUE(grid.ReadOnly());
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
  // The grid's read-only state reaches the model's flags, not just the edit triggers.
  EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_EQ(grid.contextMenuPolicy(), Qt::DefaultContextMenu);  // no popup menu given

  grid.SetReadOnly(false);
  EXPECT_NE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(grid.Model()->flags(grid.Model()->index(0, 1)) & Qt::ItemIsEditable);
  // Takes effect without an event-loop turn or a call on the grid: the dataset can forbid editing
  // even when the grid allows it.
  data.dataset.read_only = true;
  EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST(GridViewTest, PopupMenuItemRunsAfterTheMenuHasClosedAndItsErrorIsShown) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  GridView grid({"Caption", "First", "Second"}, nullptr);
  std::vector<std::string> events;
  // The three kinds of callback write to one list, so the order between them can be checked.
  grid.OnPopup = [&] { events.push_back("open"); };
  grid.OnAfterPopup = [&] { events.push_back("closed"); };
  grid.SetPopupMenuHandler(1, [&] { events.push_back("First"); });
  grid.SetPopupMenuHandler(2, [&] {
    events.push_back("Second");
    throw std::runtime_error("Second failed");
  });

  QMenu* menu = grid.PopupMenu();
  // Item 0 has no handler, so its click adds only "open" and "closed". For the others the item's
  // own entry comes after "closed".
  for (int item : {0, 1, 2}) {
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The click goes to the centre of the item's rectangle, given in the menu's own coordinates.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[item]).center());
    EXPECT_FALSE(menu->isVisible());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"open", "closed", "open", "closed", "First", "open", "closed",
                                              "Second"}));
  // The handler's exception ends up as one message and does not escape through the mouse click
  // into the test.
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "Second failed");
}

}  // namespace
}  // namespace host
