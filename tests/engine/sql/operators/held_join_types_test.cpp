// A join writing its inner side's rows from memory writes what the same
// join writes searching the inner table for each outer row, over a column
// of every type: NULLs, missing and doubled keys, deleted rows, texts that
// fill their field or run past a short one in several bytes a letter,
// BLOBs and memos, on a database file and in memory.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/operators/join_operator.h"
#include "tests/engine/sql/operators/operator_test_support.h"
#include "tests/engine/sql/operators/relational_model.h"

namespace qbx::operator_testing {
namespace {

const std::vector<TypedColumn> kColumns = {
    {"K", host::ftInteger, 0},    {"S", host::ftString, 24},   {"N", host::ftString, 3},
    {"W", host::ftWideString, 6}, {"I", host::ftSmallint, 0},  {"G", host::ftLargeint, 0},
    {"F", host::ftFloat, 0},      {"B", host::ftBoolean, 0},   {"D", host::ftDate, 0},
    {"T", host::ftTime, 0},       {"DT", host::ftDateTime, 0}, {"CU", host::ftCurrency, 0},
    {"BY", host::ftBytes, 4},     {"M", host::ftMemo, 0},      {"BL", host::ftBlob, 0},
};

// A value of column c for a row, NULL about one time in five.
host::Variant RandomValue(std::size_t c, std::mt19937& random) {
  static const char* const kTexts[] = {"a", "Brisk", "\xC3\xA9t\xC3\xA9", "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD",
                                       "twenty-three letters ok", "", "Brisk"};
  std::uniform_int_distribution<int> pick(0, 99);
  if (pick(random) < 20) return {};
  const int n = pick(random);
  const std::string text = kTexts[static_cast<std::size_t>(n) % std::size(kTexts)];
  switch (kColumns[c].type) {
    case host::ftInteger: return n % 9;  // few keys, most doubled
    case host::ftString: return text;
    case host::ftWideString: return std::string("w\xC3\xA9") + static_cast<char>('a' + n % 5);
    case host::ftSmallint: return n - 50;
    case host::ftLargeint: return static_cast<std::int64_t>(n) << 40;
    case host::ftFloat: return n / 7.0;
    case host::ftBoolean: return n % 2 == 0;
    case host::ftDate: return 45000.0 + n;
    case host::ftTime: return n / 100.0;
    case host::ftDateTime: return 45000.0 + n / 3.0;
    case host::ftCurrency: return n * 1.25;
    case host::ftBytes: return std::vector<std::uint8_t>{static_cast<std::uint8_t>(n), 0, 7, 0};
    case host::ftMemo: return text + std::string(static_cast<std::size_t>(n) * 5, 'm');
    default: return std::vector<std::uint8_t>(static_cast<std::size_t>(n) % 40, static_cast<std::uint8_t>(n));
  }
}

bool IsBlob(const TypedColumn& column) { return column.type == host::ftMemo || column.type == host::ftBlob; }

class HeldJoinTypesTest : public OperatorTest {
 protected:
  // Table name of every column type, on the database or in memory, with
  // rows, a quarter of them deleted once written.
  // Without BLOBs (memo and BLOB columns left out), the join's outer side
  // may be walked straight.
  void CreateTypedTable(const std::string& name, bool in_memory, int rows, std::mt19937& random,
                        bool with_blobs = true) {
    TQBXTable table;
    NameTable(table, name, in_memory);
    for (const TypedColumn& column : kColumns) {
      if (with_blobs || !IsBlob(column)) table.FieldDefs().Add(column.name, column.type, column.size);
    }
    table.CreateTable();
    table.Open();
    for (int row = 0; row < rows; ++row) {
      std::vector<host::Variant> values;
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        host::Variant value = RandomValue(c, random);
        if (with_blobs || !IsBlob(kColumns[c])) values.push_back(std::move(value));
      }
      table.AppendRecord(values);
    }
    table.Close();
    DeleteSomeRows(name, in_memory);
  }

  static void DropTypedTable(const std::string& name, bool in_memory) {
    TQBXTable table;
    NameTable(table, name, in_memory);
    table.DeleteTable(in_memory);
  }

  static std::unique_ptr<TQBXAOTable> TypedScan(const std::string& name, bool in_memory) {
    return std::make_unique<TQBXAOTable>(in_memory ? "" : "DB", "", name, "", in_memory, false, "");
  }
};

// Every way of reading the sides writes the same rows: the inner side held
// or searched through a filter and, for tables without BLOBs, the outer
// side walked straight or read by moving its dataset.
TEST_F(HeldJoinTypesTest, HeldRowsOfEveryTypeWriteWhatAFilteredSearchWrites) {
  struct Key {
    const char* left;
    const char* right;
  };
  const Key keys[] = {{"K", "K"}, {"S", "S"}, {"N", "S"}, {"K", "I"}, {"G", "G"}};
  using JoinKind = operator_model::JoinKind;
  const JoinKind kinds[] = {JoinKind::kCross, JoinKind::kInner, JoinKind::kLeft, JoinKind::kRight,
                            JoinKind::kFull};
  struct Way {
    bool held;
    bool walk_outer;
  };
  for (const bool with_blobs : {true, false}) {
    const std::vector<Way> ways = with_blobs ? std::vector<Way>{{true, true}, {false, true}}
                                             : std::vector<Way>{{true, true}, {false, true}, {true, false},
                                                                {false, false}};
    for (const bool in_memory : {false, true}) {
      std::mt19937 random(in_memory ? 41 : 40);
      CreateTypedTable("TL", in_memory, 40, random, with_blobs);
      CreateTypedTable("TR", in_memory, 30, random, with_blobs);
      for (const Key& key : keys) {
        for (const JoinKind kind : kinds) {
          if (kind == JoinKind::kCross && key.left != keys[0].left) continue;
          for (const bool every_column : {true, false}) {
            SCOPED_TRACE(std::string(in_memory ? "in memory" : "on disk") + (with_blobs ? "" : ", no BLOBs") +
                         ", TL." + key.left + " = TR." + key.right + ", kind " +
                         std::to_string(static_cast<int>(kind)) +
                         (every_column ? ", every column" : ", some columns"));
            std::vector<TextRows> found;
            for (const Way& way : ways) {
              TQBXFields left_columns;
              TQBXFields right_columns;
              left_columns.Add({"TL", key.left});
              right_columns.Add({"TR", key.right});
              const bool cross = kind == JoinKind::kCross;
              TQBXAOJoin join(TypedScan("TL", in_memory), TypedScan("TR", in_memory),
                              static_cast<TQBXJoinKind>(kind), false, cross ? nullptr : &left_columns,
                              cross ? nullptr : &right_columns);
              if (!way.held) join.InnerRowsInMemoryLimit = -1;
              join.WalkOuterStraight = way.walk_outer;
              std::vector<TQBXSelectListItem> items;
              if (!every_column) {
                items = {Column(with_blobs ? "M" : "T", "", "TR"), Column("S", "", "TL"), Column("DT", "", "TR"),
                         Column("BY", "", "TR"), Column("W", "", "TR"), Column("N", "", "TR"),
                         Computed("TL.F + TR.CU", "SUM_F")};
              }
              join.SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
              Run(join);
              found.push_back(operator_model::Sorted(Rows(join)));
            }
            EXPECT_FALSE(found[0].empty());
            for (std::size_t way = 1; way < found.size(); ++way) EXPECT_EQ(found[way], found[0]) << way;
          }
        }
      }
      DropTypedTable("TL", in_memory);
      DropTypedTable("TR", in_memory);
    }
  }
}

}  // namespace
}  // namespace qbx::operator_testing
