// The one-pass read of the records a filtered cursor shows: the records it
// hands over are those the cursor's own reads show, whole and in the same
// order, and the cursor stays where it stood; cursors it cannot serve are
// left to their own reads.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

class LocalCursorFilteredWalkTest : public LocalCursorEngineTest {};
INSTANTIATE_TEST_SUITE_P(Engines, LocalCursorFilteredWalkTest,
                         ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

// "ID|Name" of the cursor's record buffer.
std::string Row(TestLocalCursor& cursor) {
  return std::to_string(cursor.Int("ID")) + "|" + cursor.Text("Name");
}

TEST_P(LocalCursorFilteredWalkTest, VisitsWhatTheCursorShowsAndLeavesItWhereItStood) {
  struct Case {
    const char* filter;  // empty: none
    const char* index;   // the cursor's order; empty: storage order
    bool served;
  };
  const Case cases[] = {
      {"ID > 250 OR ID < 20", "", true},
      {"Name <> 'n5'", "", true},  // every string but one read whole
      {"ID > 100", "", false},     // the index on ID drives the search
      {"ID > 250 OR ID < 20", "ByName", false},
      {"", "", false},
  };
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1; id <= 300; ++id) ids.push_back(id);
  auto cursor = Table(ids);
  // Holes in storage, so that the pass steps over freed places.
  for (const std::int64_t id : {2, 3, 150, 260, 299}) {
    ASSERT_TRUE(cursor->Find(id));
    cursor->DeleteRecord();
    ASSERT_EQ(cursor->Status, kCursorStatusOk);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.index);
    cursor->SetIndexName(c.index);
    if (*c.filter != '\0') {
      cursor->SetFilter(c.filter, false, false);
    } else {
      cursor->ClearFilter();
    }
    std::vector<std::string> shown;
    cursor->SetBOF();
    while (cursor->GetRecord(kGetNext) == kGetRecordOk) shown.push_back(Row(*cursor));
    ASSERT_GE(shown.size(), 3u);
    cursor->SetBOF();
    cursor->GetRecord(kGetNext);
    cursor->GetRecord(kGetNext);

    QBXMemPtr record = cursor->AllocRecordBuffer();
    std::uint8_t* own = cursor->RecordBuffer;
    std::vector<std::string> visited;
    const bool served = cursor->VisitShownRecords(record.get(), [&] {
      cursor->RecordBuffer = record.get();
      visited.push_back(Row(*cursor));
      cursor->RecordBuffer = own;
    });

    EXPECT_EQ(served, c.served);
    EXPECT_EQ(visited, served ? shown : std::vector<std::string>{});
    EXPECT_EQ(Row(*cursor), shown[1]);
    ASSERT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
    EXPECT_EQ(Row(*cursor), shown[2]);
  }
}

}  // namespace
}  // namespace qbx::local_cursor_testing
