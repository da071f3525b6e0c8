// The repair of a table of a database file whose pages were damaged in the
// file: the rows of undamaged pages and their values come through, the lost
// rows and values are named in the log, and the repaired table takes the
// old one's name.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/record_id.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/tables/disk_table_data.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/free_space_check.h"

namespace qbx::local_cursor_testing {
namespace {

constexpr std::int64_t kRowCount = 12;
constexpr std::int64_t kLongValueRow = 10;  // its BLOB value has a page chain of its own

std::string ValueOf(std::int64_t id) {
  std::string value = "v" + std::to_string(id);
  if (id == kLongValueRow) {
    for (int i = 0; value.size() < 9000; ++i) value += std::to_string(i * 7919 % 1000);
  }
  return value;
}

// Table S of a database file: ID (autoincrement), Pad (900 bytes, so that
// four rows fill a row page) and Data (BLOB); rows 1..12 with ValueOf(ID).
class DiskRepairTest : public LocalCursorTest {
 protected:
  DiskRepairTest() : session_(disk_testing::Connect(file_.Database())) {
    TestLocalCursor creator(*session_, "S");
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvAutoInc);
    AddField(fields, "Pad", kAdvBytes, 900);
    AddField(fields, "Data", kAdvBlob).BlobBlockSize = 512;
    TQBXIndexDefs indexes;
    TQBXConstraintDefs constraints;
    creator.CreateTable(fields, indexes, constraints);
    creator.Open();
    for (std::int64_t id = 1; id <= kRowCount; ++id) {
      creator.BeginInsert();
      creator.InitRecord(creator.RecordBuffer, true);
      creator.WriteBlob("Data", ValueOf(id));
      creator.PostRecord(true);
      EXPECT_EQ(creator.Status, kCursorStatusOk) << creator.ErrorText;
    }
    auto& table = dynamic_cast<TQBXDiskTableData&>(*creator.TableData());
    auto& maps = dynamic_cast<TQBXDiskRecordManager&>(*table.RecordManager()).PageMaps();
    const std::int32_t session = session_->SessionID;
    for (std::int32_t page = maps.FirstRowPage(session); page != -1;
         page = maps.NextRowPage(session, page)) {
      row_pages_.push_back(page);
    }
    EXPECT_TRUE(creator.Find(kLongValueRow));
    const TQBXFieldDef& data = creator.TableFieldDefs->GetFieldDef(creator.FieldNo("Data"));
    long_value_page_ = LoadRecordID(creator.RecordBuffer + data.DataOffset).PageNo;
    row_of_long_value_ = creator.RecordID;
    auto& disk = dynamic_cast<TQBXDiskDatabaseData&>(file_.Database());
    page_size_ = disk.Pages().GetPageSize();
    first_page_at_ = disk.Pages().PageOffset(0);
  }

  // Closes the file (the last session leaves), overwrites the pages in it
  // and connects again.
  void Damage(const std::vector<std::int32_t>& pages) {
    session_.reset();
    std::fstream file(file_.Path(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(static_cast<std::size_t>(page_size_), '\xA5');
    for (const std::int32_t page : pages) {
      file.seekp(first_page_at_ + static_cast<std::int64_t>(page) * page_size_);
      file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    ASSERT_TRUE(file.good()) << "cannot damage " << file_.Path();
    file.close();
    session_ = disk_testing::Connect(file_.Database());
  }

  std::string Repair() {
    TestLocalCursor repairer(*session_, "S");
    repairer.Exclusive = true;
    std::string log;
    EXPECT_TRUE(repairer.RepairTable(log, nullptr));
    return log;
  }

  // "ID:value" of every row of S, "-" for a NULL value and "long" for the
  // long value read back whole.
  std::vector<std::string> Rows() {
    TestLocalCursor reader(*session_, "S");
    reader.Open();
    std::vector<std::string> rows;
    reader.SetBOF();
    while (reader.GetRecord(kGetNext) == kGetRecordOk) {
      const std::int64_t id = reader.Int("ID");
      const std::string value = reader.ReadBlob("Data");
      rows.push_back(std::to_string(id) + ":" +
                     (value == "<null>"                           ? std::string("-")
                      : id == kLongValueRow && value == ValueOf(id) ? std::string("long")
                                                                    : value));
    }
    return rows;
  }

  std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    session_->GetTableNames(names);
    return names;
  }

  disk_testing::DiskDatabaseFile file_;
  std::unique_ptr<EngineTestSession> session_;
  std::vector<std::int32_t> row_pages_;   // S's row pages in storage order
  std::int32_t long_value_page_ = -1;     // first page of the long value's chain
  TQBXRecordID row_of_long_value_{};
  std::int32_t page_size_ = 0;
  std::int64_t first_page_at_ = 0;        // file offset of page 0
};

TEST_F(DiskRepairTest, AnUndamagedTableComesThroughWhole) {
  ASSERT_EQ(row_pages_.size(), 3u);
  EXPECT_EQ(Repair(), "");
  EXPECT_EQ(TableNames(), std::vector<std::string>{"S"});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:v1", "2:v2", "3:v3", "4:v4", "5:v5", "6:v6",
                                              "7:v7", "8:v8", "9:v9", "10:long", "11:v11",
                                              "12:v12"}));
}

TEST_F(DiskRepairTest, AFileEndingInPagesItDoesNotCountOpensRepairsWholeAndGrowsIntoThem) {
  // What a growth leaves when its writer dies before the header claims it.
  session_.reset();
  {
    std::ofstream file(file_.Path(), std::ios::binary | std::ios::app);
    const std::string ahead(static_cast<std::size_t>(page_size_) * 40, '\0');
    file.write(ahead.data(), static_cast<std::streamsize>(ahead.size()));
    ASSERT_TRUE(file.good()) << "cannot grow " << file_.Path();
  }
  session_ = disk_testing::Connect(file_.Database());
  EXPECT_EQ(Repair(), "");
  {
    TestLocalCursor writer(*session_, "S");
    writer.Open();
    for (std::int64_t id = kRowCount + 1; id <= 2 * kRowCount; ++id) {
      writer.BeginInsert();
      writer.InitRecord(writer.RecordBuffer, true);
      writer.WriteBlob("Data", ValueOf(id));
      writer.PostRecord(true);
      ASSERT_EQ(writer.Status, kCursorStatusOk) << writer.ErrorText;
    }
  }
  std::vector<std::string> rows = Rows();
  std::vector<std::string> expected;
  for (std::int64_t id = 1; id <= 2 * kRowCount; ++id) {
    expected.push_back(id == kLongValueRow ? "10:long" : std::to_string(id) + ":" + ValueOf(id));
  }
  std::sort(rows.begin(), rows.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected);
  session_.reset();
  test::ExpectFreeSpaceConsistent(test::ReadWholeFile(file_.Path()));
}

TEST_F(DiskRepairTest, RowsOfADamagedPageAreLostAndReportedTheOthersKept) {
  ASSERT_EQ(row_pages_.size(), 3u);
  Damage({row_pages_[1]});
  const std::string log = Repair();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:v1", "2:v2", "3:v3", "4:v4", "12:v12", "11:v11",
                                              "10:long", "9:v9"}));
  EXPECT_EQ(TableNames(), std::vector<std::string>{"S"});
  // Each pass names the record it could not read on from: the last row
  // before the damaged page going forward, the first after it going back.
  const std::string forward_failure =
      "Error during table repairing. Cannot get records from first, table: S\r\n"
      "Error during table repairing. Cannot get record, PageNo = " +
      std::to_string(row_pages_[0]) + ", PageItemNo = 3, talbeName =  - Native error: 11167\r\n";
  const std::string backward_failure =
      "Error during table repairing. Cannot get records from last, table: S\r\n"
      "Error during table repairing. Cannot get record, PageNo = " +
      std::to_string(row_pages_[2]) + ", PageItemNo = 0, talbeName =  - Native error: 11168\r\n";
  EXPECT_EQ(log, forward_failure + backward_failure);
  // The autoincrement sequence goes on after the largest ID kept.
  TestLocalCursor writer(*session_, "S");
  writer.Open();
  writer.BeginInsert();
  writer.InitRecord(writer.RecordBuffer, true);
  writer.PostRecord(true);
  ASSERT_EQ(writer.Status, kCursorStatusOk) << writer.ErrorText;
  EXPECT_EQ(writer.Int("ID"), 13);
}

TEST_F(DiskRepairTest, ALostBlobValueIsReportedAndItsRowKept) {
  Damage({long_value_page_});
  const std::string log = Repair();
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRowCount));
  EXPECT_EQ(rows[kLongValueRow - 1], "10:-");
  EXPECT_EQ(rows[kLongValueRow], "11:v11");
  EXPECT_EQ(log.rfind("Error during table repairing. BLOB value lost, field: Data, PageNo = " +
                          std::to_string(row_of_long_value_.PageNo) +
                          ", PageItemNo = " + std::to_string(row_of_long_value_.PageItemNo) +
                          ", table: S\r\n",
                      0),
            0u)
      << log;
  EXPECT_EQ(TableNames(), std::vector<std::string>{"S"});
}

TEST_F(DiskRepairTest, TheOriginalStaysWhenItsCopyCouldNotTakeItsPlace) {
  // Inside a transaction the old table could not be deleted, or the copy
  // not renamed once the old table is gone, and a rollback would take the
  // copy's rows with it: nothing is begun.
  struct Case {
    const char* name;
    bool copy_in_another_session;  // the transaction's session makes the copy
    const char* message;
  };
  const std::vector<Case> cases = {
      {"the table's session", false,
       "Cannot perform this operation inside a transaction - Native error: 10838"},
      {"the copy's session", true,
       "Cannot perform this operation inside a transaction - Native error: 10839"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = disk_testing::Connect(file_.Database());
    EngineTestSession& in_transaction = c.copy_in_another_session ? *other : *session_;
    in_transaction.StartTransaction();
    TestLocalCursor repairer(*session_, "S");
    repairer.Exclusive = true;
    std::string log;
    EXPECT_EQ(testing_support::Raised([&] {
                repairer.RepairTable(log, c.copy_in_another_session ? other.get() : nullptr);
              }).message,
              c.message);
    in_transaction.Rollback();
    EXPECT_EQ(log, "");
    EXPECT_EQ(TableNames(), std::vector<std::string>{"S"});
    EXPECT_EQ(Rows().size(), static_cast<std::size_t>(kRowCount));
  }
}

}  // namespace
}  // namespace qbx::local_cursor_testing
