// The table search against brute force (search_brute_force.h), with every
// read, filter, range and key search issued through the local cursor.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/dataset/cursor/local_cursor.h"
#include "tests/engine/support/search_brute_force.h"

namespace qbx::search_testing {
namespace {

// Runs the random search rounds of the shared fixture with every operation forwarded to a
// TQBXLocalCursor. The adapter attaches the fixture's table data directly, so no table is created
// or opened by name, and the rounds reach the cursor through the SearchPath interface.
class LocalCursorSearchPath : public SearchPath {
 public:
  LocalCursorSearchPath(SearchTable& table, TQBXBaseSession& session) {
    cursor_.Session = &session;
    cursor_.TableName = table.TableName();
    cursor_.AttachTableData(table);
    record_ = cursor_.AllocRecordBuffer();
    // RecordBuffer is a plain pointer to memory that record_ owns, so record_ must be kept for as
    // long as records are read.
    cursor_.RecordBuffer = record_.get();
  }

  TQBXCursor& Cursor() override { return cursor_; }
  std::uint8_t GetRecord(std::uint8_t direction) override { return cursor_.GetRecord(direction); }
  void SetFilter(const std::string& text, bool case_insensitive) override {
    cursor_.SetFilter(text, case_insensitive, false);
  }
  void SetRange(const std::uint8_t* start, const std::uint8_t* end, bool start_exclusive,
                bool end_exclusive, std::int32_t start_count, std::int32_t end_count) override {
    cursor_.SetRange(start, end, start_exclusive, end_exclusive, start_count, end_count);
  }
  bool GotoKey(SearchCondition condition_type) override { return cursor_.GotoKey(condition_type); }

 private:
  TQBXLocalCursor cursor_;
  QBXMemPtr record_;  // the cursor's record buffer
};

class LocalCursorSearchTest : public SearchBruteForceTest {
 protected:
  // The base class is constructed before this member, so table_ must already be set there for the
  // dereference to be valid.
  LocalCursorSearchPath path_{*table_, session_};
};

TEST_F(LocalCursorSearchTest, MatchesBruteForceThroughTheLocalCursor) { RunRandomRounds(path_); }

}  // namespace
}  // namespace qbx::search_testing
