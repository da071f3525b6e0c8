// LASTAUTOINC in SQL text run by the query component: every statement kind
// that takes a condition or a value reads the value this session last
// handed out, in the query's own database.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/sql/query/query.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx {
namespace {

using testing_support::Raised;

class LastAutoIncQueryTest : public ::testing::Test {
 protected:
  // Table A (ID AUTOINC, Name) holding one row, and an empty table B (N).
  LastAutoIncQueryTest() {
    StartEngine();
    database_.SetDatabaseName("DB");
    database_.SetDatabaseFileName(folder_.path() + "/autoinc.qbd");
    database_.CreateDatabase();
    database_.Open();
    Exec("CREATE TABLE A (ID AUTOINC, Name VARCHAR(10))");
    Exec("CREATE TABLE B (N INTEGER)");
    Exec("INSERT INTO A (Name) VALUES ('ann')");
  }

  std::unique_ptr<TQBXQuery> NewQuery(const std::string& text) {
    auto query = std::make_unique<TQBXQuery>();
    query->SetDatabaseName("DB");
    query->SetSQLText(text);
    return query;
  }
  std::int32_t Exec(const std::string& text) {
    auto query = NewQuery(text);
    query->ExecSQL();
    return query->RowsAffected();
  }
  // The first column of every row of the result, from the first.
  std::vector<std::string> Column(const std::string& text) {
    auto query = NewQuery(text);
    query->Open();
    std::vector<std::string> values;
    for (query->First(); !query->Eof(); query->Next()) {
      values.push_back(query->Fields()[0]->AsString());
    }
    return values;
  }

  test::ScratchFolder folder_;
  TQBXDatabase database_;
};

TEST_F(LastAutoIncQueryTest, ASelectReadsItInItsConditionAndItsSelectList) {
  const std::vector<std::string> one = {"1"};
  EXPECT_EQ(Column("SELECT ID FROM A WHERE ID = LASTAUTOINC(A, ID)"), one);
  EXPECT_EQ(Column("SELECT LASTAUTOINC(A, ID) FROM A"), one);
  // Names are found without regard to case; a subquery reaches it too.
  EXPECT_EQ(Column("SELECT lastautoinc(a, id) + 1 FROM A"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column("SELECT Name FROM A WHERE ID IN "
                   "(SELECT ID FROM A WHERE ID = LASTAUTOINC(A, ID))"),
            std::vector<std::string>{"ann"});
}

TEST_F(LastAutoIncQueryTest, ChangesReadItAndItFollowsEachNewRow) {
  EXPECT_EQ(Exec("INSERT INTO B VALUES (LASTAUTOINC(A, ID) + 10)"), 1);
  EXPECT_EQ(Column("SELECT N FROM B"), std::vector<std::string>{"11"});
  EXPECT_EQ(Exec("INSERT INTO A (Name) VALUES ('bob')"), 1);
  EXPECT_EQ(Exec("UPDATE A SET Name = 'new' WHERE ID = LASTAUTOINC(A, ID)"), 1);
  EXPECT_EQ(Column("SELECT Name FROM A ORDER BY ID"), (std::vector<std::string>{"ann", "new"}));
  EXPECT_EQ(Exec("DELETE FROM A WHERE ID = LASTAUTOINC(A, ID)"), 1);
  EXPECT_EQ(Column("SELECT Name FROM A"), std::vector<std::string>{"ann"});
}

TEST_F(LastAutoIncQueryTest, AnUnknownFieldOrTableIsRefusedWhenTheTextIsRead) {
  EXPECT_EQ(Raised([&] { Column("SELECT LASTAUTOINC(A, Nope) FROM A"); }).message,
            "Field 'Nope' not found - Native error: 30337");
  EXPECT_EQ(Raised([&] { Column("SELECT ID FROM A WHERE ID = LASTAUTOINC(Nowhere, ID)"); }).code,
            10797);
}

}  // namespace
}  // namespace qbx
