// Rows in a database file: records inserted, updated and deleted through the
// disk page manager in several commits, the file closed and opened again,
// and every row, string and BLOB read back as a model says, in both layouts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/disk_rows_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::rows_testing {
namespace {

// The same shape holds what the model expects and what a scan read back, so the two compare field
// by field.
struct Expected {
  std::string name;                // "<null>" for NULL
  std::vector<std::uint8_t> blob;  // empty for NULL
};

// The parameter is the byte width of the Pad field, the only thing that differs between the two
// runs of each test.
class DiskRowsFileTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  DiskRowsFileTest() {
    engine_testing::AddField(defs_, "ID", kAdvInteger);
    engine_testing::AddField(defs_, "Name", kAdvVarchar, 60);
    engine_testing::AddField(defs_, "Data", kAdvBlob);
    engine_testing::AddField(defs_, "Pad", kAdvBytes, GetParam());
    holder_ = std::make_unique<RowsTableHolder>(defs_);
    test::CreateDatabase(path_);
    Open();
    // The map file is made once and committed under the system session. Its number stays in
    // map_file_, so Reopen finds the same maps again.
    map_file_ = TQBXTablePFSMapFile(*pages_, nullptr).CreateFile(kTableID);
    pages_->CommitSessionPages(kSystemSession);
    records_ = NewRecordManager(holder_->Table(), *pages_, map_file_);
    records_->PageMaps().LoadMap(kSession);
  }
  ~DiskRowsFileTest() override { Close(); }

  void Open() { pages_ = test::OpenDatabase(path_); }
  // The record manager was built on *pages_, so it goes first. A second call finds both pointers
  // null and does nothing.
  void Close() {
    records_.reset();
    if (pages_) pages_->CloseDatabaseFile();
    pages_.reset();
  }
  // Saves nothing itself, so tests call Commit first. Only the field definitions, the model and
  // the IDs survive in memory; the rows must come from the file.
  void Reopen() {
    Close();
    Open();
    records_ = NewRecordManager(holder_->Table(), *pages_, map_file_);
    records_->PageMaps().LoadMap(kSession);
  }
  void Commit() {
    // The maps are saved before the session's pages are committed, so that they go to the file
    // together with the rows they describe.
    records_->PageMaps().SaveMap(kSession);
    pages_->CommitSessionPages(kSession);
    pages_->Flush();
  }
  const TQBXFieldDefs& Fields() { return holder_->Fields(); }
  // The values follow from the key alone. Key 7 gives "row 7" with seven dots and a 260-byte BLOB,
  // key 5 a NULL name, key 3 a NULL BLOB and key 15 both.
  std::vector<std::uint8_t> RecordOf(std::int32_t key, Expected& expected) {
    std::vector<std::uint8_t> record = NullRecord(Fields());
    SetInt32(Fields(), record, 0, key);
    SetBytes(Fields(), record, 3, Pattern(static_cast<std::size_t>(GetParam()), 3));
    expected.name = key % 5 ? "row " + std::to_string(key) + std::string(key % 40, '.') : "<null>";
    if (key % 5) SetText(Fields(), record, 1, expected.name);
    // The + 1 keeps a size from being 0, so an empty vector can only mean NULL.
    expected.blob = key % 3 ? Pattern(static_cast<std::size_t>(key * 37 % 9000 + 1),
                                      static_cast<std::uint8_t>(key))
                            : std::vector<std::uint8_t>{};
    if (!expected.blob.empty()) {
      SetBlobCopy(Fields(), record, 2, 1, static_cast<std::int64_t>(expected.blob.size()),
                  expected.blob);
    }
    return record;
  }
  void CheckAgainstModel() {
    // The manager's own count is checked apart from the scan below, which counts distinct keys.
    EXPECT_EQ(records_->GetRecordCount(), static_cast<std::int64_t>(model_.size()));
    std::vector<std::uint8_t> record = NullRecord(Fields());
    TQBXGetRecordRequest request;
    request.SessionID = kSession;
    request.Direction = 1;
    // The scan starts before the first row and goes forward; the request carries the position from
    // one call to the next.
    request.AtBOF = 1;
    request.RecordBuffer = record.data();
    std::map<std::int32_t, Expected> seen;
    for (records_->GetRecord(request); request.Result == 0; records_->GetRecord(request)) {
      const std::int32_t key = GetInt32(Fields(), record, 0);
      EXPECT_TRUE(records_->RecordExists(kSession, request.Position()));
      Expected& got = seen[key];
      got.name = GetText(Fields(), record, 1);
      // A NULL BLOB leaves got.blob empty, as RecordOf does in the model.
      if (!IsNullBit(2, record.data())) {
        std::int64_t size = 0;
        TQBXDataItemHeader header;
        QBXMemPtr bytes =
            records_->ReadDataItem(kSession, BlobReference(Fields(), record, 2), size, header);
        got.blob.assign(bytes.get(), bytes.get() + size);
        EXPECT_EQ(header.UncompressedSize, size);
      }
      // Pad holds the same pattern in every row, so it is checked here and not kept in Expected.
      EXPECT_EQ(std::vector<std::uint8_t>(record.data() + Fields().GetFieldDef(3).DataOffset,
                                          record.data() + Fields().GetFieldDef(3).DataOffset +
                                              GetParam()),
                Pattern(static_cast<std::size_t>(GetParam()), 3));
    }
    // The loop stops at any result but 0; only 2, the end of the rows, is right.
    EXPECT_EQ(request.Result, 2);
    ASSERT_EQ(seen.size(), model_.size());
    for (const auto& [key, expected] : model_) {
      ASSERT_EQ(seen.count(key), 1u) << key;
      EXPECT_EQ(seen[key].name, expected.name) << key;
      EXPECT_EQ(seen[key].blob, expected.blob) << key;
    }
  }

  test::ScratchFolder folder_;
  std::string path_ = folder_.path() + "/rows.qbs";
  TQBXFieldDefs defs_;
  std::unique_ptr<RowsTableHolder> holder_;
  std::unique_ptr<TQBXDiskPageManager> pages_;
  std::int32_t map_file_ = -1;
  // Declared after pages_, so it is also destroyed before it.
  std::unique_ptr<TQBXDiskRecordManager> records_;
  std::map<std::int32_t, Expected> model_;          // key -> values
  // Taken at insert and used after a reopen, so record IDs must stay valid across closing the
  // file.
  std::map<std::int32_t, TQBXRecordID> positions_;  // key -> record ID
};

TEST_P(DiskRowsFileTest, ClosedAndReopenedFilesKeepEveryRow) {
  for (std::int32_t key = 0; key < 240; ++key) {
    Expected expected;
    std::vector<std::uint8_t> record = RecordOf(key, expected);
    TQBXRecordID id;
    ASSERT_TRUE(records_->InsertRecord(kSession, record.data(), id));
    model_[key] = expected;
    positions_[key] = id;
    // Commits after keys 49, 99, 149 and 199; the one after the loop takes keys 200 to 239.
    if (key % 50 == 49) Commit();
  }
  Commit();
  Reopen();
  CheckAgainstModel();
  // Updates give some rows new values (others keep their BLOB references);
  // deletes take every seventh row.
  for (auto it = positions_.begin(); it != positions_.end();) {
    const std::int32_t key = it->first;
    // Deleting comes first: key 21 also fits the update case below but is gone by then.
    if (key % 7 == 0) {
      ASSERT_TRUE(records_->DeleteRecord(kSession, it->second));
      model_.erase(key);
      it = positions_.erase(it);
      continue;
    }
    if (key % 4 == 1) {
      Expected expected;
      // Values of another key under the old ID. Key 1 goes from a 38-byte BLOB to 1038 bytes, key
      // 5 from a BLOB to NULL and key 9 from NULL to a BLOB.
      std::vector<std::uint8_t> record = RecordOf(key + 1000, expected);
      SetInt32(Fields(), record, 0, key);
      ASSERT_TRUE(records_->UpdateRecord(kSession, it->second, record.data()));
      model_[key] = expected;
    } else if (key % 4 == 2) {
      // The row is read first and only its name changed, so the update passes back the BLOB
      // reference it read, and the model keeps its old BLOB.
      std::vector<std::uint8_t> record = NullRecord(Fields());
      TQBXGetRecordRequest request;
      request.SessionID = kSession;
      request.SetPosition(it->second);
      request.RecordBuffer = record.data();
      records_->GetRecord(request);
      SetText(Fields(), record, 1, "renamed");
      ASSERT_TRUE(records_->UpdateRecord(kSession, it->second, record.data()));
      model_[key].name = "renamed";
    }
    ++it;
  }
  Commit();
  Reopen();
  CheckAgainstModel();
  // Emptying frees every page of the table: a new row starts afresh.
  records_->EmptyRecords(kSession);
  Commit();
  model_.clear();
  Reopen();
  // With an empty model the very first read must give 2.
  CheckAgainstModel();
  Expected expected;
  std::vector<std::uint8_t> record = RecordOf(1, expected);
  TQBXRecordID id;
  records_->InsertRecord(kSession, record.data(), id);
  model_[1] = expected;
  Commit();
  Reopen();
  CheckAgainstModel();
}

TEST_P(DiskRowsFileTest, AFileShrunkBelowTheTablesCoveredPagesStillOpens) {
  Expected expected;
  std::vector<std::uint8_t> record = RecordOf(1, expected);
  TQBXRecordID id;
  records_->InsertRecord(kSession, record.data(), id);
  Commit();
  const std::int32_t covered = records_->PageMaps().CoveredPageCount();
  // The case needs the table's covered pages to reach the end of the file, or freeing them would
  // not shrink it below that count.
  ASSERT_EQ(covered, pages_->GetPageCount());
  // The table's last pages go and the file ends before them.
  records_->DeleteRecord(kSession, id);
  Commit();
  ASSERT_LT(pages_->GetPageCount(), covered);
  Reopen();
  // The loaded maps still cover the old count, now more than the file has. The insert below must
  // work from that state.
  EXPECT_EQ(records_->PageMaps().CoveredPageCount(), covered);
  CheckAgainstModel();
  record = RecordOf(1, expected);  // the old record names the freed BLOB item
  records_->InsertRecord(kSession, record.data(), id);
  model_[1] = expected;
  Commit();
  Reopen();
  CheckAgainstModel();
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiskRowsFileTest, ::testing::Values(10, 5000),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                           // 2028 only picks the test's name here: 10 gives FixedRows and 5000
                           // LargeRows.
                           return info.param < 2028 ? "FixedRows" : "LargeRows";
                         });

}  // namespace
}  // namespace qbx::rows_testing
