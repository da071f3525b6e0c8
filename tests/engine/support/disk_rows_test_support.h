// Helpers of the disk row-storage tests and fuzz target: a table object with
// a fixed ID and its field list, a page manager that hands out the page
// numbers a test lists, record buffers, and BLOB copies as record buffers
// hold them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_pfs_map_file.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/page_fake_manager.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx::rows_testing {

inline constexpr std::int32_t kTableID = 7;
inline constexpr std::int32_t kSession = 1;

// A table object whose pages carry kTableID as their owner. Cached pages
// are always checked against the store, so bytes a test changes there count.
class RowsTable : public testing_support::ScriptedTable {
 public:
  using ScriptedTable::ScriptedTable;
  std::int32_t GetTableID() override { return kTableID; }
  bool NeedsPageReread(std::int32_t) override { return true; }
};

// A fake store that hands out the listed page numbers first, then its own;
// its page count reaches past every number it handed out.
class ScriptedPageManager : public testing::FakePageManager {
 public:
  using FakePageManager::FakePageManager;
  std::int32_t GetPageCount() override {
    return std::max(FakePageManager::GetPageCount(), highest_ + 1);
  }
  void AllocatePage(TQBXPage& page) override {
    if (script.empty()) {
      FakePageManager::AllocatePage(page);
      return;
    }
    page.SetPageNo(script.front());
    highest_ = std::max(highest_, script.front());
    script.pop_front();
    page.AllocBuffer();
  }
  std::deque<std::int32_t> script;  // numbers still to hand out, in order

 private:
  std::int32_t highest_ = -1;  // highest scripted number handed out
};

// A table (with its database) holding the given field list.
class RowsTableHolder {
 public:
  explicit RowsTableHolder(TQBXFieldDefs& fields, const std::string& name = "ROWS")
      : table_(std::make_unique<RowsTable>(&database_)) {
    table_->SetTableName(name);
    table_->SetFieldDefs(fields);
  }
  RowsTable& Table() { return *table_; }
  const TQBXFieldDefs& Fields() { return table_->FieldDefs(); }

 private:
  testing_support::TestDatabase database_;
  std::unique_ptr<RowsTable> table_;  // borrows database_
};

// Gives the store pages 0 .. 2 (as a database has its bitmaps there) and a
// committed empty page-map file for the table; answers the file's first page.
inline std::int32_t CreatePageMapFile(TQBXPageManager& pages) {
  for (int i = 0; i < 3; ++i) pages.PutPage(pages.AddNewPage(kSystemSession));
  const std::int32_t first = TQBXTablePFSMapFile(pages, nullptr).CreateFile(kTableID);
  pages.CommitSessionPages(kSystemSession);
  return first;
}

// A record manager over the table's fields.
inline std::unique_ptr<TQBXDiskRecordManager> NewRecordManager(RowsTable& table,
                                                               TQBXPageManager& pages,
                                                               std::int32_t map_file) {
  const TQBXFieldDefs& fields = table.FieldDefs();
  return std::make_unique<TQBXDiskRecordManager>(map_file, table, pages,
                                                 fields.StoredRecordSize(),
                                                 fields.RecordDataSize());
}

// A record buffer of the fields with every field NULL.
inline std::vector<std::uint8_t> NullRecord(const TQBXFieldDefs& fields) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(fields.RecordDataSize()) + 8, 0);
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) SetNullBit(true, n, record.data());
  return record;
}

inline void SetInt32(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record,
                     std::int32_t n, std::int32_t value) {
  WriteRecordField(n, fields, &value, record.data());
}

inline std::int32_t GetInt32(const TQBXFieldDefs& fields, const std::vector<std::uint8_t>& record,
                             std::int32_t n) {
  std::int32_t value = 0;
  std::memcpy(&value, record.data() + fields.GetFieldDef(n).DataOffset, 4);
  return value;
}

// Bytes of a fixed-size field (bytes types), or NULL with an empty value.
inline void SetBytes(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record,
                     std::int32_t n, const std::vector<std::uint8_t>& bytes) {
  const TQBXFieldDef& field = fields.GetFieldDef(n);
  std::memset(record.data() + field.DataOffset, 0, static_cast<std::size_t>(field.DataSize));
  std::memcpy(record.data() + field.DataOffset, bytes.data(),
              std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(field.DataSize)));
  SetNullBit(false, n, record.data());
}

// A text value (UTF-8, or UTF-16 units for wide fields as given).
inline void SetText(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record, std::int32_t n,
                    const std::string& text) {
  WriteRecordField(n, fields, text.c_str(), record.data());
}

inline void SetWideText(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record,
                        std::int32_t n, const std::u16string& text) {
  WriteRecordField(n, fields, text.c_str(), record.data());
}

inline std::string GetText(const TQBXFieldDefs& fields, const std::vector<std::uint8_t>& record,
                           std::int32_t n) {
  if (IsNullBit(n, record.data())) return "<null>";
  return std::string(
      reinterpret_cast<const char*>(record.data() + fields.GetFieldDef(n).DataOffset));
}

inline std::u16string GetWideText(const TQBXFieldDefs& fields,
                                  const std::vector<std::uint8_t>& record, std::int32_t n) {
  const std::uint8_t* at = record.data() + fields.GetFieldDef(n).DataOffset;
  std::u16string text;
  for (std::int32_t i = 0; i + 1 < fields.GetFieldDef(n).DataSize; i += 2) {
    const auto unit = static_cast<char16_t>(at[i] | at[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Gives BLOB field n an in-record copy: a block of block_count, the
// uncompressed size and the stored bytes, owned by the record buffer.
inline void SetBlobCopy(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record,
                        std::int32_t n, std::int32_t block_count, std::int64_t uncompressed,
                        const std::vector<std::uint8_t>& stored) {
  QBXMemPtr block = MakeQBXMem(kBlobCopyHeaderSize + stored.size(), true);
  std::memcpy(block.get(), &block_count, 4);
  std::memcpy(block.get() + 4, &uncompressed, 8);
  if (!stored.empty()) std::memcpy(block.get() + kBlobCopyHeaderSize, stored.data(), stored.size());
  const TQBXFieldDef& field = fields.GetFieldDef(n);
  SetBlobHandle(record.data(), field, ProcessBlobBlocks().AddBlock(std::move(block)));
  TQBXTableData::SetBLOBCopyMarker(true, record.data(), field);
  SetNullBit(false, n, record.data());
}

// The item reference a BLOB field holds after packing or reading.
inline TQBXRecordID BlobReference(const TQBXFieldDefs& fields,
                                  const std::vector<std::uint8_t>& record, std::int32_t n) {
  return LoadRecordID(record.data() + fields.GetFieldDef(n).DataOffset);
}

// Counting bytes 0, 1, 2, ... from seed.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

}  // namespace qbx::rows_testing
