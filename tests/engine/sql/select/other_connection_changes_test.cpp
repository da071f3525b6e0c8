// Statements run one after another on a database file while a second
// connection to the file changes the tables between them: each statement
// answers from the tables as they stand, whatever the statements before it
// opened, locked and read.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

class OtherConnectionChangesTest : public SelectTest {
 protected:
  void SetUp() override {
    CreatePeopleAndTeams();
    other_database_.SetDatabaseName("DB2");
    other_database_.SetDatabaseFileName(DatabaseFile());
    other_database_.Open();
    other_.DatabaseName = "DB2";
  }
  void TearDown() override {
    other_.SetSQLText("");
    other_.Execute();
    other_database_.Close();
  }
  void ReleaseResult() {
    processor_.SetSQLText("");
    processor_.Execute();
  }
  void RunOther(const std::string& text) {
    other_.SetSQLText(text.c_str());
    other_.Execute();
  }

  TQBXDatabase other_database_;
  TQBXLocalSQLProcessor other_{nullptr, StandardStatements()};
};

TEST_P(OtherConnectionChangesTest, EachStatementSeesTheTablesAsTheOtherConnectionLeftThem) {
  struct Case {
    const char* change;  // run by the other connection
    const char* query;   // run here before and after it
    Rows before, after;
  };
  const Case cases[] = {
      {"CREATE TABLE Maps (Name VARCHAR(10)); INSERT INTO Maps VALUES ('dune')",
       "SELECT Name FROM Maps", {}, Rows{"dune"}},
      {"INSERT INTO People VALUES (6, 'fay', 'red', 40)",
       "SELECT Name FROM People WHERE Score > 25 ORDER BY Name", Rows{"Bob"}, Rows{"Bob", "fay"}},
      {"ALTER TABLE People ADD (Stars INTEGER DEFAULT 3)", "SELECT Stars FROM People WHERE Id = 1",
       {}, Rows{"3"}},
      {"CREATE INDEX ByScore ON People (Score)",
       "SELECT Name FROM People WHERE Score >= 20 ORDER BY Score", Rows{"cy", "Bob", "fay"},
       Rows{"cy", "Bob", "fay"}},
      {"RENAME TABLE Teams TO Squads", "SELECT City FROM Squads WHERE Team = 'red'", {},
       Rows{"Oslo"}},
      {"CREATE TABLE Teams (Team VARCHAR(5), Color VARCHAR(8)); "
       "INSERT INTO Teams VALUES ('red', 'crimson')",
       "SELECT Color FROM Teams", {}, Rows{"crimson"}},
      {"DROP TABLE Maps", "SELECT COUNT(*) FROM Maps", Rows{"1"}, {}},
      {"DROP TABLE People; CREATE TABLE People (Id INTEGER, Nick VARCHAR(10)); "
       "INSERT INTO People VALUES (9, 'zed')",
       "SELECT Nick FROM People", {}, Rows{"zed"}},
  };
  // No rows expected: the query fails (its one row is the message).
  const auto expect_answer = [this](const char* query, const Rows& expected, const char* when) {
    const Rows rows = Query(query);
    if (!expected.empty()) {
      EXPECT_EQ(rows, expected) << when;
      return;
    }
    ASSERT_EQ(rows.size(), 1u) << when;
    EXPECT_EQ(rows.front().substr(0, 1), "!") << "fails " << when;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Asked twice before the change: the second run follows an open and
    // close of the same tables with nothing changed between.
    expect_answer(c.query, c.before, "before the change");
    expect_answer(c.query, c.before, "before the change, again");
    ReleaseResult();  // the change may need the tables to itself
    RunOther(c.change);
    expect_answer(c.query, c.after, "after the change");
  }
  Forget("Squads");
}

TEST_P(OtherConnectionChangesTest, AParameterisedStatementAndAReopenedDatabaseSeeTheChanges) {
  TQBXSQLParam& low = processor_.Params.AddParam();
  low.SetName("low");
  low.SetAsInteger(15);
  const std::string query = "SELECT Name FROM People WHERE Score > :low ORDER BY Name";
  EXPECT_EQ(Query(query), (Rows{"Bob", "cy"}));
  ReleaseResult();
  RunOther("UPDATE People SET Score = 0 WHERE Name = 'cy'");
  EXPECT_EQ(Query(query), (Rows{"Bob"}));
  low.SetAsInteger(0);
  EXPECT_EQ(Query(query), (Rows{"ann", "Bob", "dee"}));

  RunOther("DROP TABLE People; CREATE TABLE People (Name VARCHAR(10), Score INTEGER); "
           "INSERT INTO People VALUES ('gus', 5)");
  ReopenDatabase();
  EXPECT_EQ(Query(query), (Rows{"gus"}));
  ReleaseResult();
  RunOther("INSERT INTO People VALUES ('hal', 7)");
  EXPECT_EQ(Query(query), (Rows{"gus", "hal"}));
}

INSTANTIATE_TEST_SUITE_P(Storages, OtherConnectionChangesTest, ::testing::Values(Storage::kDisk),
                         StorageName);

}  // namespace
}  // namespace qbx::select_testing
