// The index definitions a disk table stores with its commits are the ones
// it holds, whatever mix of index changes and row changes came before: after
// each step another database object on the file (as another process) loads
// definitions that write the very bytes the writer's own definitions write,
// root pages included, and a rolled-back transaction leaves the definitions
// of before it. The stored block ends where its definitions end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/schema/sequence_defs.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_list_file.h"
#include "engine/storage/disk/files/table_list_record.h"
#include "engine/storage/disk/files/table_most_updated_file.h"
#include "tests/engine/support/disk_table_test_support.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;

using Bytes = std::vector<std::uint8_t>;

const std::string kTable = "players";

struct Step {
  const char* name;
  std::function<void()> run;
};

// Small pages: a few dozen rows split the roots of every index.
disk_testing::FileSettings SmallPages() {
  disk_testing::FileSettings settings;
  settings.page_size = 512;
  return settings;
}

// The stream form of the definitions the cursor's table holds, each written anew.
Bytes HeldForm(EngineTestCursor& cursor) {
  TQBXMemoryStream stream;
  cursor.Table()->IndexDefs().SaveToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
}

class StoredIndexDefsTest : public ::testing::Test {
 protected:
  StoredIndexDefsTest() {
    disk_testing::CreateScores(*writer_, kTable);
    cursor_ = OpenTable(*writer_, kTable);
  }

  // The definitions a database object of its own loads from the file.
  Bytes StoredForm() {
    TQBXDiskDatabaseData other(file_.Path(), TQBXCryptoInfo{});
    auto session = Connect(other);
    auto cursor = OpenTable(*session, kTable);
    return HeldForm(*cursor);
  }

  // Bytes of the table's stored block past its sequences and index
  // definitions, as a database object of its own reads them.
  std::int64_t StoredBytesPastDefinitions() {
    TQBXDiskDatabaseData other(file_.Path(), TQBXCryptoInfo{});
    auto session = Connect(other);
    TQBXTableListRecord record;
    EXPECT_TRUE(other.TableList().FindTable(kTable, record));
    TQBXTableMostUpdatedFile block(other.Pages(), nullptr);
    block.OpenFile(record.MostUpdatedFirstPage, false);
    block.Read(kSystemSession);
    TQBXMemoryStream stream;
    stream.WriteBuffer(block.File().Content(), block.File().Size());
    stream.SetPosition(0);
    const std::int32_t sequences = ReadInt32(stream, 10218);
    for (std::int32_t n = 0; n < sequences; ++n) TQBXSequenceDef().LoadFromStream(stream);
    TQBXIndexDefs definitions;
    definitions.LoadFromStream(stream);
    return stream.GetSize() - stream.GetPosition();
  }

  void Insert(std::int64_t from, std::int64_t to) {
    for (std::int64_t id = from; id <= to; ++id) {
      cursor_->BeginInsert();
      cursor_->SetInt("ID", id);
      cursor_->SetText("NAME", "player" + std::to_string(id * 7919 % 1000));
      cursor_->SetInt("SCORE", id % 13);
      cursor_->PostRecord(true);
      ASSERT_EQ(cursor_->Status, kCursorStatusOk) << "insert of " << id;
    }
  }
  // Gives every step-th row from the first a new score and name.
  void Update(std::int64_t step, std::int64_t score) {
    std::vector<std::int64_t> ids;
    cursor_->SetBOF();
    for (std::int64_t n = 0; cursor_->GetRecord(kGetNext) == kGetRecordOk; ++n) {
      if (n % step == 0) ids.push_back(cursor_->Int("ID"));
    }
    for (const std::int64_t id : ids) {
      ASSERT_TRUE(cursor_->ScanTo("ID", id)) << id;
      cursor_->Table()->LockRecord(*cursor_);
      cursor_->Edit();
      cursor_->SetInt("SCORE", score + id);
      cursor_->SetText("NAME", "renamed" + std::to_string(id));
      cursor_->PostRecord(false);
      ASSERT_EQ(cursor_->Status, kCursorStatusOk) << "update of " << id;
    }
  }
  // Deletes the first count rows in storage order (all when fewer).
  void DeleteFirst(std::int64_t count) {
    for (std::int64_t n = 0; n < count; ++n) {
      cursor_->SetBOF();
      if (cursor_->GetRecord(kGetNext) != kGetRecordOk) return;
      cursor_->DeleteRecord();
      ASSERT_EQ(cursor_->Status, kCursorStatusOk) << "delete " << n;
    }
  }
  // Runs change through a cursor that has the table to itself.
  void Exclusively(const std::function<void(EngineTestCursor&)>& change) {
    cursor_.reset();
    {
      auto exclusive = OpenTable(*writer_, kTable, true);
      change(*exclusive);
    }
    cursor_ = OpenTable(*writer_, kTable);
  }

  // INAME_SCORE over NAME and SCORE descending.
  void CreateNameScoreIndex() {
    Exclusively([](EngineTestCursor& cursor) {
      TQBXIndexDef index;
      index.Name = "INAME_SCORE";
      index.Columns = {TQBXIndexColumn{"NAME"}, TQBXIndexColumn{"SCORE", true, false}};
      cursor.Table()->AddIndex(index, cursor);
    });
  }
  void DropIndex(const char* name) {
    Exclusively([name](EngineTestCursor& cursor) {
      TQBXTableData& table = *cursor.Table();
      table.DeleteIndex(table.IndexDefs().FindIndexDef(name)->ObjectID, &cursor);
    });
  }

  engine_testing::ScopedTestCursorFactory factory_;
  disk_testing::DiskDatabaseFile file_{SmallPages()};
  std::unique_ptr<engine_testing::EngineTestSession> writer_ = Connect(file_.Database());
  std::unique_ptr<EngineTestCursor> cursor_;
};

TEST_F(StoredIndexDefsTest, AnotherProcessLoadsTheDefinitionsTheWriterHoldsAfterEveryStep) {
  const std::vector<Step> steps = {
      {"a transaction that gave the indexes their roots rolled back",
       [&] {
         const Bytes before = HeldForm(*cursor_);
         writer_->StartTransaction();
         Insert(1, 150);
         ASSERT_NE(HeldForm(*cursor_), before) << "the inserts gave no index a root";
         writer_->Rollback();
         EXPECT_EQ(HeldForm(*cursor_), before);
       }},
      {"rows inserted one by one", [&] { Insert(1, 150); }},
      {"a transaction of inserts and updates committed",
       [&] {
         writer_->StartTransaction();
         Insert(151, 300);
         Update(3, 1000);
         writer_->Commit(false);
       }},
      {"an index created", [&] { CreateNameScoreIndex(); }},
      {"transactions of updates that move keys committed",
       [&] {
         for (std::int64_t round = 1; round <= 3; ++round) {
           writer_->StartTransaction();
           Update(2 + round, 5000 * round);
           writer_->Commit(false);
         }
       }},
      {"a transaction of updates rolled back",
       [&] {
         const Bytes before = HeldForm(*cursor_);
         writer_->StartTransaction();
         Insert(301, 700);
         Update(2, 90000);
         writer_->Rollback();
         EXPECT_EQ(HeldForm(*cursor_), before);
       }},
      {"an index dropped", [&] { DropIndex("ISCORE"); }},
      {"rows deleted one by one", [&] { DeleteFirst(120); }},
      {"the last rows deleted in a transaction",
       [&] {
         writer_->StartTransaction();
         DeleteFirst(1000);
         writer_->Commit(false);
       }},
      {"rows inserted into the emptied table", [&] { Insert(1001, 1040); }},
      {"every row deleted at once", [&] { cursor_->Table()->DeleteRecords(*cursor_); }},
      {"rows inserted after that", [&] { Insert(2001, 2040); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    if (HasFatalFailure()) return;
    EXPECT_EQ(StoredForm(), HeldForm(*cursor_));
  }
}

// A block that shrinks (an index dropped, after commits that wrote it at
// one size again and again) is stored at its new size: no bytes of the
// longer one trail the definitions.
TEST_F(StoredIndexDefsTest, TheStoredBlockEndsWithItsDefinitionsWhenItGrowsAndShrinks) {
  const std::vector<Step> steps = {
      {"rows inserted one by one", [&] { Insert(1, 150); }},
      {"an index created", [&] { CreateNameScoreIndex(); }},
      {"a transaction of updates committed",
       [&] {
         writer_->StartTransaction();
         Update(3, 700);
         writer_->Commit(false);
       }},
      {"an index dropped", [&] { DropIndex("INAME_SCORE"); }},
      {"rows deleted one by one", [&] { DeleteFirst(20); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    if (HasFatalFailure()) return;
    EXPECT_EQ(StoredBytesPastDefinitions(), 0);
    EXPECT_EQ(StoredForm(), HeldForm(*cursor_));
  }
}

}  // namespace
}  // namespace qbx
