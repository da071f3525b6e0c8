/*
 * Checks editing on an in-memory dataset: the states, rows and current record that operations
 * leave, the errors they raise, and the events that handlers and data links receive. Two tables of
 * cases drive most of it, each case holding a lambda that acts on a freshly opened dataset and the
 * outcome expected from it. A data source and a RecordingLink join the dataset to a log, and the
 * link's buffer count sets how many records the dataset keeps in its window. Links must be
 * attached before Open where a case expects to see the opening event.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset_base/data_source.h"
#include "dataset_base/database_error.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

using Ids = std::vector<std::int32_t>;

// Row i holds ID i * 10 and row id i, so three rows read 10, 20, 30 while their row ids are 1, 2,
// 3. The gaps between IDs leave room for values such as 15 to be inserted in order.
std::unique_ptr<VectorDataSet> MakeDataSet(int rows) {
  auto dataset = std::make_unique<VectorDataSet>(
      std::vector<ColumnSpec>{{"ID", ftInteger}, {"NAME", ftString, 10}});
  dataset->SetName("People");
  for (int i = 1; i <= rows; ++i) dataset->AddRow({i * 10, i});
  return dataset;
}

// The dataset must be in a state that allows writing; in dsBrowse this throws.
void SetId(TDataSet& d, int id) { d.FieldByName("ID")->SetAsInteger(id); }

// One operation and what it must leave behind. An active_id of -1 stands for an empty dataset in
// browse state.
struct EditCase {
  const char* name;
  int rows;
  std::function<void(VectorDataSet&)> act;  // runs on the open dataset, on its first record
  TDataSetState state;
  Ids ids;        // ID column in row order afterwards
  int active_id;  // ID of the current record; 0 for a new one
};

// Insert places the new row before the current one: on 10, 20, 30 with 20 current, posting 15
// gives 10, 15, 20, 30. Cancelling the same insert goes back to 20. Leaving a record by moving or
// by CheckBrowseMode posts it if it was changed and drops it if it is an untouched insert.
TEST(DataSetEditing, StatesAndRowsAfterEachOperation) {
  const EditCase cases[] = {
      {"edit enters edit state", 3, [](VectorDataSet& d) { d.Edit(); }, dsEdit, {10, 20, 30}, 10},
      {"edit and post writes the row", 3,
       [](VectorDataSet& d) { d.Next(); d.Edit(); SetId(d, 21); d.Post(); }, dsBrowse,
       {10, 21, 30}, 21},
      {"edit and cancel restores the value", 3,
       [](VectorDataSet& d) { d.Edit(); SetId(d, 11); d.Cancel(); }, dsBrowse, {10, 20, 30}, 10},
      {"edit on an empty dataset appends", 0, [](VectorDataSet& d) { d.Edit(); }, dsInsert, {}, 0},
      {"edit on an empty dataset, posted", 0,
       [](VectorDataSet& d) { d.Edit(); SetId(d, 5); d.Post(); }, dsBrowse, {5}, 5},
      {"insert goes before the current record", 3,
       [](VectorDataSet& d) { d.Next(); d.Insert(); SetId(d, 15); d.Post(); }, dsBrowse,
       {10, 15, 20, 30}, 15},
      {"insert on the first record", 3,
       [](VectorDataSet& d) { d.Insert(); SetId(d, 5); d.Post(); }, dsBrowse, {5, 10, 20, 30}, 5},
      {"append goes after the last record", 3,
       [](VectorDataSet& d) { d.Append(); SetId(d, 40); d.Post(); }, dsBrowse,
       {10, 20, 30, 40}, 40},
      {"cancelled insert leaves the record it stood before", 3,
       [](VectorDataSet& d) { d.Next(); d.Insert(); SetId(d, 15); d.Cancel(); }, dsBrowse,
       {10, 20, 30}, 20},
      {"cancelled append leaves the last record", 3,
       [](VectorDataSet& d) { d.Append(); d.Cancel(); }, dsBrowse, {10, 20, 30}, 30},
      {"delete moves to the next record", 3, [](VectorDataSet& d) { d.Next(); d.Delete(); },
       dsBrowse, {10, 30}, 30},
      {"delete of the last record moves to the new last", 3,
       [](VectorDataSet& d) { d.Last(); d.Delete(); }, dsBrowse, {10, 20}, 20},
      {"delete of the only record empties", 1, [](VectorDataSet& d) { d.Delete(); }, dsBrowse,
       {}, -1},
      {"delete while inserting cancels", 3, [](VectorDataSet& d) { d.Insert(); d.Delete(); },
       dsBrowse, {10, 20, 30}, 10},
      {"moving posts a changed record", 3,
       [](VectorDataSet& d) { d.Edit(); SetId(d, 11); d.Next(); }, dsBrowse, {11, 20, 30}, 20},
      {"browse check cancels an unchanged insert", 3,
       [](VectorDataSet& d) { d.Insert(); d.CheckBrowseMode(); }, dsBrowse, {10, 20, 30}, 10},
      {"browse check posts a changed insert", 3,
       [](VectorDataSet& d) { d.Insert(); SetId(d, 1); d.CheckBrowseMode(); }, dsBrowse,
       {1, 10, 20, 30}, 1},
      {"insert record writes at once", 2,
       [](VectorDataSet& d) { d.Next(); d.InsertRecord({Variant(15), Variant("x")}); }, dsBrowse,
       {10, 15, 20}, 15},
      {"append record writes at the end", 2,
       [](VectorDataSet& d) { d.AppendRecord({Variant(30)}); }, dsBrowse, {10, 20, 30}, 30},
  };
  // A one-record ring drops records at every step; a four-record one keeps them.
  for (int buffer_count : {1, 4}) {
    for (const EditCase& c : cases) {
      // A new dataset for each run, since the cases change its rows. It is declared before the
      // source and the link, so it is destroyed after them.
      auto dataset = MakeDataSet(c.rows);
      TDataSource source;
      source.SetDataSet(dataset.get());
      RecordingLink link;
      link.SetDataSource(&source);
      // The ring size is set through the link and before Open, so the first records are already
      // read into a ring of that size.
      link.SetBufferCount(buffer_count);
      dataset->Open();
      c.act(*dataset);
      const std::string label = std::string(c.name) + ", ring of " + std::to_string(buffer_count);
      EXPECT_EQ(dataset->State(), c.state) << label;
      EXPECT_EQ(dataset->IntColumn(0), c.ids) << label;
      // An unposted insert on an empty table does not count as empty: IsEmpty() is false and the
      // blank ID reads as 0, which is why that case expects 0 and not -1.
      const int active = dataset->IsEmpty() ? -1 : dataset->FieldByName("ID")->AsInteger();
      EXPECT_EQ(active, c.active_id) << label;
      // A pending insert has no row in the table yet, and an empty window has no front() to look
      // up, so both are left out.
      if (dataset->State() == dsBrowse && !dataset->IsEmpty()) {
        // The window is a run of rows in table order.
        const std::vector<std::int32_t> window = dataset->WindowIds();
        // Row ids need not be consecutive after a delete or insert. Deleting the middle of three
        // rows leaves 1 and 3, so the window is compared with the table's own order instead of
        // counting upwards.
        const std::vector<std::int32_t> rows = dataset->RowIds();
        auto start = std::find(rows.begin(), rows.end(), window.front());
        // Stops the test here, because the comparison below would otherwise start reading at the
        // end of rows.
        ASSERT_NE(start, rows.end()) << label;
        EXPECT_TRUE(std::equal(window.begin(), window.end(), start)) << label;
      }
    }
  }
}

// Edit, Insert and Append are each refused with the dataset's name in front of the message, and
// the dataset stays in dsBrowse, so the next operation starts from the same state.
TEST(DataSetEditing, ReadOnlyDataSetRefusesEditWithItsName) {
  auto dataset = MakeDataSet(2);
  dataset->read_only = true;
  dataset->Open();
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { dataset->Edit(); }, [&] { dataset->Insert(); }, [&] { dataset->Append(); }}) {
    try {
      operation();
      ADD_FAILURE() << "a read-only dataset was changed";
    } catch (const DatabaseError& e) {
      EXPECT_STREQ(e.what(), "People: Cannot modify a read-only dataset");
    }
    EXPECT_EQ(dataset->State(), dsBrowse);
  }
}

// With no current record there is nothing to delete, and the call throws instead of doing nothing.
TEST(DataSetEditing, DeleteOnEmptyDataSetRaises) {
  auto dataset = MakeDataSet(0);
  dataset->Open();
  EXPECT_THROW(dataset->Delete(), DatabaseError);
}

// The handler's action decides what follows a refused edit. daFail lets the DatabaseError through
// and daAbort turns it into EAbort, both after one attempt. daRetry tries again: attempts one and
// two are refused, the second handler call clears the refusal, and attempt three succeeds.
TEST(DataSetEditing, EditErrorHandlerRetriesAbortsOrFails) {
  struct Case {
    TDataAction action;
    int attempts;
    bool aborts;
  };
  for (const Case& c : {Case{daFail, 1, false}, Case{daAbort, 1, true}, Case{daRetry, 3, false}}) {
    auto dataset = MakeDataSet(1);
    dataset->Open();
    dataset->EditRefusal = "record locked";
    int calls = 0;
    dataset->OnEditError = [&](TDataSet& d, const std::exception& e, TDataAction& action) {
      EXPECT_STREQ(e.what(), "record locked");
      action = c.action;
      // The third attempt finds the record free.
      if (++calls == 2) static_cast<VectorDataSet&>(d).EditRefusal.clear();
    };
    bool aborted = false;
    bool failed = false;
    try {
      dataset->Edit();
    } catch (const EAbort&) {
      // Kept apart from the DatabaseError branch so that an abort and a failure can be told from
      // each other.
      aborted = true;
    } catch (const DatabaseError&) {
      failed = true;
    }
    EXPECT_EQ(dataset->edit_attempts, c.attempts);
    EXPECT_EQ(aborted, c.aborts);
    EXPECT_EQ(failed, c.action == daFail);
    // Only a successful retry reaches dsEdit; after a failure or an abort the dataset is still
    // browsing.
    EXPECT_EQ(dataset->State(), c.action == daRetry ? dsEdit : dsBrowse);
  }
}

TEST(DataSetEditing, WritingAFieldInBrowseStateIsRefused) {
  auto dataset = MakeDataSet(1);
  dataset->Open();
  EXPECT_THROW(SetId(*dataset, 3), DatabaseError);
}

// Posting an edit fires no scroll events because the record stays current. Insert does move to a
// new record, so BeforeScroll and AfterScroll are woven into its own events, with OnNewRecord
// running before AfterInsert.
TEST(DataSetEditing, DataSetEventsComeInOrder) {
  auto dataset = MakeDataSet(2);
  std::vector<std::string> log;
  // Makes a handler that logs its own name. The log is held by reference and must outlive the
  // dataset's use of it; the text pointer is copied and points to a string literal.
  auto note = [&log](const char* text) { return [&log, text](TDataSet&) { log.push_back(text); }; };
  dataset->BeforeEdit = note("BeforeEdit");
  dataset->AfterEdit = note("AfterEdit");
  dataset->BeforePost = note("BeforePost");
  dataset->AfterPost = note("AfterPost");
  dataset->BeforeInsert = note("BeforeInsert");
  dataset->OnNewRecord = note("OnNewRecord");
  dataset->AfterInsert = note("AfterInsert");
  dataset->BeforeScroll = note("BeforeScroll");
  dataset->AfterScroll = note("AfterScroll");
  dataset->BeforeCancel = note("BeforeCancel");
  dataset->AfterCancel = note("AfterCancel");
  dataset->Open();
  // Opening scrolls to the first record and so logs an entry that is not part of the sequence
  // checked here.
  log.clear();
  dataset->Edit();
  SetId(*dataset, 1);
  dataset->Post();
  dataset->Insert();
  dataset->Cancel();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                                           "BeforeInsert", "BeforeScroll", "OnNewRecord",
                                           "AfterInsert", "AfterScroll", "BeforeCancel",
                                           "AfterCancel"}));
}

using Log = std::vector<std::string>;

// An operation and the exact calls the link must log for it, counted from just after Open.
struct LinkCase {
  const char* name;
  int buffer_count;
  std::function<void(VectorDataSet&)> act;  // on the open dataset, first record current
  Log expected;
};

// With a one-record window, Next has to shift the window and the link hears a distance of -1; with
// three records the next row is already buffered and the distance is 0. Post calls UpdateData
// before CheckBrowseMode, ahead of the state change. While controls are disabled nothing is passed
// on, and EnableControls sends one DataSetChanged for two moves, preceded by EditingChanged if the
// state differs.
TEST(DataLinkEvents, ALinkSeesEachOperationInThisOrder) {
  const LinkCase cases[] = {
      {"next scrolls a full window", 1, [](VectorDataSet& d) { d.Next(); },
       {"CheckBrowseMode", "DataSetScrolled(-1)"}},
      {"next inside the window", 3, [](VectorDataSet& d) { d.Next(); },
       {"CheckBrowseMode", "DataSetScrolled(0)"}},
      {"first", 1, [](VectorDataSet& d) { d.First(); }, {"CheckBrowseMode", "DataSetChanged"}},
      {"edit", 1, [](VectorDataSet& d) { d.Edit(); },
       {"CheckBrowseMode", "EditingChanged(on)", "RecordChanged(*)"}},
      {"field write", 1, [](VectorDataSet& d) { d.Edit(); SetId(d, 1); },
       {"CheckBrowseMode", "EditingChanged(on)", "RecordChanged(*)", "RecordChanged(ID)"}},
      {"post", 1, [](VectorDataSet& d) { d.Edit(); SetId(d, 1); d.Post(); },
       {"CheckBrowseMode", "EditingChanged(on)", "RecordChanged(*)", "RecordChanged(ID)",
        "UpdateData", "CheckBrowseMode", "EditingChanged(off)", "DataSetChanged"}},
      {"cancel", 1, [](VectorDataSet& d) { d.Edit(); d.Cancel(); },
       {"CheckBrowseMode", "EditingChanged(on)", "RecordChanged(*)", "CheckBrowseMode",
        "EditingChanged(off)", "DataSetChanged"}},
      {"insert", 1, [](VectorDataSet& d) { d.Insert(); },
       {"CheckBrowseMode", "EditingChanged(on)", "DataSetChanged"}},
      {"delete", 1, [](VectorDataSet& d) { d.Delete(); }, {"CheckBrowseMode", "DataSetChanged"}},
      {"close", 1, [](VectorDataSet& d) { d.Close(); }, {"ActiveChanged(off)"}},
      {"disabled controls hear one change at the end", 1,
       [](VectorDataSet& d) { d.DisableControls(); d.Next(); d.Next(); d.EnableControls(); },
       {"DataSetChanged"}},
      {"disabled controls hear a state change first", 1,
       [](VectorDataSet& d) { d.DisableControls(); d.Edit(); d.EnableControls(); },
       {"EditingChanged(on)", "DataSetChanged"}},
  };
  for (const LinkCase& c : cases) {
    auto dataset = MakeDataSet(3);
    TDataSource source;
    source.SetDataSet(dataset.get());
    RecordingLink link;
    link.SetDataSource(&source);
    link.SetBufferCount(c.buffer_count);
    dataset->Open();
    // Opening reaches the link as a single activation, with no separate scroll or change call.
    EXPECT_EQ(link.log, Log{"ActiveChanged(on)"}) << c.name;
    link.log.clear();
    c.act(*dataset);
    EXPECT_EQ(link.log, c.expected) << c.name;
  }
}

// Disabling the source looks to the link like closing the dataset, although the dataset stays
// open. The Next in between adds nothing to the log.
TEST(DataLinkEvents, DisabledSourceMakesTheLinkInactive) {
  auto dataset = MakeDataSet(1);
  TDataSource source;
  source.SetDataSet(dataset.get());
  RecordingLink link;
  link.SetDataSource(&source);
  dataset->Open();
  source.SetEnabled(false);
  dataset->Next();
  source.SetEnabled(true);
  EXPECT_EQ(link.log, (Log{"ActiveChanged(on)", "ActiveChanged(off)", "ActiveChanged(on)"}));
}

// The dataset goes first here, while it is still open. The source must drop its pointer and the
// link must turn inactive, or both would refer to a destroyed object.
TEST(DataLinkEvents, FreeingTheDataSetLeavesTheSourceWithoutIt) {
  auto dataset = MakeDataSet(1);
  TDataSource source;
  source.SetDataSet(dataset.get());
  RecordingLink link;
  link.SetDataSource(&source);
  dataset->Open();
  dataset.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
}

}  // namespace
}  // namespace host::testing
