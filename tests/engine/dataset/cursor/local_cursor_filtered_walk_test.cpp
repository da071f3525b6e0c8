// The one-pass read of the records a cursor shows in storage order, all or
// those its filter keeps: the records it hands over are those the cursor's
// own reads show, whole and in the same order, and the cursor stays where
// it stood; cursors it cannot serve are left to their own reads.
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
    bool read_before;    // the cursor has read its rows (its record set is built)
    bool served;
  };
  const Case cases[] = {
      {"ID > 250 OR ID < 20", "", false, true},
      {"Name <> 'n5'", "", false, true},  // every string but one read whole
      {"ID > 250 OR ID < 20", "", true, false},
      {"ID > 100", "", false, false},  // the index on ID drives the search
      {"ID > 250 OR ID < 20", "ByName", false, false},
      {"", "", false, true},  // no filter: every record, a page at a time
      {"", "", true, true},
      {"", "ByName", false, false},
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
  auto reader = Cursor();
  reader->Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.index + (c.read_before ? " / read" : ""));
    std::vector<std::string> shown;
    for (TestLocalCursor* each : {reader.get(), cursor.get()}) {
      each->SetIndexName(c.index);
      if (*c.filter != '\0') {
        each->SetFilter(c.filter, false, false);
      } else {
        each->ClearFilter();
      }
    }
    reader->SetBOF();
    while (reader->GetRecord(kGetNext) == kGetRecordOk) shown.push_back(Row(*reader));
    ASSERT_GE(shown.size(), 3u);
    cursor->SetBOF();
    if (c.read_before) {
      cursor->GetRecord(kGetNext);
      cursor->GetRecord(kGetNext);
    }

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
    if (c.read_before) { EXPECT_EQ(Row(*cursor), shown[1]); }
    ASSERT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
    EXPECT_EQ(Row(*cursor), shown[c.read_before ? 2 : 0]);
  }
}

}  // namespace
}  // namespace qbx::local_cursor_testing
