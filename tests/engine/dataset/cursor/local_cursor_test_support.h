// Local cursors on tables of a memory and a temporary database of the
// test's own, or of each storage engine in turn: a cursor that keeps its
// record buffers and reads and writes fields by name, and fixtures that
// create the tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/cursor/local_cursor_registration.h"
#include "engine/storage/memory/memory_database_data.h"
#include "engine/storage/temporary/temporary_database_data.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/test_cursor.h"
#include "tests/engine/support/test_engines.h"

namespace qbx::local_cursor_testing {

using engine_testing::AddField;
using engine_testing::EngineTestSession;

// The test cursor on the fixtures' tables T (ID, Name, Data).
class TestLocalCursor : public engine_testing::TestCursor {
 public:
  using TestCursor::TestCursor;

  // Posts a new record of ID and Name (and Data when given); Status tells.
  void Insert(std::int64_t id, const std::string& name,
              std::optional<std::string> data = std::nullopt) {
    BeginInsert();
    InitRecord(RecordBuffer, true);
    SetInt("ID", id);
    SetText("Name", name);
    if (data) WriteBlob("Data", *data);
    PostRecord(true);
  }
  // The IDs the cursor sees, from the first; leaves it at EOF.
  std::vector<std::int64_t> IDs() { return Column("ID"); }
  // Reads the record whose ID is id (through a Locate) and, as the dataset
  // does, keeps its ID behind the record data.
  bool Find(std::int64_t id) {
    TQBXVariant v;
    v.SetAsLargeInt(id);
    if (!Locate("ID", {&v}, false, false)) return false;
    StoreRecordID(RecordBuffer + RecordDataSize, RecordID);
    return true;
  }
};

// Registers the local cursor for the test and makes tables T (ID integer,
// Name varchar 20, Data BLOB) on the test's memory and temporary databases.
class LocalCursorTest : public ::testing::Test {
 protected:
  LocalCursorTest() { RegisterLocalCursors(); }
  ~LocalCursorTest() override { RegisterLocalCursorFactory(nullptr); }

  static void MakeFields(TQBXFieldDefs& fields) {
    AddField(fields, "ID", kAdvInteger);
    AddField(fields, "Name", kAdvVarchar, 20);
    TQBXFieldDef& data = AddField(fields, "Data", kAdvBlob);
    data.BlobBlockSize = 64;
  }
  // A new cursor of the memory database on name (not yet open).
  std::unique_ptr<TestLocalCursor> MemoryCursor(const std::string& name = "T") {
    auto cursor = std::make_unique<TestLocalCursor>(memory_session_, name);
    cursor->InMemory = true;
    return cursor;
  }
  std::unique_ptr<TestLocalCursor> TemporaryCursor(const std::string& name = "T") {
    auto cursor = std::make_unique<TestLocalCursor>(temporary_session_, name);
    cursor->TemporaryTable = true;
    return cursor;
  }
  // Creates the table through cursor (a primary index ByID on ID and an
  // index ByName), opens it and inserts the rows (ID, "n<ID>").
  void CreateAndFill(TestLocalCursor& cursor, const std::vector<std::int64_t>& ids) {
    TQBXFieldDefs fields;
    MakeFields(fields);
    TQBXIndexDefs indexes;
    TQBXIndexDef& by_id = indexes.AddIndexDef();
    by_id.Name = "ByID";
    by_id.Primary = by_id.Unique = true;
    by_id.Columns.push_back({"ID", false, false});
    TQBXIndexDef& by_name = indexes.AddIndexDef();
    by_name.Name = "ByName";
    by_name.Columns.push_back({"Name", false, false});
    TQBXConstraintDefs constraints;
    TQBXConstraintDefPrimary& primary = constraints.AddPrimaryKey();
    primary.Name = "ByID";
    primary.Reference3.Name = "ByID";
    primary.Columns.push_back({"ID", 0});
    cursor.CreateTable(fields, indexes, constraints);
    cursor.Open();
    for (const std::int64_t id : ids) {
      cursor.Insert(id, "n" + std::to_string(id));
      ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert " << id;
    }
  }
  std::unique_ptr<TestLocalCursor> MemoryTable(const std::vector<std::int64_t>& ids,
                                               const std::string& name = "T") {
    auto cursor = MemoryCursor(name);
    CreateAndFill(*cursor, ids);
    return cursor;
  }

  TQBXMemoryDatabaseData memory_;
  TQBXTemporaryDatabaseData temporary_;
  EngineTestSession memory_session_{memory_};
  EngineTestSession temporary_session_{temporary_};
};

// The same tables on the storage engine the test is instantiated with (a
// memory database, or a database file of the test's own).
class LocalCursorEngineTest : public LocalCursorTest,
                              public ::testing::WithParamInterface<engine_testing::EngineKind> {
 protected:
  LocalCursorEngineTest() : engine_(GetParam().make()), session_(engine_->Connect()) {}

  // A new cursor of session (the test's first one by default) on name.
  std::unique_ptr<TestLocalCursor> Cursor(const std::string& name = "T",
                                          EngineTestSession* session = nullptr) {
    auto cursor = std::make_unique<TestLocalCursor>(session != nullptr ? *session : *session_, name);
    cursor->InMemory = engine_->InMemory();
    return cursor;
  }
  std::unique_ptr<TestLocalCursor> Table(const std::vector<std::int64_t>& ids,
                                         const std::string& name = "T") {
    auto cursor = Cursor(name);
    CreateAndFill(*cursor, ids);
    return cursor;
  }
  // Whether the engine keeps the table locks of its sessions apart (a
  // database file does; memory tables grant every lock).
  bool LocksBetweenSessions() const { return !engine_->InMemory(); }

  std::unique_ptr<engine_testing::TestEngine> engine_;
  std::unique_ptr<EngineTestSession> session_;
};

}  // namespace qbx::local_cursor_testing
