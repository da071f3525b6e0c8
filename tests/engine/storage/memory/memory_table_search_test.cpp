// The table search over real B-tree indexes of each engine's table, against
// naive evaluation: random tables with NULLs and ascending, descending,
// two-column, case-insensitive and unique indexes, random AND filters and
// ranges with mixed key counts, before and after random updates and deletes.
// What a cursor walks must be exactly the rows the filter and range accept,
// in the cursor's index order (storage order without an index).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/test_engines.h"

namespace qbx {
namespace {

using engine_testing::AddField;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;
using engine_testing::EngineKind;

// One row as the test knows it; nullopt is NULL.
struct Row {
  // ReadRow fills it from the table, so it is what ties a walked record to its row in the model.
  std::int64_t n = 0;  // insertion number, never NULL
  std::optional<std::int64_t> a, b, c;
  std::optional<std::string> s;
  // Set once, straight after the insert. The update branch does not refresh it, so the
  // storage-order check relies on an edit leaving the record where it was.
  TQBXRecordID position{};  // where the table stored it
};

// One key column of an index. The letter is also the table's field name.
struct KeyColumn {
  char field;  // 'A', 'B', 'C' or 'S'
  bool descending = false;
  bool case_insensitive = false;
};

// The single description behind both sides of the test: the fixture creates the real indexes from
// it, and CompareByIndex orders rows by it. A change here moves both together.
struct IndexModel {
  std::string name;
  std::vector<KeyColumn> columns;
  bool unique = false;
};

// The vector is const and lives until the program ends, so the test may keep a pointer to one of
// its elements.
const std::vector<IndexModel>& Indexes() {
  static const std::vector<IndexModel> indexes = {
      {"IAB", {{'A'}, {'B'}}},
      {"IA", {{'A'}}},
      {"IB", {{'B', true}}},
      {"IAC", {{'A'}, {'C', true}}},
      {"IS", {{'S', false, true}}},
      {"IC", {{'C'}}, true},
  };
  return indexes;
}

// NULL lowest; descending columns reversed; texts by the engine's collation.
int CompareColumn(const Row& x, const Row& y, const KeyColumn& column) {
  int c = 0;
  if (column.field == 'S') {
    if (!x.s || !y.s) {
      // With x NULL and y set this is 0 - 1 = -1, so NULL sorts below every value; two NULLs give
      // 0 and count as equal keys.
      c = (x.s ? 1 : 0) - (y.s ? 1 : 0);
    } else {
      c = platform::CollateUtf8(*x.s, *y.s, column.case_insensitive);
      // Only the sign of the collation result matters. Clamping it to -1, 0 or 1 keeps the
      // negation at the end free of overflow.
      c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  } else {
    const auto& vx = column.field == 'A' ? x.a : (column.field == 'B' ? x.b : x.c);
    const auto& vy = column.field == 'A' ? y.a : (column.field == 'B' ? y.b : y.c);
    if (!vx || !vy) {
      c = (vx ? 1 : 0) - (vy ? 1 : 0);
    } else {
      c = *vx < *vy ? -1 : (*vx > *vy ? 1 : 0);
    }
  }
  // The reversal covers NULLs too: in a descending column they come last.
  return column.descending ? -c : c;
}

// Compares only the first `columns` key columns, which is how a partial range key works. On IAC, a
// row with A=3, C=10 equals the key A=3, C=150 when one column counts; with two, the descending C
// puts the row after the key and the result is 1.
int CompareByIndex(const Row& x, const Row& y, const IndexModel& index, std::size_t columns) {
  for (std::size_t i = 0; i < std::min(columns, index.columns.size()); ++i) {
    const int c = CompareColumn(x, y, index.columns[i]);
    if (c != 0) return c;
  }
  return 0;
}

// Every test body runs on each storage engine.
class TableSearch : public ::testing::TestWithParam<EngineKind> {
 protected:
  // Members are initialized in declaration order, so engine_ exists before session_ connects to
  // it. The cursor is made in the body, once its session is there.
  TableSearch() : engine_(GetParam().make()), session_(engine_->Connect()) {
    TQBXFieldDefs fields;
    AddField(fields, "N", kAdvInteger, 0);
    AddField(fields, "A", kAdvInteger, 0);
    AddField(fields, "B", kAdvInteger, 0);
    AddField(fields, "C", kAdvInteger, 0);
    AddField(fields, "S", kAdvVarchar, 6);
    TQBXIndexDefs indexes;
    for (const IndexModel& model : Indexes()) {
      TQBXIndexDef& index = indexes.AddIndexDef();
      index.Name = model.name;
      index.Unique = model.unique;
      for (const KeyColumn& column : model.columns) {
        index.Columns.push_back({std::string(1, column.field), column.descending,
                                 column.case_insensitive});
      }
    }
    TQBXConstraintDefs constraints;
    cursor_ = std::make_unique<EngineTestCursor>(*session_, "SEARCH_TEST");
    // Set before CreateTable and Open, so both run with the engine's own setting.
    cursor_->InMemory = engine_->InMemory();
    cursor_->CreateTable(fields, indexes, constraints);
    cursor_->Open();
  }
  // Runs before the members are destroyed, so the session and engine are still alive while the
  // table is closed and then deleted.
  ~TableSearch() override {
    cursor_->CloseTable();
    cursor_->DeleteTable(true);
  }


  // Writes every field, NULLs included, so an edit that turns a value into NULL cannot leave the
  // old value in the record. It serves inserts, edits and, through WriteKey, range keys.
  void WriteRow(const Row& row, EngineTestCursor& cursor) {
    cursor.SetInt("N", row.n);
    // The first element fixes the list's type as a pair of name and optional number; the other
    // braces convert to it.
    for (const auto& [name, value] : {std::pair{"A", row.a}, {"B", row.b}, {"C", row.c}}) {
      if (value) {
        cursor.SetInt(name, *value);
      } else {
        cursor.SetNull(name);
      }
    }
    if (row.s) {
      cursor.SetText("S", *row.s);
    } else {
      cursor.SetNull("S");
    }
  }
  // Tests for NULL before reading, so a NULL never becomes 0 or an empty text. The position stays
  // at its default, which is why order checks without an index use the model's rows instead.
  Row ReadRow() {
    Row row;
    row.n = cursor_->Int("N");
    if (!cursor_->IsNull("A")) row.a = cursor_->Int("A");
    if (!cursor_->IsNull("B")) row.b = cursor_->Int("B");
    if (!cursor_->IsNull("C")) row.c = cursor_->Int("C");
    if (!cursor_->IsNull("S")) row.s = cursor_->Text("S");
    return row;
  }
  // Writes the row's key values into a key buffer.
  void WriteKey(const Row& row, std::uint8_t* key) {
    // The setters write to the cursor's current RecordBuffer, so that pointer is aimed at the key
    // for the length of WriteRow and then put back. All fields are written, not just the key
    // columns; the field counts given to SetRange say how many take part.
    cursor_->InitKeyBuffer(key);
    std::uint8_t* saved = cursor_->RecordBuffer;
    cursor_->RecordBuffer = key;
    WriteRow(row, *cursor_);
    cursor_->RecordBuffer = saved;
  }

  // What the cursor walks, from the first record.
  std::vector<Row> Walk() {
    std::vector<Row> rows;
    // Starting before the first record makes the first kGetNext land on record one. Any result
    // other than kGetRecordOk ends the walk, so an early stop shows up as missing rows.
    cursor_->SetBOF();
    while (cursor_->GetRecord(kGetNext) == kGetRecordOk) rows.push_back(ReadRow());
    return rows;
  }

  // An empty name selects no index, with object ID -1. Any other name must belong to the open
  // table, because the definition found is dereferenced at once.
  void UseIndex(const std::string& name) {
    cursor_->IndexName = name;
    cursor_->IndexObjectID =
        name.empty() ? -1 : cursor_->Table()->IndexDefs().FindIndexDef(name)->ObjectID;
    cursor_->ClearRecordBitmap();
  }

  // The fixed seed makes each test start from the same number sequence. Adding, removing or
  // reordering a draw changes all data generated after it.
  std::mt19937 random_{20261213};
  // Returns 0 to n - 1; n must be positive, since it is the divisor.
  std::int32_t Pick(std::int32_t n) {
    return static_cast<std::int32_t>(random_() % static_cast<std::uint32_t>(n));
  }
  // NULL one time in eight, otherwise 0 to spread - 1. The small spreads used for A and B yield
  // many duplicate keys.
  std::optional<std::int64_t> Value(std::int32_t spread) {
    if (Pick(8) == 0) return std::nullopt;
    return Pick(spread);
  }
  std::optional<std::string> Text() {
    // Several entries differ only in case, so "ab", "AB" and "Ab" are one key in the
    // case-insensitive index but three values for a case-sensitive filter. The Pick(7) below must
    // match the length of this list.
    static const std::vector<std::string> texts = {"a", "ab", "AB", "Ab", "b", "B", "abc"};
    if (Pick(8) == 0) return std::nullopt;
    return texts[static_cast<std::size_t>(Pick(7))];
  }

  // The order of these three matters: destruction runs in reverse, cursor first, then session,
  // then engine.
  std::unique_ptr<engine_testing::TestEngine> engine_;
  std::unique_ptr<EngineTestSession> session_;
  std::unique_ptr<EngineTestCursor> cursor_;
  std::map<std::int64_t, Row> rows_;  // by insertion number: storage order
  std::int64_t next_n_ = 0;
  std::vector<std::int64_t> free_cs_;
};

// A comparison of one field with a constant, and its naive truth.
struct Term {
  char field;
  std::string op;
  std::int64_t number = 0;
  std::string text{};

  // Gives the filter's source text, such as A <= 3 or S = 'ab'. The text is not escaped, so it
  // must not hold a quote; none of the values from the fixture's Text() does.
  std::string Text() const {
    const std::string value = field == 'S' ? "'" + text + "'" : std::to_string(number);
    return std::string(1, field) + " " + op + " " + value;
  }
  // A filter's comparison with NULL is false, except "<>", which is true.
  bool Holds(const Row& row, bool case_insensitive) const {
    int c = 0;
    if (field == 'S') {
      if (!row.s) return op == "<>";
      // Case follows the filter's own flag, not the index's. With a case-sensitive S = 'ab' on
      // index IS, a row holding "AB" has an equal index key and must still be rejected.
      c = platform::CollateUtf8(*row.s, text, case_insensitive);
    } else {
      const auto& v = field == 'A' ? row.a : (field == 'B' ? row.b : row.c);
      if (!v) return op == "<>";
      c = *v < number ? -1 : (*v > number ? 1 : 0);
    }
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    // Whatever was not matched above counts as ">=", so a new operator in the test's list needs
    // its own line here.
    return c >= 0;
  }
};

// Each round draws an index, perhaps a range, and a filter, then compares the cursor's walk with a
// scan of rows_. The table and rows_ must change in step, or every later round fails.
TEST_P(TableSearch, WalksExactlyWhatNaiveEvaluationAcceptsInIndexOrder) {
  static const std::vector<std::string> ops = {"=", "<", ">", "<=", ">=", "<>"};
  // The empty name stands for no index. Pick(7) below depends on the length of this list, as
  // Pick(6) does on the operators.
  static const std::vector<std::string> cursor_indexes = {"", "IA", "IB", "IAC", "IAB", "IS", "IC"};
  std::int64_t compared = 0;
  for (std::int32_t round = 0; round < 240; ++round) {
    // Every 40 rounds the table changes: new rows, some updated, some deleted.
    if (round % 40 == 0) {
      // The previous round's index, filter and range are dropped first, so that Locate can reach
      // every row in the model.
      UseIndex("");
      cursor_->ClearFilter();
      cursor_->CancelRange();
      // The count is drawn once, in the loop's initializer: 60 to 119 new rows.
      for (std::int32_t k = 0, count = 60 + Pick(60); k < count; ++k) {
        Row row;
        row.n = next_n_++;
        row.a = Value(7);
        row.b = Value(7);
        // Insertion numbers are never reused and updates leave C alone, so the unique index IC
        // cannot see a duplicate.
        row.c = row.n;  // unique
        row.s = Text();
        cursor_->BeginInsert();
        WriteRow(row, *cursor_);
        cursor_->PostRecord(false);
        ASSERT_EQ(cursor_->Status, kCursorStatusOk);
        row.position = cursor_->RecordID;
        rows_[row.n] = row;
      }
      // The keys are copied out so that rows can be erased from the map during the loop. They are
      // distinct, so no row is looked up after its own deletion.
      std::vector<std::int64_t> keys;
      for (const auto& [n, row] : rows_) keys.push_back(n);
      std::shuffle(keys.begin(), keys.end(), random_);
      // A fifth of the rows is touched, alternately deleted and updated: 83 rows give 16 steps, 8
      // of each.
      for (std::size_t k = 0; k < keys.size() / 5; ++k) {
        TQBXVariant key;
        key.SetAsLargeInt(keys[k]);
        ASSERT_TRUE(cursor_->Locate("N", {&key}, false, false));
        ASSERT_EQ(cursor_->GetRecord(kGetCurrent), kGetRecordOk);
        if (k % 2 == 0) {
          cursor_->DeleteRecord();
          ASSERT_EQ(cursor_->Status, kCursorStatusOk);
          rows_.erase(keys[k]);
        } else {
          // The model row is changed first and then written whole. Only A and S get new values,
          // which moves keys in IA, IAB, IAC and IS and leaves N, B and C as they were.
          Row& row = rows_[keys[k]];
          row.a = Value(7);
          row.s = Text();
          cursor_->Edit();
          WriteRow(row, *cursor_);
          cursor_->PostRecord(false);
          ASSERT_EQ(cursor_->Status, kCursorStatusOk);
        }
      }
    }

    const std::string index_name = cursor_indexes[static_cast<std::size_t>(Pick(7))];
    UseIndex(index_name);
    // Stays null when no index is chosen; the range and the order check below both branch on it.
    const IndexModel* index = nullptr;
    for (const IndexModel& model : Indexes()) {
      if (model.name == index_name) index = &model;
    }

    // A range on the cursor's index: each end present or open, 1..all key fields.
    cursor_->CancelRange();
    QBXMemPtr start_key = cursor_->AllocKeyBuffer();
    QBXMemPtr end_key = cursor_->AllocKeyBuffer();
    std::optional<Row> start_row, end_row;
    std::size_t start_count = 0, end_count = 0;
    bool start_exclusive = false, end_exclusive = false;
    // Half of the indexed rounds get a range. Each end is present two times in three, so both may
    // be open, and a start may lie beyond the end, in which case no row is expected.
    if (index != nullptr && Pick(2) == 0) {
      const auto columns = static_cast<std::int32_t>(index->columns.size());
      if (Pick(3) != 0) {
        // Braced initializers are evaluated left to right, so the draws keep a fixed order. C is
        // never NULL here, as in the table.
        start_row = Row{0, Value(7), Value(7), Pick(200), Text()};
        start_count = static_cast<std::size_t>(1 + Pick(columns));
        start_exclusive = Pick(2) == 0;
        WriteKey(*start_row, start_key.get());
      }
      if (Pick(3) != 0) {
        end_row = Row{0, Value(7), Value(7), Pick(200), Text()};
        end_count = static_cast<std::size_t>(1 + Pick(columns));
        end_exclusive = Pick(2) == 0;
        WriteKey(*end_row, end_key.get());
      }
      // An open end is passed as a null key with a field count of 0.
      cursor_->SetRange(start_row ? start_key.get() : nullptr, end_row ? end_key.get() : nullptr,
                        start_exclusive, end_exclusive, static_cast<std::int32_t>(start_count),
                        static_cast<std::int32_t>(end_count));
    }

    std::vector<Term> terms;
    for (std::int32_t k = 1 + Pick(4); k > 0; --k) {
      const char field = "ABCS"[Pick(4)];
      Term term{field, ops[static_cast<std::size_t>(Pick(6))]};
      if (field == 'S') {
        // A NULL draw becomes "b", so a term always has a constant to compare with.
        term.text = Text().value_or("b");
      } else {
        // For A and B this gives -1 to 6 while the table holds 0 to 6, so A <= -1 accepts nothing
        // and A > -1 accepts every row that is not NULL.
        term.number = field == 'C' ? Pick(200) : Pick(8) - 1;
      }
      terms.push_back(term);
    }
    const bool case_insensitive = Pick(2) == 0;
    std::string filter;
    for (const Term& term : terms) filter += (filter.empty() ? "" : " AND ") + term.Text();
    cursor_->SetFilter(filter, case_insensitive, false);
    // In the trace, "range 1/2x 0/0" means an exclusive start on two key fields and no end.
    SCOPED_TRACE("filter " + filter + (case_insensitive ? " (ci)" : "") + " index '" + index_name +
                 "' range " + std::to_string(start_row.has_value()) + "/" +
                 std::to_string(start_count) + (start_exclusive ? "x " : " ") +
                 std::to_string(end_row.has_value()) + "/" + std::to_string(end_count) +
                 (end_exclusive ? "x" : ""));

    std::vector<Row> expected;
    for (const auto& [n, row] : rows_) {
      // The init-capture gives the lambda a real variable, since a structured binding cannot
      // portably be captured by name.
      bool ok = std::all_of(terms.begin(), terms.end(),
                            [&, &row = row](const Term& term) { return term.Holds(row, case_insensitive); });
      if (ok && start_row) {
        // A start row exists only when an index was chosen, so the dereference holds. With one
        // counted field and A=3, rows with A=3 compare as 0: kept by an inclusive start, dropped
        // by an exclusive one.
        const int c = CompareByIndex(row, *start_row, *index, start_count);
        ok = start_exclusive ? c > 0 : c >= 0;
      }
      if (ok && end_row) {
        const int c = CompareByIndex(row, *end_row, *index, end_count);
        ok = end_exclusive ? c < 0 : c <= 0;
      }
      if (ok) expected.push_back(row);
    }
    const std::vector<Row> actual = Walk();

    // The same rows...
    std::vector<std::int64_t> expected_ns, actual_ns;
    for (const Row& row : expected) expected_ns.push_back(row.n);
    for (const Row& row : actual) actual_ns.push_back(row.n);
    // expected_ns is already ascending because rows_ is keyed by n, so only the walked numbers
    // need sorting. Comparing whole vectors also catches a row walked twice.
    std::vector<std::int64_t> sorted_actual = actual_ns;
    std::sort(sorted_actual.begin(), sorted_actual.end());
    auto describe = [](const Row& row) {
      auto v = [](const std::optional<std::int64_t>& x) { return x ? std::to_string(*x) : "NULL"; };
      return std::to_string(row.n) + "(" + v(row.a) + "," + v(row.b) + "," + v(row.c) + "," +
             row.s.value_or("NULL") + ")";
    };
    std::string keys;
    if (start_row) keys += " start " + describe(*start_row);
    if (end_row) keys += " end " + describe(*end_row);
    std::string wanted;
    for (const Row& row : expected) wanted += " " + describe(row);
    // Fatal on purpose: the order checks below assume that both sides hold the same rows.
    ASSERT_EQ(sorted_actual, expected_ns) << "expected rows" << wanted << keys;
    // ...in the cursor's order: index key order, else storage order.
    if (index == nullptr) {
      std::vector<Row> stored = expected;
      // The table itself ranks the positions. Insertion numbers would mislead if a later insert
      // took the place of a deleted row.
      std::stable_sort(stored.begin(), stored.end(), [this](const Row& x, const Row& y) {
        return cursor_->Table()->ComparePositions(x.position, y.position) < 0;
      });
      std::vector<std::int64_t> stored_ns;
      for (const Row& row : stored) stored_ns.push_back(row.n);
      EXPECT_EQ(actual_ns, stored_ns);
    } else {
      // Neighbours are compared on all index columns, whatever the range used. Equal keys pass in
      // either order.
      for (std::size_t k = 1; k < actual.size(); ++k) {
        EXPECT_LE(CompareByIndex(actual[k - 1], actual[k], *index, index->columns.size()), 0)
            << "rows " << actual[k - 1].n << " and " << actual[k].n << " out of index order";
      }
    }
    // Record numbers and the count agree with the walk.
    EXPECT_EQ(cursor_->GetRecordCount(), static_cast<std::int64_t>(actual.size()));
    compared += static_cast<std::int64_t>(expected.size());
  }
  // Guards against an empty success, where the filters and ranges accept hardly any rows.
  EXPECT_GT(compared, 500);
}

// An edit through a filtered cursor on an index: a record whose key moves
// takes its new place in the record set and the cursor stays on it; a
// record that leaves the filter drops out and the cursor moves on.
TEST_P(TableSearch, AnEditKeepsTheRecordSetInIndexOrder) {
  // Six rows with A = 0, 10, ... 50; the filter below hides row 0.
  for (std::int64_t n = 0; n < 6; ++n) {
    cursor_->BeginInsert();
    WriteRow(Row{n, n * 10, 0, n, std::string("s")}, *cursor_);
    cursor_->PostRecord(false);
    ASSERT_EQ(cursor_->Status, kCursorStatusOk);
  }
  UseIndex("IA");
  cursor_->SetFilter("A >= 10", false, false);
  // Each call restarts at the first record and moves the cursor, so the steps below place it again
  // with SetRecNo.
  auto walk = [&] {
    std::vector<std::int64_t> ns;
    for (const Row& row : Walk()) ns.push_back(row.n);
    return ns;
  };
  ASSERT_EQ(walk(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

  // Row 2 (A = 20) moves past row 4 (A = 40).
  cursor_->SetRecNo(2);
  ASSERT_EQ(cursor_->GetRecord(kGetCurrent), kGetRecordOk);
  ASSERT_EQ(cursor_->Int("N"), 2);
  cursor_->Edit();
  // 45 lies between row 4 (40) and row 5 (50), which makes the order 1, 3, 4, 2, 5 and row 2 the
  // fourth record.
  cursor_->SetInt("A", 45);
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk);
  EXPECT_EQ(cursor_->Int("N"), 2);
  EXPECT_EQ(cursor_->GetRecNo(), 4);
  // Reading on from the old place would give row 3 instead.
  ASSERT_EQ(cursor_->GetRecord(kGetNext), kGetRecordOk);
  EXPECT_EQ(cursor_->Int("N"), 5) << "the next record in key order";
  EXPECT_EQ(walk(), (std::vector<std::int64_t>{1, 3, 4, 2, 5}));

  // Row 3 (A = 30) leaves the filter: the cursor moves to the next record.
  cursor_->SetRecNo(2);
  ASSERT_EQ(cursor_->GetRecord(kGetCurrent), kGetRecordOk);
  ASSERT_EQ(cursor_->Int("N"), 3);
  cursor_->Edit();
  cursor_->SetInt("A", 5);
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk);
  EXPECT_EQ(cursor_->Int("N"), 4);
  EXPECT_EQ(walk(), (std::vector<std::int64_t>{1, 4, 2, 5}));
  EXPECT_EQ(cursor_->GetRecordCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableSearch, ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

}  // namespace
}  // namespace qbx
