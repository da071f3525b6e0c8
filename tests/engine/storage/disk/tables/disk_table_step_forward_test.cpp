// A run of forward steps taken at once (as reading ahead takes them) gives
// what the same steps taken one read at a time give: the records, their
// positions and where the cursor is left, in storage and index orders, with
// and without a filter, inside a read bracket and with a lock per read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/lock_scope.h"
#include "tests/engine/support/disk_table_test_support.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::CreateScores;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;
using engine_testing::EngineTestSession;

constexpr int kRows = 300;  // rows and their names fill several pages

// What one step left: the record's position and bytes, and the cursor's edges.
struct Step {
  TQBXRecordID id;
  std::string row;
  bool operator==(const Step&) const = default;
};

struct Walk {
  std::vector<Step> steps;
  TQBXRecordID end_id;  // where the cursor stands after the last step taken
  bool end_bof = false;
  bool end_eof = false;
  bool operator==(const Walk&) const = default;
};

void PrintTo(const Walk& walk, std::ostream* out) {
  *out << walk.steps.size() << " steps, ends at " << walk.end_id.PageNo << "/"
       << walk.end_id.PageItemNo << (walk.end_bof ? " BOF" : "") << (walk.end_eof ? " EOF" : "");
  for (const Step& step : walk.steps) {
    *out << "\n  " << step.id.PageNo << "/" << step.id.PageItemNo << " " << step.row;
  }
}

// The fields of the record in buffer (a NULL field's bytes are no part of it).
std::string Row(EngineTestCursor& cursor, std::uint8_t* buffer) {
  std::uint8_t* const held = cursor.RecordBuffer;
  cursor.RecordBuffer = buffer;
  std::string row = std::to_string(cursor.Int("ID")) + "=" + cursor.Text("NAME") + "/" +
                    (cursor.IsNull("SCORE") ? "null" : std::to_string(cursor.Int("SCORE")));
  cursor.RecordBuffer = held;
  return row;
}

void EndOf(const EngineTestCursor& cursor, Walk& walk) {
  walk.end_id = cursor.RecordID;
  walk.end_bof = cursor.AtBOF;
  walk.end_eof = cursor.AtEOF;
}

// Up to most steps, one GetRecord each.
Walk ReadEach(EngineTestCursor& cursor, std::size_t most) {
  Walk walk;
  while (walk.steps.size() < most) {
    if (cursor.GetRecord(kGetNext) != kGetRecordOk || cursor.AtBOF || cursor.AtEOF) break;
    walk.steps.push_back({cursor.RecordID, Row(cursor, cursor.RecordBuffer)});
  }
  EndOf(cursor, walk);
  return walk;
}

// Each step reads into a buffer of its own, starting as a copy of the
// record before it, as reading ahead lays them out.
class Collected final : public TQBXForwardSteps {
 public:
  Collected(EngineTestCursor& cursor, std::size_t most)
      : cursor_(cursor),
        size_(static_cast<std::size_t>(cursor.RecordBufferSize)),
        buffers_(most + 1, std::vector<std::uint8_t>(size_)),
        ids_(most + 1) {
    std::memcpy(buffers_[0].data(), cursor.RecordBuffer, size_);
  }
  std::uint8_t* Into(std::size_t n) override {
    EXPECT_LT(n + 1, buffers_.size());
    buffers_[n + 1] = buffers_[n];
    return buffers_[n + 1].data();
  }
  void Landed(std::size_t n) override { ids_[n + 1] = cursor_.RecordID; }
  Walk Steps(std::size_t landed) {
    Walk walk;
    for (std::size_t n = 1; n <= landed; ++n) {
      walk.steps.push_back({ids_[n], Row(cursor_, buffers_[n].data())});
    }
    return walk;
  }

 private:
  EngineTestCursor& cursor_;
  std::size_t size_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<TQBXRecordID> ids_;
};

// Up to most steps in one run, under the table's critical section.
Walk ReadRun(EngineTestCursor& cursor, std::size_t most) {
  std::uint8_t* const held = cursor.RecordBuffer;
  Collected collected(cursor, most);
  std::size_t landed = 0;
  {
    TQBXLockScope<TQBXTableData> critical(*cursor.Table());
    landed = cursor.Table()->StepForward(cursor, most, collected);
  }
  cursor.RecordBuffer = held;
  Walk walk = collected.Steps(landed);
  EndOf(cursor, walk);
  return walk;
}

class DiskTableStepForwardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = Connect(file_.Database());
    CreateScores(*session_, "scores");
    cursor_ = OpenTable(*session_, "scores");
    cursor_->GetIndexDefs();
    for (int id = 1; id <= kRows; ++id) {
      cursor_->BeginInsert();
      cursor_->SetInt("ID", id);
      cursor_->SetText("NAME", "name " + std::to_string(id * 7 % kRows));
      if (id % 13 == 0) {
        cursor_->SetNull("SCORE");
      } else {
        cursor_->SetInt("SCORE", id * 31 % 40);
      }
      cursor_->PostRecord(true);
      ASSERT_EQ(cursor_->Status, kCursorStatusOk) << "insert of " << id;
    }
    // Gaps in storage order.
    for (int id = 4; id <= kRows; id += 6) {
      TQBXVariant value;
      value.SetAsInteger(id);
      ASSERT_TRUE(cursor_->Locate("ID", {&value}, false, false));
      cursor_->DeleteRecord();
    }
  }

  engine_testing::ScopedTestCursorFactory factory_;
  DiskDatabaseFile file_;
  std::unique_ptr<EngineTestSession> session_;
  std::unique_ptr<EngineTestCursor> cursor_;
};

TEST_F(DiskTableStepForwardTest, ARunGivesWhatStepsReadOneAtATimeGive) {
  const char* const orders[] = {"", "PK_scores", "ISCORE"};
  const char* const filters[] = {"", "SCORE >= 10 AND SCORE < 25"};
  const std::size_t starts[] = {0, 1, 37};  // steps taken before the run
  const std::size_t lengths[] = {1, 5, 64, 1000};  // the last one runs off the end
  for (const char* order : orders) {
    for (const char* filter : filters) {
      for (const bool bracket : {true, false}) {
        for (const std::size_t start : starts) {
          for (const std::size_t most : lengths) {
            SCOPED_TRACE(std::string("order '") + order + "', filter '" + filter + "', " +
                         (bracket ? "in a bracket" : "a lock per read") + ", from step " +
                         std::to_string(start) + ", " + std::to_string(most) + " steps");
            cursor_->SetIndexName(order);
            if (*filter != '\0') cursor_->SetFilter(filter, false, false);
            if (bracket) cursor_->BeginRead();
            Walk walks[2];
            for (int way = 0; way < 2; ++way) {
              cursor_->SetBOF();
              ASSERT_EQ(ReadEach(*cursor_, start).steps.size(), start);
              walks[way] = way == 0 ? ReadEach(*cursor_, most) : ReadRun(*cursor_, most);
            }
            if (bracket) cursor_->EndRead();
            cursor_->ClearFilter();
            cursor_->SetIndexName("");
            EXPECT_EQ(walks[1], walks[0]);
            EXPECT_FALSE(walks[0].steps.empty());
          }
        }
      }
    }
  }
}

TEST_F(DiskTableStepForwardTest, ARunOverAnEmptyTableLandsNowhere) {
  CreateScores(*session_, "empty");
  const std::unique_ptr<EngineTestCursor> empty = OpenTable(*session_, "empty");
  for (const bool bracket : {true, false}) {
    SCOPED_TRACE(bracket ? "in a bracket" : "a lock per read");
    if (bracket) empty->BeginRead();
    empty->SetBOF();
    const Walk walk = ReadRun(*empty, 8);
    if (bracket) empty->EndRead();
    EXPECT_TRUE(walk.steps.empty());
    EXPECT_TRUE(walk.end_bof);
  }
}

}  // namespace
}  // namespace qbx
