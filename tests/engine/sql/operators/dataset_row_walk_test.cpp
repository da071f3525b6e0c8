// A row walk reads every field it needs, whatever its dataset was told to
// read and whatever the dataset's projection hides, in storage order or
// along an index (whose key a step starts from), through the cursor's runs
// of records read ahead on a database file; the dataset reads what it was
// told to read once the walk ends, also when the walk raised.
#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/cursor/cursor.h"
#include "engine/core/values/variant.h"
#include "engine/sql/operators/dataset_row_walk.h"
#include "tests/engine/sql/operators/operator_test_support.h"

namespace qbx::operator_testing {
namespace {

class DatasetRowWalkTest : public OperatorTest {
 protected:
  DatasetRowWalkTest() {
    std::mt19937 random(41);
    rows_ = RandomRows(random, 300);
    // C descends, so that the index on C walks the rows in reverse.
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i][2] = Cell::Int(static_cast<int>(rows_.size() - i));
    CreateTable("T", rows_, "C");
  }

  std::vector<ModelRow> rows_;
};

// The walk's rows, fields shown as text; read_only: what the walk is told
// it reads (nothing: rows whole).
TextRows Walk(TQBXTable& table, const std::vector<std::int32_t>& fields, bool read_only) {
  TextRows rows;
  TQBXDatasetRowWalk walk(table);
  if (read_only) walk.ReadOnlyFields(fields);
  TQBXVariant value;
  while (walk.Next()) {
    std::vector<std::string> row;
    for (const std::int32_t field : fields) {
      walk.Read(value, field);
      row.push_back(value.IsNull() ? "NULL" : value.GetAsString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST_F(DatasetRowWalkTest, ReadsTheFieldsItNeedsWhateverTheDatasetReadsOrShows) {
  struct Case {
    const char* name;
    const char* index;                // the order walked
    std::vector<std::string> shown;   // the dataset's projection; empty: none
    std::vector<std::string> told;    // what the dataset was told to read
    std::vector<std::int32_t> read;   // the fields the walk reads: A 0, B 1, C 2
    bool read_only;                   // and is told so
  };
  const Case cases[] = {
      {"told C, walk reads A and B", "", {}, {"C"}, {0, 1}, true},
      {"told C, along C, walk reads A and B", "Ordered", {}, {"C"}, {0, 1}, true},
      {"told C, walk reads rows whole", "", {}, {"C"}, {0, 1, 2}, false},
      {"told C, along C, walk reads rows whole", "Ordered", {}, {"C"}, {1, 0}, false},
      {"shows and told A, walk reads hidden C", "", {"A"}, {"A"}, {2, 0}, true},
      {"shows A, walk reads hidden B and C", "", {"A"}, {}, {1, 2}, true},
      {"shows A, walk reads rows whole", "", {"A"}, {}, {0, 1, 2}, false},
      {"shows A, along C, walk reads hidden B", "Ordered", {"A"}, {}, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQBXTable table;
    NameTable(table, "T");
    table.SetIndexName(c.index);
    table.Open();
    if (!c.shown.empty()) table.SetProjection(c.shown, c.shown);
    if (!c.told.empty()) table.SetFieldsToRead(c.told);
    const std::vector<std::uint8_t> told = table.Cursor()->FieldsToRead;
    std::vector<std::size_t> columns(c.read.begin(), c.read.end());
    std::vector<ModelRow> expected = Pick(rows_, columns);
    if (*c.index != '\0') std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Walk(table, c.read, c.read_only), Show(expected));
    EXPECT_EQ(table.Cursor()->FieldsToRead, told);
    table.Close();
  }
}

TEST_F(DatasetRowWalkTest, TheDatasetReadsWhatItWasToldOnceTheWalkRaised) {
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "told what it reads" : "reading rows whole");
    TQBXTable table;
    NameTable(table, "T");
    table.Open();
    table.SetFieldsToRead({"C"});
    int rows = 0;
    const auto walk_until_raised = [&] {
      TQBXDatasetRowWalk walk(table);
      if (read_only) walk.ReadOnlyFields({0});
      while (walk.Next()) {
        if (++rows == 120) throw std::runtime_error("the reader gives up");
      }
    };
    EXPECT_THROW(walk_until_raised(), std::runtime_error);
    EXPECT_EQ(rows, 120);
    EXPECT_EQ(table.Cursor()->FieldsToRead, (std::vector<std::uint8_t>{0, 0, 1}));
    table.Close();
  }
}

}  // namespace
}  // namespace qbx::operator_testing
