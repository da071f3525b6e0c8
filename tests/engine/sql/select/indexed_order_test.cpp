// ORDER BY over a table with and without an index that gives the order: the
// rows and their order must not depend on which way the result was made (a
// live result shown through the index, a copy, a copy sorted by an index of
// its own), and a result that is not live keeps the rows it was made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

class IndexedOrderTest : public SelectTest {
 protected:
  // Ranked carries indexes on Name (case and no case) and on Score
  // descending; Plain holds the same rows and no index.
  void CreateRankedAndPlain() {
    using V = host::Variant;
    const std::vector<Column> columns = {
        {"Id", host::ftInteger}, {"Name", host::ftString, 8}, {"Score", host::ftInteger}};
    const std::vector<std::vector<host::Variant>> rows = {
        {V(1), V("bo"), V(30)}, {V(2), V("Al"), V(10)}, {V(3), V("cy"), V(20)},
        {V(4), V("al"), V(20)}, {V(5), V("bo"), V(5)},  {V(6), V(), V(15)},
        {V(7), V("Cy"), V()},   {V(8), V("dee"), V(40)}};
    CreateTable("Ranked", columns, rows);
    CreateTable("Plain", columns, rows);
    Run("CREATE INDEX ByName ON Ranked (Name);"
        "CREATE INDEX ByNameNoCase ON Ranked (Name NOCASE);"
        "CREATE INDEX ByScore ON Ranked (Score DESC)");
  }

  // text with every "{T}" replaced by table.
  static std::string On(std::string text, const std::string& table) {
    for (std::size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}")) {
      text.replace(at, 3, table);
    }
    return text;
  }

  bool ResultIsACopy() const { return Result()->TableName().rfind("TEMPORARY_TABLE_", 0) == 0; }
};

TEST_P(IndexedOrderTest, AnIndexGivesTheOrderASortedCopyGives) {
  CreateRankedAndPlain();
  struct Case {
    const char* sql;
    Rows rows;
    bool index_serves;  // a live result over Ranked is the table itself
  };
  const std::vector<Case> cases = {
      {"SELECT Id, Name FROM {T} ORDER BY Name",
       {"6|NULL", "4|al", "2|Al", "1|bo", "5|bo", "3|cy", "7|Cy", "8|dee"},
       true},
      {"SELECT Name, Score FROM {T} WHERE Score >= 10 ORDER BY Name",
       {"NULL|15", "al|20", "Al|10", "bo|30", "cy|20", "dee|40"},
       true},
      {"SELECT * FROM {T} ORDER BY Name",
       {"6|NULL|15", "4|al|20", "2|Al|10", "1|bo|30", "5|bo|5", "3|cy|20", "7|Cy|NULL",
        "8|dee|40"},
       true},
      {"SELECT Id FROM {T} ORDER BY Score DESC", {"8", "1", "3", "4", "6", "2", "5", "7"}, true},
      // No index runs Name downwards or Score upwards: a copy either way.
      {"SELECT Id, Name FROM {T} ORDER BY Name DESC",
       {"8|dee", "7|Cy", "3|cy", "1|bo", "5|bo", "2|Al", "4|al", "6|NULL"},
       false},
      {"SELECT Id FROM {T} ORDER BY Score", {"7", "5", "2", "6", "3", "4", "1", "8"}, false},
      {"SELECT Id, Name FROM {T} WHERE Name NOT LIKE 'c%' ORDER BY Name NOCASE",
       {"2|Al", "4|al", "1|bo", "5|bo", "7|Cy", "8|dee"},
       true},
      // TOP keeps the first rows of the table's own order, then they are sorted.
      {"SELECT TOP 3 Id, Name FROM {T} ORDER BY Name", {"2|Al", "1|bo", "3|cy"}, false},
      {"SELECT DISTINCT Name FROM {T} ORDER BY Name",
       {"NULL", "al", "Al", "bo", "cy", "Cy", "dee"},
       false},
  };
  for (const Case& c : cases) {
    for (const char* table : {"Ranked", "Plain"}) {
      for (const bool live : {false, true}) {
        const std::string sql = On(c.sql, table);
        SCOPED_TRACE(sql + (live ? " (live)" : " (not live)"));
        processor_.RequestLive = live;
        EXPECT_EQ(Query(sql), c.rows);
        const bool in_place = live && c.index_serves && std::string(table) == "Ranked";
        EXPECT_EQ(ResultIsACopy(), !in_place);
      }
    }
  }
}

TEST_P(IndexedOrderTest, RowsOfEqualKeysKeepOneOrderOverManyPages) {
  // Enough rows for indexes and records over many pages, and few distinct
  // keys, so that most rows tie with others.
  using V = host::Variant;
  const char* const names[] = {"ann", "Ann", "bob", "BOB", "cy", "dee", "Eve", "eve"};
  std::vector<std::vector<host::Variant>> rows;
  for (int id = 1; id <= 1500; ++id) {
    const int pick = id * 7919 % 97;
    rows.push_back({V(id), pick % 11 == 0 ? V() : V(names[pick % 8]), V(pick % 13)});
  }
  const std::vector<Column> columns = {
      {"Id", host::ftInteger}, {"Name", host::ftString, 8}, {"Score", host::ftInteger}};
  CreateTable("ManyRanked", columns, rows);
  CreateTable("ManyPlain", columns, rows);
  Run("CREATE INDEX ByName ON ManyRanked (Name);"
      "CREATE INDEX ByNameNoCase ON ManyRanked (Name NOCASE);"
      "CREATE INDEX ByScore ON ManyRanked (Score DESC)");
  struct Order {
    const char* sort;
    const char* key;  // the column the rows are ordered by
  };
  for (const Order order : {Order{"Name", "Name"}, Order{"Name NOCASE", "LOWER(Name)"},
                            Order{"Score DESC", "Score"}}) {
    SCOPED_TRACE(order.sort);
    const std::string select =
        std::string("SELECT Id, ") + order.key + " AS K FROM {T} ORDER BY " + order.sort;
    processor_.RequestLive = false;
    const Rows sorted_copy = Query(On(select, "ManyPlain"));
    ASSERT_EQ(sorted_copy.size(), rows.size()) << sorted_copy.front();
    // Sorted: each key stands in one run of rows.
    std::vector<std::string> runs;
    for (const std::string& row : sorted_copy) {
      const std::string key = row.substr(row.find('|') + 1);
      if (runs.empty() || runs.back() != key) runs.push_back(key);
    }
    std::vector<std::string> distinct = runs;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const bool live : {false, true}) {
      SCOPED_TRACE(live ? "live" : "not live");
      processor_.RequestLive = live;
      EXPECT_EQ(Query(On(select, "ManyRanked")), sorted_copy);
    }
  }
}

TEST_P(IndexedOrderTest, OnlyALiveResultShowsEditsMadeAfterItsRun) {
  struct Case {
    bool live;
    Rows rows;  // the result read after the edits
  };
  const std::vector<Case> cases = {
      {false, {"6|NULL", "4|al", "2|Al", "1|bo", "5|bo", "3|cy", "7|Cy", "8|dee"}},
      {true, {"6|NULL", "8|aa", "9|ab", "4|al", "2|Al", "5|bo", "3|cy", "7|Cy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.live ? "live" : "not live");
    CreateRankedAndPlain();
    {
      DirectSelect select("SELECT Id, Name FROM Ranked ORDER BY Name", Context(), c.live);
      EXPECT_EQ(select.ResultReadOnly(), !c.live);
      Run("UPDATE Ranked SET Name = 'aa' WHERE Id = 8;"
          "DELETE FROM Ranked WHERE Id = 1;"
          "INSERT INTO Ranked VALUES (9, 'ab', 1)");
      EXPECT_EQ(TableRows(select.Result()), c.rows);
    }
    Run("DROP TABLE Ranked; DROP TABLE Plain");
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, IndexedOrderTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
