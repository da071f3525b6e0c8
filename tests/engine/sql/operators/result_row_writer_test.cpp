// Rows written into a result table come back the same whichever way the
// writer stores them: appended straight to a temporary table, or written
// through the dataset into a lasting table on disk or in memory.
#include "engine/sql/operators/result_row_writer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/variant.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/held_bytes.h"
#include "engine/sql/operators/held_row.h"
#include "dataset_base/field.h"
#include "tests/engine/sql/operators/operator_test_support.h"

namespace qbx::operator_testing {
namespace {

// One row: ID (never NULL), Name string(8), Score integer, Amount float.
struct Row {
  int id;
  std::optional<std::string> name;
  std::optional<int> score;
  std::optional<double> amount;
};

const std::vector<Row> kRows = {
    {1, "ann", 10, 1.5},
    {2, std::nullopt, std::nullopt, std::nullopt},
    {3, "", 0, 0.0},                      // an empty text is stored as NULL
    {4, "a longer text than eight", -7, -2.25},  // cut to the field
    {5, "exactly8", 2147483647, 1e300},
    {6, "bob", std::nullopt, 3.0},
    {7, std::nullopt, 5, std::nullopt},
};

enum class Target { kTemporary, kDisk, kMemory };

// The sort index a table's rows go into: its fields, those of them sorted
// descending and those compared without case.
struct SortIndex {
  const char* fields;
  const char* descending;
  const char* case_insensitive;
};

const SortIndex kByName = {"Name", "", ""};

class ResultRowWriterTest : public OperatorTest {
 protected:
  // A table of the target's kind; sorted makes an index on Name the rows
  // go into.
  std::unique_ptr<TQBXTable> MakeTable(Target target, bool sorted, const std::string& name) {
    return MakeTable(target, sorted ? &kByName : nullptr, name);
  }

  // A table of the target's kind whose rows go into index, if one is given.
  std::unique_ptr<TQBXTable> MakeTable(Target target, const SortIndex* index, const std::string& name) {
    auto table = std::make_unique<TQBXTable>();
    if (target == Target::kMemory) {
      table->SetInMemory(true);
    } else {
      table->SetDatabaseName("DB");
    }
    if (target == Target::kTemporary) table->SetTemporary(true);
    table->SetTableName(name);
    table->FieldDefs().Add("ID", host::ftInteger);
    table->FieldDefs().Add("Name", host::ftString, 8);
    table->FieldDefs().Add("Score", host::ftInteger);
    table->FieldDefs().Add("Amount", host::ftFloat);
    if (index != nullptr) {
      host::TIndexDef& sort = table->IndexDefs().Add("Sort", index->fields, 0);
      sort.DescFields = index->descending;
      sort.CaseInsFields = index->case_insensitive;
    }
    table->CreateTable();
    table->Open();
    if (index != nullptr) table->SetIndexName("Sort");
    return table;
  }

  // bad_score: Score gets a text no number reads from.
  static void Write(TQBXResultRowWriter& writer, const Row& row, bool bad_score = false) {
    // A value per field: a variant keeps the type it was given.
    TQBXVariant id, name, score, amount;
    id.SetAsInteger(row.id);
    if (row.name) name.SetAsString(*row.name);
    if (bad_score) {
      score.SetAsString("not a number");
    } else if (row.score) {
      score.SetAsInteger(*row.score);
    }
    if (row.amount) amount.SetAsDouble(*row.amount);
    writer.BeginRow();
    try {
      writer.SetValue(id, 0);
      writer.SetValue(name, 1);
      writer.SetValue(score, 2);
      writer.SetValue(amount, 3);
      writer.PostRow();
    } catch (...) {
      writer.CancelRow();
      throw;
    }
  }

  // Writes row's values packed as a held row through SetHeldValue, or
  // through SetValue as variants lent the same held bytes.
  static void WriteHeld(TQBXResultRowWriter& writer, const Row& row, bool held, TQBXHeldBytes& bytes) {
    TQBXVariant values[4];
    values[0].SetAsInteger(row.id);
    if (row.name) values[1].SetAsString(*row.name);
    if (row.score) values[2].SetAsInteger(*row.score);
    if (row.amount) values[3].SetAsDouble(*row.amount);
    std::vector<TQBXHeldValue> packed;
    for (const TQBXVariant& value : values) {
      packed.push_back({value.IsNull() ? nullptr : value.Data(), value.DataSize(), value.DataType()});
    }
    std::uint8_t* block = bytes.Take(held_row::PackedSize(packed));
    held_row::Pack(packed, block);
    writer.BeginRow();
    for (std::int32_t field = 0; field < 4; ++field) {
      const TQBXHeldValue value = held_row::Unpack(block, 4, field);
      if (held) {
        writer.SetHeldValue(value, field);
      } else {
        TQBXVariant lent;
        held_row::Assign(value, lent, false);
        writer.SetValue(lent, field);
      }
    }
    writer.PostRow();
  }

  TextRows WriteAll(Target target, bool sorted, const std::string& name) {
    std::unique_ptr<TQBXTable> table = MakeTable(target, sorted, name);
    {
      TQBXResultRowWriter writer(*table);
      for (const Row& row : kRows) Write(writer, row);
      writer.Finish();
    }
    EXPECT_FALSE(table->Bof() && table->Eof()) << name;
    TextRows rows = TableRows(*table);
    table->Close();
    if (target != Target::kTemporary) table->DeleteTable(true);
    return rows;
  }
};

TEST_F(ResultRowWriterTest, EveryWayOfStoringGivesTheSameRows) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "in order");
    const TextRows appended = WriteAll(Target::kTemporary, sorted, "Appended");
    ASSERT_EQ(appended.size(), kRows.size());
    EXPECT_EQ(appended, WriteAll(Target::kDisk, sorted, "OnDisk"));
    EXPECT_EQ(appended, WriteAll(Target::kMemory, sorted, "InMemory"));
  }
}

// Rows the writer keeps back to store in the index's order, in batches of
// any size, read back in the order the same rows take when each goes into
// the index as it comes: columns descending or without case, NULLs, and
// equal keys (which keep the order they were written in).
TEST_F(ResultRowWriterTest, RowsStoredInIndexOrderReadAsRowsIndexedOneByOne) {
  std::vector<Row> rows = kRows;
  rows.push_back({8, "ANN", 10, 1.5});
  rows.push_back({9, "Bob", 5, std::nullopt});
  rows.push_back({10, "ann", 10, -1.0});
  rows.push_back({11, std::nullopt, 5, 3.0});
  rows.push_back({12, "bob", -7, 3.0});
  // Many rows under few keys: a sort that lets equal keys trade places shows.
  const std::optional<std::string> names[] = {"ann", "ANN", "bob", std::nullopt};
  for (int id = 13; id <= 80; ++id) {
    rows.push_back({id, names[id % 4], id % 3 == 0 ? std::nullopt : std::optional<int>(id * 7 % 5),
                    static_cast<double>(id % 2)});
  }
  const SortIndex indexes[] = {
      kByName,
      {"Score", "Score", ""},
      {"Name", "", "Name"},
      {"Name;Score", "Score", "Name"},
      {"Amount;ID", "Amount;ID", ""},
  };
  // Bytes of kept rows that end a batch: every row, a few rows, all rows.
  const std::size_t batches[] = {1, 100, TQBXResultRowWriter::kMostKeptBytes};
  for (const SortIndex& index : indexes) {
    SCOPED_TRACE(std::string(index.fields) + " desc " + index.descending + " no case " +
                 index.case_insensitive);
    const auto one_by_one = [&](const std::vector<Row>& arrival) {
      std::unique_ptr<TQBXTable> table = MakeTable(Target::kDisk, &index, "OneByOne");
      {
        TQBXResultRowWriter writer(*table);
        for (const Row& row : arrival) Write(writer, row);
        writer.Finish();
      }
      const TextRows read = TableRows(*table);
      table->Close();
      table->DeleteTable(true);
      return read;
    };
    // The rows as listed, then already in the index's order (as a table
    // filled by rising keys gives them), then so but for the first, which
    // comes last.
    std::vector<std::vector<Row>> arrivals = {rows};
    for (std::size_t a = 0; a < arrivals.size(); ++a) {
      SCOPED_TRACE("arrival " + std::to_string(a));
      const TextRows expected = one_by_one(arrivals[a]);
      ASSERT_EQ(expected.size(), rows.size());
      if (a == 0) {
        std::vector<Row> in_order;
        for (const std::vector<std::string>& read : expected) {
          const int id = std::stoi(read[0]);
          in_order.push_back(*std::find_if(rows.begin(), rows.end(),
                                           [&](const Row& row) { return row.id == id; }));
        }
        arrivals.push_back(in_order);
        std::rotate(in_order.begin(), in_order.begin() + 1, in_order.end());
        arrivals.push_back(in_order);
      }
      for (const std::size_t batch : batches) {
        SCOPED_TRACE(batch);
        std::unique_ptr<TQBXTable> kept = MakeTable(Target::kTemporary, &index, "Kept");
        {
          TQBXResultRowWriter writer(*kept, batch);
          for (const Row& row : arrivals[a]) Write(writer, row);
          writer.Finish();
        }
        EXPECT_EQ(TableRows(*kept), expected);
      }
    }
  }
}

// Held values, texts among them that are empty, fill their field, run past
// it in letters of several bytes or carry bytes past their terminator,
// store as the same values given as variants do.
TEST_F(ResultRowWriterTest, HeldValuesStoreAsTheirVariantsDo) {
  std::vector<Row> rows = kRows;
  rows.push_back({8, "t\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1, 1.0});  // cut inside a letter
  rows.push_back({9, std::string("ab\0cd", 5), 2, 2.0});
  rows.push_back({10, "1234567", 3, 3.0});
  for (const Target target : {Target::kTemporary, Target::kDisk, Target::kMemory}) {
    SCOPED_TRACE(static_cast<int>(target));
    TextRows written[2];
    for (const bool held : {false, true}) {
      std::unique_ptr<TQBXTable> table = MakeTable(target, false, held ? "Held" : "Lent");
      TQBXHeldBytes bytes;
      {
        TQBXResultRowWriter writer(*table);
        for (const Row& row : rows) WriteHeld(writer, row, held, bytes);
        writer.Finish();
      }
      written[held ? 1 : 0] = TableRows(*table);
      table->Close();
      if (target != Target::kTemporary) table->DeleteTable(true);
    }
    ASSERT_EQ(written[0].size(), rows.size());
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(written[1][7][1], "t\xC3\xA9\xC3\xA9\xC3\xA9");
  }
}

TEST_F(ResultRowWriterTest, AppendedRowsKeepTheirValues) {
  const TextRows rows = WriteAll(Target::kTemporary, false, "Appended");
  ASSERT_EQ(rows.size(), kRows.size());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "ann", "10", "1.5"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "NULL", "NULL", "NULL"}));
  EXPECT_EQ(rows[2][1], "NULL");
  EXPECT_EQ(rows[3][1], "a longer");
  EXPECT_EQ(rows[4], (std::vector<std::string>{"5", "exactly8", "2147483647", "1E300"}));
}

TEST_F(ResultRowWriterTest, AValueTheFieldRefusesRaisesAndTheOtherRowsStay) {
  for (const Target target : {Target::kTemporary, Target::kDisk, Target::kMemory}) {
    SCOPED_TRACE(static_cast<int>(target));
    std::unique_ptr<TQBXTable> table = MakeTable(target, false, "Refusing");
    {
      TQBXResultRowWriter writer(*table);
      Write(writer, kRows[0]);
      EXPECT_ANY_THROW(Write(writer, kRows[1], /*bad_score=*/true));
      Write(writer, kRows[2]);
      writer.Finish();
    }
    const TextRows rows = TableRows(*table);
    table->Close();
    if (target != Target::kTemporary) table->DeleteTable(true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[1][0], "3");
  }
}

}  // namespace
}  // namespace qbx::operator_testing
