// Fixture of the temporary table tests: tables of the process's temporary
// database made through test cursors, with a chosen memory quota so that
// records spill, and rows read back as "ID:Name[:Data]" texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/temporary/temporary_database_data.h"
#include "engine/storage/temporary/temporary_record_manager.h"
#include "engine/storage/temporary/temporary_table_data.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx::temporary_testing {

using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

// Fields ID (int32), Name (char 10) and, with a BLOB, Data (BLOB, zlib,
// 4096-byte blocks).
inline void MakeFields(TQBXFieldDefs& fields, bool with_blob) {
  engine_testing::AddField(fields, "ID", kAdvInteger);
  engine_testing::AddField(fields, "Name", kAdvChar, 10);
  if (with_blob) {
    TQBXFieldDef& data = engine_testing::AddField(fields, "Data", kAdvBlob);
    data.BlobCompressionAlgorithm = caZLIB;
    data.BlobBlockSize = 4096;
  }
  fields.CalcFieldOffsets();
}

inline void AddIndexDef(TQBXIndexDefs& indexes, const std::string& name, const std::string& field,
                        bool descending = false) {
  TQBXIndexDef& index = indexes.AddIndexDef();
  index.Name = name;
  index.Columns.push_back({field, descending, false});
}

class TemporaryTableTest : public ::testing::Test {
 protected:
  ~TemporaryTableTest() override { SetTemporaryStoreAvailableMemory(0); }

  // Creates the table in the temporary database with a store of quota
  // records in memory (none given: the machine's figure) and opens a cursor.
  std::unique_ptr<EngineTestCursor> CreateTable(bool with_blob,
                                                std::optional<std::int32_t> quota = {},
                                                TQBXIndexDefs* indexes = nullptr) {
    TQBXFieldDefs fields;
    MakeFields(fields, with_blob);
    if (quota) {
      // A tenth of this is the quota; 0 would mean "ask the machine".
      const std::uint64_t bytes = static_cast<std::uint64_t>(*quota) * 10 * fields.RecordDataSize();
      SetTemporaryStoreAvailableMemory(bytes == 0 ? 1 : bytes);
    }
    TQBXIndexDefs no_indexes;
    TQBXConstraintDefs constraints;
    auto creator = NewCursor(name_);
    creator->CreateTable(fields, indexes != nullptr ? *indexes : no_indexes, constraints);
    creator->Open();
    return creator;
  }

  // A closed cursor of the test's session on a temporary table.
  std::unique_ptr<EngineTestCursor> NewCursor(const std::string& name) {
    auto cursor = std::make_unique<EngineTestCursor>(session_, name);
    cursor->TemporaryTable = true;
    return cursor;
  }

  std::unique_ptr<EngineTestCursor> OpenCursor(const std::string& name) {
    auto cursor = NewCursor(name);
    cursor->Open();
    return cursor;
  }

  static TQBXTemporaryTableData& Table(EngineTestCursor& cursor) {
    return dynamic_cast<TQBXTemporaryTableData&>(*cursor.Table());
  }

  // Appends a record; the BLOB is written when given.
  static void Insert(EngineTestCursor& cursor, std::int64_t id, const std::string& name,
                     std::optional<std::string> blob = std::nullopt) {
    cursor.BeginInsert();
    cursor.SetInt("ID", id);
    cursor.SetText("Name", name);
    if (blob) cursor.WriteBlob("Data", *blob);
    cursor.PostRecord(true);
    ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert of " << id;
  }

  // "ID:Name[:Data]" of the cursor's record (Data "<null>" when NULL).
  static std::string Row(EngineTestCursor& cursor) {
    std::string row = std::to_string(cursor.Int("ID")) + ":" + cursor.Text("Name");
    if (cursor.CursorFieldDefs->IndexOfName("Data") >= 0) {
      row += ":" + cursor.ReadBlob("Data");
    }
    return row;
  }

  // Every row in the cursor's order, from the first or from the last.
  static std::vector<std::string> Rows(EngineTestCursor& cursor, bool forward = true) {
    std::vector<std::string> rows;
    if (forward) {
      cursor.SetBOF();
    } else {
      cursor.SetEOF();
    }
    while (cursor.GetRecord(forward ? kGetNext : kGetPrior) == kGetRecordOk) {
      rows.push_back(Row(cursor));
    }
    return rows;
  }

  bool TableListed(const std::string& name) {
    return TemporaryDatabase().FindTableByName(name) != nullptr;
  }

  EngineTestSession session_{TemporaryDatabase()};
  std::string name_ = UniqueTempName("TEMP_TEST_");
};

}  // namespace qbx::temporary_testing
