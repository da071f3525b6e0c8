// The record copy of a table repair, shown on memory tables: the readable
// records, their BLOB values and autoincrement sequence reach the new table;
// a read failure turns the copy around; a lost BLOB value is reported.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/exception.h"
#include "engine/dataset/cursor/local_cursor_repair.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

// A source whose reads fail where the test says (a damaged row or value).
class DamagedSource : public TestLocalCursor {
 public:
  using TestLocalCursor::TestLocalCursor;

  std::uint8_t GetRecord(std::uint8_t direction) override {
    const std::uint8_t result = TestLocalCursor::GetRecord(direction);
    if (result == kGetRecordOk && direction == kGetNext && Int("ID") == unreadable_forward) {
      return kGetRecordNone;
    }
    return result;
  }
  TQBXStream* OpenBlob(bool for_new_record, std::int32_t n, std::int32_t mode) override {
    if (mode == kBlobRead && Int("ID") == unreadable_blob) {
      throw EQBXException::Create(10112, "Nil pointer occured");
    }
    return TestLocalCursor::OpenBlob(for_new_record, n, mode);
  }

  std::int64_t unreadable_forward = -1;  // ID whose forward read fails
  std::int64_t unreadable_blob = -1;     // ID whose BLOB cannot be read
};

class RepairCopyTest : public LocalCursorTest {
 protected:
  // Source S: ID (autoincrement), Name, Data; rows 1..4 with values "v<ID>"
  // in Data, then row 3 deleted and rows 5, 6 added, so IDs are 1 2 4 5 6.
  RepairCopyTest() : source_(memory_session_, "S") {
    source_.InMemory = true;
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvAutoInc);
    AddField(fields, "Name", kAdvVarchar, 20);
    AddField(fields, "Data", kAdvBlob).BlobBlockSize = 16;
    TQBXIndexDefs indexes;
    TQBXConstraintDefs constraints;
    source_.CreateTable(fields, indexes, constraints);
    source_.Open();
    for (int i = 1; i <= 6; ++i) {
      source_.BeginInsert();
      source_.InitRecord(source_.RecordBuffer, true);
      source_.SetText("Name", "n" + std::to_string(i));
      source_.WriteBlob("Data", "v" + std::to_string(i) + std::string(40, '.'));
      source_.PostRecord(true);
      EXPECT_EQ(source_.Status, kCursorStatusOk);
    }
    EXPECT_TRUE(source_.Find(3));
    source_.DeleteRecord();
    EXPECT_EQ(source_.Status, kCursorStatusOk);

    target_ = MemoryCursor("R");
    TQBXIndexDefs no_indexes;
    target_->CreateTable(*source_.TableFieldDefs, no_indexes, *source_.CursorConstraintDefs);
    target_->Open();
  }
  // "ID:Data" of every target row ("-" for a NULL value).
  std::vector<std::string> TargetRows() {
    std::vector<std::string> rows;
    target_->SetBOF();
    while (target_->GetRecord(kGetNext) == kGetRecordOk) {
      const std::string data = target_->ReadBlob("Data");
      rows.push_back(std::to_string(target_->Int("ID")) + ":" +
                     (data == "<null>" ? std::string("-") : data.substr(0, 2)));
    }
    return rows;
  }
  std::int64_t NextAutoInc() {
    target_->BeginInsert();
    target_->InitRecord(target_->RecordBuffer, true);
    target_->SetText("Name", "after");
    target_->PostRecord(true);
    EXPECT_EQ(target_->Status, kCursorStatusOk) << target_->ErrorText;
    return target_->Int("ID");
  }

  DamagedSource source_;
  std::unique_ptr<TestLocalCursor> target_;
};

TEST_F(RepairCopyTest, EveryReadableRecordArrivesAndTheSequenceContinues) {
  std::string log;
  CopyRecordsForRepair(source_, *target_, log);
  EXPECT_EQ(log, "");
  EXPECT_EQ(TargetRows(), (std::vector<std::string>{"1:v1", "2:v2", "4:v4", "5:v5", "6:v6"}));
  EXPECT_EQ(NextAutoInc(), 7);
  EXPECT_FALSE(source_.Repairing);
}

TEST_F(RepairCopyTest, AFailedForwardPassIsFinishedBackwardsFromTheEnd) {
  source_.unreadable_forward = 4;
  std::string log;
  CopyRecordsForRepair(source_, *target_, log);
  EXPECT_EQ(TargetRows(), (std::vector<std::string>{"1:v1", "2:v2", "6:v6", "5:v5"}));
  EXPECT_NE(log.find("Error during table repairing. Cannot get records from first, table: S\r\n"
                     "Error during table repairing. Cannot get record, PageNo = "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("talbeName =  - Native error: 11167\r\n"), std::string::npos) << log;
  EXPECT_EQ(NextAutoInc(), 7);
}

TEST_F(RepairCopyTest, ALostBlobValueIsStoredEmptyAndNamedInTheLog) {
  source_.unreadable_blob = 2;
  std::string log;
  CopyRecordsForRepair(source_, *target_, log);
  EXPECT_EQ(TargetRows(), (std::vector<std::string>{"1:v1", "2:-", "4:v4", "5:v5", "6:v6"}));
  EXPECT_EQ(log.rfind("Error during table repairing. BLOB value lost, field: Data, PageNo = ", 0), 0u)
      << log;
  EXPECT_NE(log.find(", table: S\r\nNil pointer occured - Native error: 10112\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(source_.OpenBlobCount(), 0u);
}

TEST_F(RepairCopyTest, ARecordTheTargetRefusesIsLoggedAndTheCopyGoesOn) {
  // A unique index on Name and a row "n2" already there: the copy of row 2 fails.
  TQBXIndexDef by_name;
  by_name.Name = "UniqueName";
  by_name.Unique = true;
  by_name.Columns.push_back({"Name", false, false});
  target_->AddIndex(by_name);
  target_->BeginInsert();
  target_->InitRecord(target_->RecordBuffer, true);
  target_->SetInt("ID", 100);
  target_->SetText("Name", "n2");
  target_->PostRecord(true);
  ASSERT_EQ(target_->Status, kCursorStatusOk) << target_->ErrorText;
  std::string log;
  CopyRecordsForRepair(source_, *target_, log);
  EXPECT_EQ(TargetRows(), (std::vector<std::string>{"100:-", "1:v1", "4:v4", "5:v5", "6:v6"}));
  EXPECT_EQ(log.rfind("Error during table repairing. Cannot insert recird, table:S\r\n", 0), 0u) << log;
}

}  // namespace
}  // namespace qbx::local_cursor_testing
