// Helpers of the memory engine tests: a BLOB block table, a field list with
// a BLOB field, record buffers, catching engine codes, and a fixture whose
// memory tables are reached through test cursors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/memory/memory_database_data.h"
#include "engine/storage/memory/memory_record_manager.h"
#include "engine/storage/memory/memory_table_data.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx::memory_testing {


// Blocks by handle, as the table layer keeps them; frees what is left.
class FakeBlobBlocks : public TQBXBlobBlocks {
 public:
  std::uint8_t* Block(std::uint32_t handle) override {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : it->second.get();
  }
  std::uint32_t AddBlock(QBXMemPtr block) override {
    blocks_[next_] = std::move(block);
    return next_++;
  }
  void FreeBlock(std::uint32_t handle) noexcept override { blocks_.erase(handle); }

  std::size_t Count() const { return blocks_.size(); }
  // A block of a BLOB value: block count 1, the size, then the bytes.
  std::uint32_t AddValue(const std::string& bytes) {
    QBXMemPtr block = MakeQBXMem(12 + bytes.size(), true);
    const std::int32_t count = 1;
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    std::memcpy(block.get(), &count, 4);
    std::memcpy(block.get() + 4, &size, 8);
    std::memcpy(block.get() + 12, bytes.data(), bytes.size());
    return AddBlock(std::move(block));
  }
  // The value bytes of a handle's block (after its 12-byte header).
  std::string Value(std::uint32_t handle) {
    std::uint8_t* block = Block(handle);
    if (block == nullptr) return "<none>";
    const std::uint32_t size = MemoryManager().GetMemSize(block);
    return std::string(reinterpret_cast<const char*>(block + 12), size - 12);
  }

 private:
  std::map<std::uint32_t, QBXMemPtr> blocks_;  // owned blocks by handle
  std::uint32_t next_ = 1;
};

// Fields: ID (int32), Name (string 10), Data (BLOB); offsets computed.
inline void MakeBlobFields(TQBXFieldDefs& fields, bool with_blob = true) {
  engine_testing::AddField(fields, "ID", kAdvInteger);
  engine_testing::AddField(fields, "Name", kAdvChar, 10);
  if (with_blob) engine_testing::AddField(fields, "Data", kAdvBlob);
  fields.CalcFieldOffsets();
}

inline std::vector<std::uint8_t> MakeRecord(const TQBXFieldDefs& fields, std::int32_t id,
                                            const char* name = "x") {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(fields.RecordDataSize()), 0);
  std::memcpy(record.data() + fields.GetFieldDef(0).DataOffset, &id, 4);
  std::strncpy(reinterpret_cast<char*>(record.data() + fields.GetFieldDef(1).DataOffset), name, 10);
  if (fields.GetCount() > 2) SetNullBit(true, 2, record.data());  // the BLOB starts NULL
  return record;
}

// Puts a block handle into field n (not NULL, marker as given).
inline void SetBlob(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record, std::int32_t n,
                    std::uint32_t handle, std::uint16_t marker) {
  const TQBXFieldDef& field = fields.GetFieldDef(n);
  SetNullBit(false, n, record.data());
  SetBlobHandle(record.data(), field, handle);
  SetBlobMarker(record.data(), field, marker);
}

inline std::int32_t RecordIDField(const std::uint8_t* record, const TQBXFieldDefs& fields) {
  std::int32_t id = 0;
  std::memcpy(&id, record + fields.GetFieldDef(0).DataOffset, 4);
  return id;
}

// --- memory tables through test cursors ----------------------------------------

using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

// Fields ID (int32), Name (char 10), Score (int32) and, with a BLOB, Data
// (BLOB compressed by algorithm in mode 1, in blocks of 64 bytes, so that
// values of a few hundred bytes take several blocks).
inline void MakeTableFields(TQBXFieldDefs& fields, bool with_blob, std::uint8_t algorithm = caZLIB) {
  engine_testing::AddField(fields, "ID", kAdvInteger);
  engine_testing::AddField(fields, "Name", kAdvChar, 10);
  engine_testing::AddField(fields, "Score", kAdvInteger);
  if (with_blob) {
    TQBXFieldDef& data = engine_testing::AddField(fields, "Data", kAdvBlob);
    data.BlobCompressionAlgorithm = algorithm;
    data.BlobCompressionMode = algorithm == caNone ? 0 : 1;
    data.BlobBlockSize = 64;
  }
  fields.CalcFieldOffsets();
}

inline void AddIndexDef(TQBXIndexDefs& indexes, const std::string& name, const std::string& field,
                        bool descending = false, bool primary = false) {
  TQBXIndexDef& index = indexes.AddIndexDef();
  index.Name = name;
  index.Primary = primary;
  index.Unique = primary;
  index.Columns.push_back({field, descending, false});
}

// Indexes ByID (primary), ByName and ByScore (descending).
inline void MakeThreeIndexes(TQBXIndexDefs& indexes) {
  AddIndexDef(indexes, "ByID", "ID", false, true);
  AddIndexDef(indexes, "ByName", "Name");
  AddIndexDef(indexes, "ByScore", "Score", true);
}

// Tables of a memory database of the test's own, reached through test
// cursors of one session.
class MemoryTableTest : public ::testing::Test {
 protected:
  struct TableLayout {
    bool with_blob = false;
    std::uint8_t algorithm = caZLIB;
    std::int32_t allocation_step = TQBXMemoryTableData::kDefaultAllocationStep;
    TQBXIndexDefs* indexes = nullptr;
    TQBXConstraintDefs* constraints = nullptr;
  };

  // Creates the table and returns an open cursor on it.
  std::unique_ptr<EngineTestCursor> CreateTable(const std::string& name, const TableLayout& layout) {
    TQBXFieldDefs fields;
    MakeTableFields(fields, layout.with_blob, layout.algorithm);
    TQBXIndexDefs no_indexes;
    TQBXConstraintDefs no_constraints;
    auto cursor = NewCursor(name);
    cursor->MemoryTableAllocBy = layout.allocation_step;
    cursor->CreateTable(fields, layout.indexes != nullptr ? *layout.indexes : no_indexes,
                        layout.constraints != nullptr ? *layout.constraints : no_constraints);
    cursor->Open();
    return cursor;
  }
  std::unique_ptr<EngineTestCursor> CreateTable(const std::string& name) {
    return CreateTable(name, TableLayout{});
  }

  std::unique_ptr<EngineTestCursor> NewCursor(const std::string& name) {
    return std::make_unique<EngineTestCursor>(session_, name);
  }
  std::unique_ptr<EngineTestCursor> OpenCursor(const std::string& name) {
    auto cursor = NewCursor(name);
    cursor->Open();
    return cursor;
  }

  static TQBXMemoryTableData& Table(EngineTestCursor& cursor) {
    return dynamic_cast<TQBXMemoryTableData&>(*cursor.Table());
  }
  static TQBXMemoryRecordManager& Store(EngineTestCursor& cursor) {
    return *Table(cursor).MemoryRecords();
  }

  static void Insert(EngineTestCursor& cursor, std::int64_t id, const std::string& name,
                     std::int64_t score, std::optional<std::string> blob = std::nullopt) {
    cursor.BeginInsert();
    cursor.SetInt("ID", id);
    cursor.SetText("Name", name);
    cursor.SetInt("Score", score);
    if (blob) cursor.WriteBlob("Data", *blob);
    cursor.PostRecord(true);
    ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert of " << id;
  }
  // Inserts records 1..count named "n<i>" scoring i * 10.
  static void InsertNumbered(EngineTestCursor& cursor, std::int64_t count) {
    for (std::int64_t i = 1; i <= count; ++i) Insert(cursor, i, "n" + std::to_string(i), i * 10);
  }

  // "ID:Name:Score[:Data]" of the cursor's record buffer.
  static std::string Row(EngineTestCursor& cursor) {
    std::string row = std::to_string(cursor.Int("ID")) + ":" + cursor.Text("Name") + ":" +
                      std::to_string(cursor.Int("Score"));
    if (cursor.CursorFieldDefs->IndexOfName("Data") >= 0) {
      row += ":" + cursor.ReadBlob("Data");
    }
    return row;
  }
  // Every row the cursor sees, in its order.
  static std::vector<std::string> Rows(EngineTestCursor& cursor) {
    std::vector<std::string> rows;
    cursor.SetBOF();
    while (cursor.GetRecord(kGetNext) == kGetRecordOk) rows.push_back(Row(cursor));
    return rows;
  }
  // The IDs the cursor sees in the order of index (empty name: storage order).
  static std::vector<std::int64_t> IDsBy(EngineTestCursor& cursor, const std::string& index) {
    cursor.GetIndexDefs();
    cursor.SetIndexName(index);
    std::vector<std::int64_t> ids = cursor.Column("ID");
    cursor.SetIndexName("");
    return ids;
  }
  // The block handle of the Data field in the cursor's record buffer.
  static std::uint32_t DataHandle(EngineTestCursor& cursor) {
    return GetBlobHandle(cursor.RecordBuffer, cursor.TableFieldDefs->GetFieldDef(cursor.FieldNo("Data")));
  }
  static bool BlockAlive(std::uint32_t handle) { return ProcessBlobBlocks().Block(handle) != nullptr; }

  TQBXMemoryDatabaseData database_;
  EngineTestSession session_{database_};
};

}  // namespace qbx::memory_testing
