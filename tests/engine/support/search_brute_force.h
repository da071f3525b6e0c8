// The table search against brute force, shared by the table layer's tests
// and by the tests of cursors built on it: a table A, B, C (integers), S
// (text) with model indexes IAB (A, B), IA (A), IB (B desc), IAC (A, C
// desc), IS (S case-insensitive) and IC (C unique), random rows with NULLs,
// random AND filters and ORs of equalities, ranges and cursor indexes; the
// rows a cursor walks, locates and reaches by key must equal naive
// evaluation.
//
// A SearchPath says how the rounds reach the table: straight through the
// table object with a bare attached cursor, or through a cursor's own
// operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expression.h"
#include "tests/engine/support/table_data_test_support.h"
#include "tests/engine/support/table_search_test_support.h"

namespace qbx::search_testing {

class SearchPath {
 public:
  virtual ~SearchPath() = default;
  // The cursor whose index, filter, range and position the reads use.
  virtual TQBXCursor& Cursor() = 0;
  virtual std::uint8_t GetRecord(std::uint8_t direction) = 0;
  virtual void SetFilter(const std::string& text, bool case_insensitive) = 0;
  virtual void SetRange(const std::uint8_t* start, const std::uint8_t* end, bool start_exclusive,
                        bool end_exclusive, std::int32_t start_count, std::int32_t end_count) = 0;
  virtual bool GotoKey(SearchCondition condition_type) = 0;
};

// The table object's own operations on a cursor that is only attached.
class TableSearchPath : public SearchPath {
 public:
  TableSearchPath(SearchTable& table, TQBXCursor& cursor) : table_(table), cursor_(cursor) {}
  TQBXCursor& Cursor() override { return cursor_; }
  std::uint8_t GetRecord(std::uint8_t direction) override {
    return table_.GetRecord(cursor_, direction);
  }
  void SetFilter(const std::string& text, bool case_insensitive) override;
  void SetRange(const std::uint8_t* start, const std::uint8_t* end, bool start_exclusive,
                bool end_exclusive, std::int32_t start_count, std::int32_t end_count) override;
  bool GotoKey(SearchCondition condition_type) override {
    return table_.GotoKey(cursor_, condition_type);
  }

 private:
  SearchTable& table_;   // borrowed
  TQBXCursor& cursor_;   // borrowed
};

class SearchBruteForceTest : public ::testing::Test {
 protected:
  SearchBruteForceTest();
  ~SearchBruteForceTest() override { cursor_.reset(); }

  static TQBXIndexDef& AddIndexDef(TQBXIndexDefs& defs, const std::string& name,
                                   const std::vector<TQBXIndexColumn>& columns);
  std::int32_t IndexID(const std::string& name);
  const TQBXIndexDef& IndexDef(std::int32_t id);
  // Selects the index of that name on the path's cursor; none for "".
  void UseIndex(SearchPath& path, const std::string& name);
  // Values: ints (kNull for NULL) and a text ("" for NULL).
  void SetValues(std::uint8_t* buffer, std::int32_t a, std::int32_t b, std::int32_t c,
                 const std::string& s);
  TQBXRecordID Insert(std::int32_t a, std::int32_t b, std::int32_t c, const std::string& s);
  // The rows the path's cursor walks from the start (their page numbers);
  // each row read must equal the stored one.
  std::vector<std::int32_t> Walk(SearchPath& path);
  // Rows meeting expression (may be null) and the path cursor's filter and
  // range, by naive evaluation, in the cursor's order.
  std::vector<std::int32_t> Expected(TQBXCursor& cursor, TQBXExpression* expression);
  // The random rounds; each compares the path's answers with Expected.
  void RunRandomRounds(SearchPath& path);

  static constexpr std::int32_t kNull = INT32_MIN;
  testing_support::TestDatabase database_;
  testing_support::TestSession session_{1};
  std::unique_ptr<SearchTable> table_;
  // Attached to table_; builds record and key buffers.
  std::unique_ptr<testing_support::AttachedCursor> cursor_;
};

}  // namespace qbx::search_testing
