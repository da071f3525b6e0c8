// What the SQL processor uses of the dataset: engine values of the record
// (BLOBs included), bulk deletes and updates of the record set, read
// brackets, and projections of the fields.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

class EngineAccessTest : public DataSetTest {
 protected:
  EngineAccessTest() {
    database_ = DiskDatabase("DB", "access.qbd");
    CreateTable(
        *database_, "Notes",
        [](TQBXFieldDefs& fields) {
          AddField(fields, "ID", kAdvInteger);
          AddField(fields, "Title", kAdvVarchar, 16);
          AddField(fields, "Body", kAdvMemo).BlobBlockSize = 64;
          AddField(fields, "Stars", kAdvSmallInt);
        },
        {{"ByID", {{"ID", false, false}}, true}});
    table_ = std::make_unique<TestTable>("DB", "Notes");
    table_->Open();
    table_->UseIndex("ByID");
    for (int id = 1; id <= 6; ++id) {
      table_->Append();
      table_->FieldByName("ID")->SetAsInteger(id);
      table_->FieldByName("Title")->SetAsString("t" + std::to_string(id));
      table_->FieldByName("Stars")->SetAsInteger(id % 3);
      table_->Post();
    }
  }

  std::string Value(std::int32_t field) {
    TQBXVariant value;
    table_->GetFieldValue(value, field, TQBXFieldNumbering::kCursorFields, TQBXValueCopy::kCopy);
    return value.IsNull() ? "<null>" : value.GetAsString();
  }
  std::vector<std::string> Column(const std::string& field) {
    std::vector<std::string> values;
    for (table_->First(); !table_->Eof(); table_->Next()) values.push_back(Text(*table_, field));
    return values;
  }

  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TestTable> table_;
};

TEST_F(EngineAccessTest, FieldValuesIncludingBlobsAreWrittenAndReadWhole) {
  const std::string body(300, 'x');  // several BLOB blocks
  table_->SetRecNo(2);
  table_->Edit();
  TQBXVariant text;
  text.SetAsString(body + "end");
  table_->SetFieldValue(text, 2, TQBXFieldNumbering::kCursorFields);
  TQBXVariant title;
  title.SetAsString("longer than sixteen bytes");
  table_->SetFieldValue(title, 1, TQBXFieldNumbering::kTableFields);
  table_->Post();
  table_->Close();
  table_->Open();
  table_->UseIndex("ByID");
  table_->SetRecNo(2);
  EXPECT_EQ(Value(2), body + "end");
  EXPECT_EQ(Value(1), "longer than sixt");
  table_->SetRecNo(3);
  EXPECT_EQ(Value(2), "<null>");
  table_->Edit();
  TQBXVariant null_value;
  table_->SetFieldValue(null_value, 1, TQBXFieldNumbering::kCursorFields);
  table_->Post();
  EXPECT_EQ(Value(1), "<null>");
}

TEST_F(EngineAccessTest, BulkDeleteAndUpdateWorkOnTheFilteredRecordSet) {
  table_->SetFilter("Stars = 1");
  table_->SetFiltered(true);
  TQBXVariant title;
  title.SetAsString("one star");
  EXPECT_EQ(table_->UpdateRecords({"Title"}, {&title}), 2);
  table_->SetFilter("Stars = 0");
  EXPECT_EQ(table_->DeleteRecords(), 2);
  table_->SetFiltered(false);
  table_->Refresh();
  EXPECT_EQ(Column("ID"), (std::vector<std::string>{"1", "2", "4", "5"}));
  EXPECT_EQ(Column("Title"), (std::vector<std::string>{"one star", "t2", "one star", "t5"}));
}

TEST_F(EngineAccessTest, ReadBracketsNestAroundReads) {
  table_->BeginRead();
  table_->BeginRead();
  EXPECT_EQ(table_->RecordCount(), 6);
  table_->EndRead();
  table_->EndRead();
  table_->Close();
  EXPECT_THROW(table_->BeginRead(), host::DatabaseError);
}

// The reads the session holds on the table a dataset shows.
std::int32_t ReadsHeld(TQBXDataSet& dataset) {
  return dynamic_cast<TQBXLocalCursor&>(*dataset.Cursor()).TableData()->ReadDepth();
}

TEST_F(EngineAccessTest, OpenReadingKeepsTheReadItsOpenBegan) {
  table_->Close();
  ASSERT_TRUE(table_->OpenReading());
  EXPECT_EQ(ReadsHeld(*table_), 1);
  EXPECT_EQ(Text(*table_, "ID"), "1");
  // Open already: no read begins and none is handed over.
  EXPECT_FALSE(table_->OpenReading());
  EXPECT_EQ(ReadsHeld(*table_), 1);
  table_->EndRead();
  EXPECT_EQ(ReadsHeld(*table_), 0);
  EXPECT_EQ(Column("ID"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(EngineAccessTest, AFailedOpenReadingLeavesNoReadBehind) {
  TestTable probe("DB", "Notes");
  probe.Open();
  table_->Close();
  const auto refuse = [](host::TDataSet&, bool&) { throw std::runtime_error("refused"); };
  // The first record cannot be read: the open closes its cursor again.
  table_->SetOnFilterRecord(refuse);
  table_->SetFiltered(true);
  EXPECT_ANY_THROW(table_->OpenReading());
  EXPECT_EQ(ReadsHeld(probe), 0);
  table_->SetFiltered(false);
  table_->SetOnFilterRecord(nullptr);
  // The open is done when its handler fails: the dataset stays open.
  table_->AfterOpen = [](host::TDataSet&) { throw std::runtime_error("refused"); };
  EXPECT_ANY_THROW(table_->OpenReading());
  EXPECT_EQ(ReadsHeld(probe), 0);
  table_->AfterOpen = nullptr;
  table_->Close();
  ASSERT_TRUE(table_->OpenReading());
  EXPECT_EQ(ReadsHeld(probe), 1);
  table_->EndRead();
}

// A table whose cursor is refused once its table is open (as an index asked
// for and not found refuses it), before the dataset could begin a read.
class RefusedAfterTheOpen : public TestTable {
 public:
  using TestTable::TestTable;

 protected:
  std::unique_ptr<TQBXCursor> CreateHandle() override {
    std::unique_ptr<TQBXCursor> opened = TestTable::CreateHandle();
    throw std::runtime_error("refused");
  }
};

// The open of OpenReading may take its read's shared lock along; an open
// that fails after the table opened, before the read began, keeps neither.
TEST_F(EngineAccessTest, AnOpenReadingFailingBeforeItsReadLeavesNoLockForTheRead) {
  table_->Close();
  RefusedAfterTheOpen refused("DB", "Notes");
  EXPECT_ANY_THROW(refused.OpenReading());
  auto other = DiskDatabase("Other", "access.qbd", /*create=*/false);
  TestTable writer("Other", "Notes");
  writer.Open();
  writer.Append();
  writer.FieldByName("ID")->SetAsInteger(7);
  EXPECT_NO_THROW(writer.Post()) << "another session writes: no S was left";
  writer.Close();
  ASSERT_TRUE(table_->OpenReading());
  EXPECT_EQ(ReadsHeld(*table_), 1);
  table_->EndRead();
  EXPECT_EQ(Column("ID"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(EngineAccessTest, ProjectionShowsTheNamedFieldsInOrderUnderTheirDisplayNames) {
  table_->SetRecNo(4);
  table_->SetProjection({"Stars", "Title"}, {"Rating", ""});
  ASSERT_EQ(table_->FieldCount(), 2);
  EXPECT_EQ(table_->Fields()[0]->FieldName(), "Rating");
  EXPECT_EQ(table_->Fields()[1]->FieldName(), "Title");
  EXPECT_EQ(table_->RecordCount(), 6);
  table_->UseIndex("ByID");
  EXPECT_EQ(Column("Rating"), (std::vector<std::string>{"1", "2", "0", "1", "2", "0"}));
  table_->First();
  table_->Edit();
  table_->FieldByName("Title")->SetAsString("projected");
  table_->Post();
  EXPECT_EQ(Text(*table_, "Title"), "projected");
  // Closed by other means, the table shows all its fields again.
  table_->Close();
  table_->Open();
  EXPECT_EQ(table_->FieldCount(), 4);
}

// A projection over a dataset that has already searched by field names finds
// by the names it shows, as a dataset projected before any search does; the
// reopen under the projection keeps the record size and the position rules.
TEST_F(EngineAccessTest, SearchesAfterAProjectionFollowTheShownNames) {
  const auto search = [](TestTable& table, const std::string& field, int value) {
    try {
      return table.Locate(field, {host::Variant(value)}, {}) ? Text(table, "ID") : "none";
    } catch (const std::exception&) {
      return std::string("refused");
    }
  };
  TestTable fresh("DB", "Notes");
  fresh.Open();
  fresh.UseIndex("ByID");
  fresh.SetProjection({"ID", "Stars"}, {"", "Rating"});
  for (const char* field : {"Rating", "Stars", "ID"}) search(*table_, field, 2);  // plans made before
  table_->SetProjection({"ID", "Stars"}, {"", "Rating"});
  ASSERT_EQ(table_->FieldCount(), 2);
  EXPECT_EQ(table_->RecordCount(), 6);
  EXPECT_EQ(Column("Rating"), (std::vector<std::string>{"1", "2", "0", "1", "2", "0"}));
  for (const char* field : {"Rating", "Stars", "ID"}) {
    for (int value : {0, 2, 5}) {
      SCOPED_TRACE(std::string(field) + " = " + std::to_string(value));
      EXPECT_EQ(search(*table_, field, value), search(fresh, field, value));
    }
  }
}

}  // namespace
}  // namespace qbx::dataset_testing
