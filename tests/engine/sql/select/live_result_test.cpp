// Whether a query's result can be edited: a live result over one base
// table is that table seen through the WHERE condition, and edits through
// it change the table; anything else is a read-only copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

class LiveResultTest : public SelectTest {
 protected:
  // Rows from the record the result stands on after the statement, without
  // moving to the first one.
  static Rows RowsFromWhereItStands(TQBXTable& table) {
    Rows rows;
    for (; !table.Eof(); table.Next()) rows.push_back(RowText(table));
    return rows;
  }

  // Opens People through another connection: on disk a database object of
  // its own on the same file, in memory another table on the same database.
  void OpenPeopleElsewhere(TQBXTable& other) {
    if (GetParam() == Storage::kDisk && second_ == nullptr) {
      second_ = std::make_unique<TQBXDatabase>();
      second_->SetDatabaseName("DB2");
      second_->SetDatabaseFileName(DatabaseFile());
      second_->Open();
    }
    other.SetDatabaseName(second_ ? "DB2" : DatabaseName());
    other.SetTableName("People");
    other.Open();
  }

 private:
  std::unique_ptr<TQBXDatabase> second_;
};

TEST_P(LiveResultTest, OnlyASelectOverOneTableIsLiveWhenAsked) {
  CreatePeopleAndTeams();
  struct Case {
    const char* sql;
    bool request_live;
    bool read_only;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM People WHERE Team = 'red'", true, false},
      {"SELECT * FROM People", true, false},
      {"SELECT * FROM People WHERE Team = 'red'", false, true},
      {"SELECT * FROM People, Teams", true, true},
      {"SELECT Team, COUNT(*) FROM People GROUP BY Team", true, true},
      {"SELECT DISTINCT Team FROM People", true, true},
      {"SELECT * FROM People UNION SELECT * FROM People", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    processor_.RequestLive = c.request_live;
    std::unique_ptr<TQBXCursor> cursor = Run(c.sql);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(processor_.ResultReadOnly, c.read_only);
    EXPECT_EQ(cursor->ReadOnly, c.read_only);
    EXPECT_EQ(Result()->Cursor()->ReadOnly, c.read_only);
  }
}

TEST_P(LiveResultTest, EditsThroughALiveResultChangeTheTableAndRowsLeaveTheCondition) {
  CreatePeopleAndTeams();
  DirectSelect select("SELECT * FROM People WHERE Team = 'red'", Context(), true);
  EXPECT_FALSE(select.ResultReadOnly());
  TQBXTable& result = select.Result();
  EXPECT_EQ(TableRows(result), (Rows{"1|ann|red|10", "3|cy|red|20"}));
  result.First();
  result.Edit();
  result.FieldByName("Team")->SetAsString("blue");
  result.Post();
  // The row no longer meets the condition: the result shows only the other.
  EXPECT_EQ(TableRows(result), (Rows{"3|cy|red|20"}));
  result.First();
  result.Delete();
  EXPECT_EQ(TableRows(result), Rows{});
  EXPECT_EQ(Query("SELECT Id, Team FROM People ORDER BY Id"),
            (Rows{"1|blue", "2|blue", "4|NULL", "5|blue"}));
}

// The rows a cursor reads from its start, field 0 of each as text.
Rows FirstFieldThroughCursor(TQBXCursor& cursor) {
  QBXMemPtr buffer = cursor.AllocRecordBuffer();
  cursor.RecordBuffer = buffer.get();
  Rows rows;
  cursor.SetBOF();
  while (cursor.GetRecord(kGetNext) == kGetRecordOk) {
    TQBXVariant value;
    cursor.GetFieldValue(value, 0, true, false);
    rows.push_back(value.IsNull() ? "NULL" : value.GetAsString());
  }
  cursor.RecordBuffer = nullptr;
  return rows;
}

TEST_P(LiveResultTest, TheHandedCursorSeesTheResultRowsInTheirOrder) {
  CreatePeopleAndTeams();
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "copy");
    processor_.RequestLive = live;
    std::unique_ptr<TQBXCursor> cursor =
        Run("SELECT Name, Score FROM People WHERE Score >= 10 ORDER BY Score DESC");
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->AtBOF);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    ASSERT_NE(cursor->CursorFieldDefs, nullptr);
    EXPECT_EQ(cursor->CursorFieldDefs->GetCount(), 2);
    EXPECT_EQ(FirstFieldThroughCursor(*cursor), (Rows{"Bob", "cy", "ann"}));
  }
}

TEST_P(LiveResultTest, ALiveResultStandsOnItsFirstRowAsACopyDoes) {
  CreatePeopleAndTeams();
  Run("CREATE INDEX ByName ON People (Name)");
  // Projections that open the result again over their columns and ones that
  // keep the table's own, with and without a condition or an index order.
  const std::vector<std::string> statements = {
      "SELECT Name, Score FROM People",
      "SELECT Score, Id FROM People WHERE Score > 5",
      "SELECT Name AS Who FROM People ORDER BY Name",
      "SELECT Id, Name, Team, Score FROM People",
      "SELECT Id, Name, Team, Score FROM People ORDER BY Name",
      "SELECT * FROM People WHERE Team = 'red'",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    processor_.RequestLive = false;
    Run(sql);
    const Rows copied = ResultRows();
    ASSERT_FALSE(copied.empty());
    processor_.RequestLive = true;
    Run(sql);
    ASSERT_FALSE(processor_.ResultReadOnly);
    EXPECT_EQ(RowsFromWhereItStands(*Result()), copied);
    EXPECT_EQ(ResultRows(), copied);
  }
}

TEST_P(LiveResultTest, AStatementHoldsNoReadOnItsTablesOnceItHasRunOrFailed) {
  CreatePeopleAndTeams();
  TQBXTable probe;
  probe.SetDatabaseName(DatabaseName());
  probe.SetTableName("People");
  probe.Open();
  const auto reads_held = [&] {
    return dynamic_cast<TQBXLocalCursor&>(*probe.Cursor()).TableData()->ReadDepth();
  };
  const std::vector<std::string> failing = {
      "SELECT Nope FROM People",
      "SELECT * FROM People ORDER BY Nope",
      "SELECT * FROM People WHERE Nope = 1",
      "SELECT * FROM People, Nowhere",
  };
  processor_.RequestLive = true;
  for (const std::string& sql : failing) {
    SCOPED_TRACE(sql);
    EXPECT_ANY_THROW(Run(sql));
    EXPECT_EQ(reads_held(), 0);
  }
  EXPECT_EQ(Query("SELECT Name FROM People WHERE Score > 10"), (Rows{"Bob", "cy"}));
  EXPECT_FALSE(processor_.ResultReadOnly);
  EXPECT_EQ(reads_held(), 0);
}

// A live result's first rows are read with the statement. What another
// connection commits before the reader starts must still show, through the
// statement's component and through the cursor it hands on, before and past
// the rows read with the statement; a copy made afterwards is the answer.
TEST_P(LiveResultTest, ALiveResultShowsWhatAnotherConnectionCommittedBeforeItIsRead) {
  CreatePeopleAndTeams();
  Run("CREATE INDEX ByName ON People (Name)");
  TQBXTable other;
  OpenPeopleElsewhere(other);
  for (int id = 10; id < 50; ++id) {
    other.AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id)),
                        host::Variant("red"), host::Variant(id)});
  }
  other.SetIndexName("ByName");
  int made = 0;
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"nothing", [] {}},
      {"the first row edited",
       [&] {
         other.First();
         other.Edit();
         other.FieldByName("Score")->SetAsInteger(1000 + ++made);
         other.Post();
       }},
      {"the first row deleted", [&] { other.First(), other.Delete(); }},
      {"a row put first",
       [&] { other.AppendRecord({host::Variant(100 + ++made), host::Variant("A" + std::to_string(made)), host::Variant("red"), host::Variant(1)}); }},
      {"a row put last",
       [&] { other.AppendRecord({host::Variant(100 + ++made), host::Variant("z" + std::to_string(made)), host::Variant("red"), host::Variant(2)}); }},
  };
  const std::string sql = "SELECT Name, Score FROM People ORDER BY Name";
  for (const bool cursor_first : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.what) + (cursor_first ? ", the cursor read first" : ""));
      processor_.RequestLive = true;
      std::unique_ptr<TQBXCursor> cursor = Run(sql);
      ASSERT_NE(cursor, nullptr);
      ASSERT_FALSE(processor_.ResultReadOnly);
      change.make();
      Rows through_cursor;
      if (cursor_first) through_cursor = FirstFieldThroughCursor(*cursor);
      const Rows through_component = ResultRows();
      if (!cursor_first) through_cursor = FirstFieldThroughCursor(*cursor);
      cursor.reset();
      processor_.RequestLive = false;
      const Rows copied = Query(sql);
      ASSERT_GT(copied.size(), 40u);
      EXPECT_EQ(through_component, copied);
      Rows names;
      for (const std::string& row : copied) names.push_back(row.substr(0, row.find('|')));
      EXPECT_EQ(through_cursor, names);
    }
  }
}

// A filtered live result holds the rows that matched when the statement
// ran. Rows another connection deletes afterwards drop out of it, whether
// the walk meets them first, in the middle, last or walking back, in index
// or storage order; the rows left show as they stand.
TEST_P(LiveResultTest, AFilteredLiveResultPassesOverRowsAnotherConnectionDeleted) {
  CreatePeopleAndTeams();
  Run("CREATE INDEX ByName ON People (Name)");
  TQBXTable other;
  OpenPeopleElsewhere(other);
  // Enough rows that the walk reads past the rows read with the statement.
  for (int id = 10; id < 110; ++id) {
    other.AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id)),
                        host::Variant(id % 2 == 0 ? "red" : "blue"), host::Variant(id)});
  }
  const auto delete_ids = [&](const std::vector<int>& ids) {
    for (const int id : ids) {
      other.First();
      while (!other.Eof() && other.FieldByName("Id")->AsInteger() != id) other.Next();
      ASSERT_FALSE(other.Eof()) << id;
      other.Delete();
    }
  };
  const auto restore_ids = [&](const std::vector<int>& ids) {
    for (const int id : ids) {
      other.AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id)),
                          host::Variant(id % 2 == 0 ? "red" : "blue"), host::Variant(id)});
    }
  };
  struct Case {
    const char* what;
    std::vector<int> deleted;  // Ids, all of rows the WHERE keeps
  };
  // In name order "p10" comes first and "p98" last of the kept rows.
  const std::vector<Case> cases = {
      {"the first row", {10}},
      {"rows in the middle and past the first read", {40, 42, 44, 70}},
      {"the last rows", {96, 98}},
      {"every row", {}},
  };
  for (const char* order : {" ORDER BY Name", ""}) {
    const std::string sql = std::string("SELECT Id, Name FROM People WHERE Team = 'red' AND Score > 5") + order;
    for (const Case& c : cases) {
      for (const bool backward : {false, true}) {
        SCOPED_TRACE(sql + ", " + c.what + (backward ? ", walked back" : ""));
        processor_.RequestLive = false;
        Rows expected = Query(sql);
        std::vector<int> deleted = c.deleted;
        if (deleted.empty()) {
          for (const std::string& row : expected) deleted.push_back(std::stoi(row));
        }
        std::erase_if(expected, [&](const std::string& row) {
          return std::find(deleted.begin(), deleted.end(), std::stoi(row)) != deleted.end();
        });
        processor_.RequestLive = true;
        Run(sql);
        ASSERT_FALSE(processor_.ResultReadOnly);
        delete_ids(deleted);
        TQBXTable& result = *Result();
        Rows seen;
        if (backward) {
          for (result.Last(); !result.Bof(); result.Prior()) seen.insert(seen.begin(), RowText(result));
        } else {
          seen = TableRows(result);
        }
        EXPECT_EQ(seen, expected);
        processor_.SetSQLText("");
        processor_.Execute();
        restore_ids(deleted);
      }
    }
  }
}

// A run that wants no cursor leaves the result where the statement keeps
// it, as the run handing a cursor over does, and keeps no cursor besides.
TEST_P(LiveResultTest, ARunWithoutACursorLeavesTheSameResultAndKeepsNoOtherCursor) {
  CreatePeopleAndTeams();
  Run("CREATE INDEX ByName ON People (Name)");
  TQBXTable probe;
  probe.SetDatabaseName(DatabaseName());
  probe.SetTableName("People");
  probe.Open();
  const auto cursors_on_people = [&] {
    return dynamic_cast<TQBXLocalCursor&>(*probe.Cursor()).TableData()->AttachedCursors().size();
  };
  TQBXSQLParam& low = processor_.Params.AddParam();
  low.SetName("low");
  low.SetAsInteger(15);
  struct Case {
    const char* sql;
    bool live;
    std::size_t people_cursors;  // the result's own on People: a live one
  };
  const std::vector<Case> cases = {
      {"SELECT Name, Score FROM People ORDER BY Name", true, 1},
      {"SELECT * FROM People WHERE Team = 'red'", true, 1},
      {"SELECT Name, Score FROM People WHERE Score > :low ORDER BY Name", true, 1},
      {"SELECT Name, Score FROM People ORDER BY Name", false, 0},
      {"SELECT Team, COUNT(*) FROM People GROUP BY Team", true, 0},
      {"UPDATE Teams SET City = 'Oslo' WHERE Team = 'red'; SELECT Name FROM People", true, 1},
      {"SELECT Name FROM People; UPDATE Teams SET City = 'Oslo' WHERE Team = 'red'", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    processor_.RequestLive = c.live;
    std::unique_ptr<TQBXCursor> cursor = Run(c.sql);
    const Rows handed = cursor != nullptr ? ResultRows() : Rows{"no result"};
    const bool read_only = processor_.ResultReadOnly;
    const std::int64_t rows_affected = processor_.RowsAffected;
    cursor.reset();
    processor_.SetSQLText("SELECT City FROM Teams");
    processor_.Execute();
    const std::size_t cursors_before = cursors_on_people();
    processor_.SetSQLText(c.sql);
    EXPECT_EQ(processor_.Execute(), handed != Rows{"no result"});
    const Rows kept = Result() != nullptr ? ResultRows() : Rows{"no result"};
    EXPECT_EQ(kept, handed);
    EXPECT_EQ(processor_.ResultReadOnly, read_only);
    EXPECT_EQ(processor_.RowsAffected, rows_affected);
    EXPECT_EQ(cursors_on_people(), cursors_before + c.people_cursors);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, LiveResultTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
