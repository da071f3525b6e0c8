/*
 * Checks moving through an in-memory dataset: the current record, the Bof and Eof flags, the
 * window of buffered records, bookmarks and scroll events. Short strings of letters describe the
 * moves, and RunMoves turns them into calls. The same moves are run with different window sizes
 * and different numbers of data sources, since neither may change which record ends up current.
 * RecordingLink supplies the window size and logs what a source passes on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataset_base/data_source.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

std::unique_ptr<VectorDataSet> MakeDataSet(int rows) {
  auto dataset = std::make_unique<VectorDataSet>(
      std::vector<ColumnSpec>{{"ID", ftInteger}, {"NAME", ftString, 10}});
  // IDs are ten times the row id, so a window of row ids can be compared with the ID field by
  // multiplying by 10.
  for (int i = 1; i <= rows; ++i) dataset->AddRow({i * 10, i});
  return dataset;
}

// Runs one letter per operation: F First, L Last, N Next, P Prior, + MoveBy(2), - MoveBy(-2).
void RunMoves(TDataSet& dataset, const std::string& ops) {
  // Letters are applied from left to right; an unknown letter is skipped without an error.
  for (char op : ops) {
    switch (op) {
      case 'F': dataset.First(); break;
      case 'L': dataset.Last(); break;
      case 'N': dataset.Next(); break;
      case 'P': dataset.Prior(); break;
      case '+': dataset.MoveBy(2); break;
      case '-': dataset.MoveBy(-2); break;
    }
  }
}

// A window size, the moves to run after Open, and the position expected at the end.
struct MoveCase {
  int buffer_count;
  const char* ops;
  int id;  // ID field of the current record
  bool bof;
  bool eof;
};

// Reaching an end is not the same as trying to pass it. Four N moves go from 10 to 50 with Eof
// still false, and the fifth finds no record and sets it. In the same way "L--" goes 50, 30, 10
// and leaves Bof false. First and Last set their flag at once.
TEST(DataSetNavigation, MovesThroughFiveRowsWhateverTheWindowSize) {
  const MoveCase cases[] = {
      {1, "", 10, true, false},        {1, "N", 20, false, false},
      {1, "NNNN", 50, false, false},   {1, "NNNNN", 50, false, true},
      {1, "P", 10, true, false},       {1, "L", 50, false, true},
      {1, "LP", 40, false, false},     {1, "LPPPPP", 10, true, false},
      {3, "NNN", 40, false, false},    {3, "NNNNNN", 50, false, true},
      {3, "LPPP", 20, false, false},   {3, "LPPPPP", 10, true, false},
      {3, "++", 50, false, false},     {3, "+++", 50, false, true},
      {3, "L-", 30, false, false},     {3, "L--", 10, false, false},
      {3, "NNNNF", 10, true, false},   {10, "LP", 40, false, false},
      {10, "NNNNNNNNN", 50, false, true},
  };
  for (const MoveCase& c : cases) {
    auto dataset = MakeDataSet(5);
    TDataSource source;
    source.SetDataSet(dataset.get());
    RecordingLink link;
    link.SetDataSource(&source);
    link.SetBufferCount(c.buffer_count);
    dataset->Open();
    RunMoves(*dataset, c.ops);
    const std::string label = std::string("buffers ") + std::to_string(c.buffer_count) + " ops '" + c.ops + "'";
    // The lower-case name finds the field ID, so the lookup ignores case.
    EXPECT_EQ(dataset->FieldByName("id")->AsInteger(), c.id) << label;
    EXPECT_EQ(dataset->Bof(), c.bof) << label;
    EXPECT_EQ(dataset->Eof(), c.eof) << label;
    EXPECT_LE(dataset->BufferedRecordCount(), c.buffer_count) << label;
    // The window is a run of consecutive rows holding the active one.
    const std::vector<std::int32_t> window = dataset->WindowIds();
    for (std::size_t i = 1; i < window.size(); ++i) EXPECT_EQ(window[i], window[i - 1] + 1) << label;
    // ActiveRecord() is an index into the window, not a row number. For "LP" the active entry is
    // row id 4, which gives ID 40.
    EXPECT_EQ(window.at(dataset->ActiveRecord()) * 10, c.id) << label;
    // The window is filled as far as the table allows: ten buffers over five rows hold five
    // records.
    EXPECT_EQ(static_cast<int>(window.size()), std::min(c.buffer_count, 5)) << label;
    // The link's own index must also stay inside the number of records it asked for.
    EXPECT_GE(link.ActiveRecord(), 0) << label;
    EXPECT_LT(link.ActiveRecord(), c.buffer_count) << label;
  }
}

// What one run of moves leaves: the record, the ends, the scroll events.
struct MoveOutcome {
  int id;
  bool bof;
  bool eof;
  int before_scrolls;
  int after_scrolls;
  // Compares all members, so a difference in event counts fails the test just as a wrong record
  // does.
  bool operator==(const MoveOutcome&) const = default;
};

// The same moves on a dataset no source watches, on one with a source and on
// one with two sources: the sources change nothing the dataset does.
TEST(DataSetNavigation, MovesDoTheSameWithOrWithoutDataSources) {
  const char* const moves[] = {"", "N", "NNNNN", "NNNNNN", "P", "L", "LPPPPPP", "+-", "+++", "NNNNF", "LP+"};
  for (const char* ops : moves) {
    std::vector<MoveOutcome> outcomes;
    for (int sources = 0; sources <= 2; ++sources) {
      auto dataset = MakeDataSet(5);
      // Sources and links are created in every run but attached only as far as the count asks, so
      // unattached ones have no part in it.
      TDataSource first;
      TDataSource second;
      RecordingLink first_link;
      RecordingLink second_link;
      if (sources >= 1) {
        first.SetDataSet(dataset.get());
        first_link.SetDataSource(&first);
      }
      if (sources == 2) {
        second.SetDataSet(dataset.get());
        second_link.SetDataSource(&second);
      }
      MoveOutcome outcome{};
      // Set before Open, so scroll events fired by opening are counted as well, equally in all
      // runs.
      dataset->BeforeScroll = [&outcome](TDataSet&) { ++outcome.before_scrolls; };
      dataset->AfterScroll = [&outcome](TDataSet&) { ++outcome.after_scrolls; };
      dataset->Open();
      RunMoves(*dataset, ops);
      outcome.id = dataset->FieldByName("ID")->AsInteger();
      outcome.bof = dataset->Bof();
      outcome.eof = dataset->Eof();
      outcomes.push_back(outcome);
      if (sources >= 1) {
        EXPECT_FALSE(first_link.log.empty()) << ops;
      }
      if (sources == 2) {
        // Both sources must pass on the same calls in the same order.
        EXPECT_EQ(second_link.log, first_link.log) << ops;
      }
    }
    // The run without sources is the reference for the other two.
    EXPECT_EQ(outcomes[1], outcomes[0]) << ops;
    EXPECT_EQ(outcomes[2], outcomes[0]) << ops;
  }
}

// A link that cuts its source from the dataset on the first scroll it hears.
class DetachingLink : public RecordingLink {
 public:
  // Not owned. Null means there is nothing to detach, which is also the state after the first
  // scroll.
  TDataSource* detach = nullptr;

 protected:
  void DataSetScrolled(int distance) override {
    RecordingLink::DataSetScrolled(distance);
    // The pointer is cleared before SetDataSet runs, so any call that comes back to this link
    // finds nothing left to detach.
    if (detach != nullptr) std::exchange(detach, nullptr)->SetDataSet(nullptr);
  }
};

// Every source attached when an event starts hears it, even when an earlier
// one leaves the dataset while being told.
TEST(DataSetNavigation, ASourceLeavingDuringAnEventDoesNotSilenceTheOthers) {
  auto dataset = MakeDataSet(5);
  TDataSource leaving;
  TDataSource staying;
  // Attached first, so that its departure happens while the other source still has to be told.
  leaving.SetDataSet(dataset.get());
  staying.SetDataSet(dataset.get());
  DetachingLink leaving_link;
  leaving_link.detach = &leaving;
  leaving_link.SetDataSource(&leaving);
  RecordingLink staying_link;
  staying_link.SetDataSource(&staying);
  dataset->Open();
  staying_link.log.clear();
  dataset->Next();
  EXPECT_EQ(leaving.DataSet(), nullptr);
  // The list of sources changes in the middle of this event, yet the second source must still get
  // its scroll call.
  EXPECT_EQ(staying_link.log, (std::vector<std::string>{"CheckBrowseMode", "DataSetScrolled(-1)"}));
  staying_link.log.clear();
  // A second move shows that the remaining source is still attached after the change; two moves
  // from 10 make the current ID 30.
  dataset->Next();
  EXPECT_EQ(staying_link.log, (std::vector<std::string>{"CheckBrowseMode", "DataSetScrolled(-1)"}));
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 30);
}

// Without records both end flags are set together, a move covers 0 records, and a field can still
// be asked for its value and reads as null.
TEST(DataSetNavigation, EmptyDataSetIsAtBothEnds) {
  auto dataset = MakeDataSet(0);
  dataset->Open();
  EXPECT_TRUE(dataset->IsEmpty());
  EXPECT_TRUE(dataset->Bof());
  EXPECT_TRUE(dataset->Eof());
  EXPECT_EQ(dataset->MoveBy(1), 0);
  EXPECT_TRUE(dataset->FieldByName("ID")->IsNull());
}

// The result is signed and counts records really passed. From row 1, three steps reach row 4;
// asking for five more gets only one, to row 5; asking for ten back gets four, to row 1.
TEST(DataSetNavigation, MoveByReportsHowFarItGot) {
  auto dataset = MakeDataSet(5);
  dataset->Open();
  EXPECT_EQ(dataset->MoveBy(3), 3);
  EXPECT_EQ(dataset->MoveBy(5), 1);
  EXPECT_EQ(dataset->MoveBy(-10), -4);
}

TEST(DataSetNavigation, WindowKeepsCursorOrderAfterScrollingBothWays) {
  auto dataset = MakeDataSet(6);
  TDataSource source;
  source.SetDataSet(dataset.get());
  RecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  dataset->Open();
  // Five steps down go from 10 to 60 and four back up end at 20, so the three-record window has to
  // shift in both directions.
  RunMoves(*dataset, "NNNNNPPPP");  // down to the end and back, scrolling the full window
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 20);
  // Every buffered record is in cursor order around the active one.
  dataset->Next();
  // Two steps forward from 20 must give 40; records buffered in the wrong order would show up here
  // as a different ID.
  dataset->Next();
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 40);
}

TEST(DataSetBookmarks, GotoBookmarkReturnsToTheRecordAfterTheWindowMoved) {
  auto dataset = MakeDataSet(8);
  TDataSource source;
  source.SetDataSet(dataset.get());
  RecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  dataset->Open();
  dataset->MoveBy(2);
  const TBookmark mark = dataset->GetBookmark();
  ASSERT_EQ(mark.size(), 4u);
  // With eight rows and a window of three, the marked third row is no longer buffered, so the
  // bookmark has to be found in the table again.
  dataset->Last();
  dataset->GotoBookmark(mark);
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 30);
  // Steps to both sides of the restored record, 40 and then back to 20, show that its neighbours
  // in the window are right too.
  dataset->Next();
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 40);
  dataset->Prior();
  dataset->Prior();
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 20);
}

// An inserted record that has not been posted has no place in the table yet, so it gives an empty
// bookmark just as an empty dataset does.
TEST(DataSetBookmarks, NoBookmarkWhileInsertingOrEmpty) {
  auto dataset = MakeDataSet(0);
  dataset->Open();
  EXPECT_TRUE(dataset->GetBookmark().empty());
  dataset->Insert();
  EXPECT_TRUE(dataset->GetBookmark().empty());
}

// Resizing while open must leave ID 40 current. Growing to four fills the extra buffers from the
// six rows; shrinking to two has to drop records around the current one, never the current one
// itself.
TEST(DataSetNavigation, GrowingTheWindowKeepsTheCurrentRecord) {
  auto dataset = MakeDataSet(6);
  TDataSource source;
  source.SetDataSet(dataset.get());
  RecordingLink link;
  link.SetDataSource(&source);
  dataset->Open();
  dataset->MoveBy(3);
  link.SetBufferCount(4);
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 40);
  EXPECT_EQ(dataset->BufferCount(), 4);
  EXPECT_EQ(dataset->BufferedRecordCount(), 4);
  link.SetBufferCount(2);
  EXPECT_EQ(dataset->FieldByName("ID")->AsInteger(), 40);
  EXPECT_EQ(dataset->BufferedRecordCount(), 2);
}

}  // namespace
}  // namespace host::testing
