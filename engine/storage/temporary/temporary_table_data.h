// TQBXTemporaryTableData: the table object of the temporary engine. Records
// are only appended (insert, read, count and position; no update or delete
// of single records) and live in a TQBXTemporaryRecordManager; BLOB values
// live in a TQBXTemporaryBlobFile, the field's record-buffer slot holding the
// value's offset there; indexes live in the table's own temporary page
// manager. A table can be written to a stream and read back under a new
// name (temporary_table_stream.h draws the form).
//
// Record position: the record number n, PageNo its low 32 bits, PageItemNo
// the next 16; the 64-bit record ID is n itself.
//
// The object frees itself through its database object when it is deleted
// with no cursor attached, and when its last cursor closes unless that
// cursor keeps the table (KeepTemporaryTable). Callers must not touch it
// after DeleteTable or CloseTable in those cases.
//
// Thread safety: one temporary table is used by one thread at a time; only
// AddIndex and the base operations take the table lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tables/table_data.h"
#include "engine/storage/pages/page_temporary_manager.h"
#include "engine/storage/temporary/temporary_blob_file.h"
#include "engine/storage/temporary/stored_index_order.h"
#include "engine/storage/temporary/temporary_record_manager.h"
#include "engine/storage/temporary/temporary_table_stream.h"

namespace qbx {

class TQBXTemporaryTableData : public TQBXTableData, private TQBXTemporaryTableStreamTable {
 public:
  // A table without definitions, flagged temporary, with a page manager of
  // its own. growth_step and write_buffer size the record store, in records.
  TQBXTemporaryTableData(TQBXDatabaseData* database, std::int32_t growth_step,
                         std::int32_t write_buffer);
  // Empties the table and drops its indexes; never throws.
  ~TQBXTemporaryTableData() override;

  TQBXPageManager* GetPageManager() override { return page_manager_.get(); }
  // A new empty record store for the table's record size.
  void CreateRecordManager(std::int32_t session) override;
  // Raises 10132 without fields, the creation checks' errors, then 11426
  // for a foreign key among the constraints.
  void CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs, TQBXIndexDefs& index_defs,
                   TQBXConstraintDefs& constraint_defs) override;
  // The base checks, then drops every index; frees this object when
  // ignore_cursors is clear or no cursor is attached.
  void DeleteTable(TQBXBaseSession* session, const TQBXDeleteTableOptions& options) override;
  // Raises 10072 while a cursor is attached; otherwise drops every record
  // and BLOB value (a table with BLOB fields gets a new empty BLOB file).
  void EmptyTable(TQBXCursor* cursor) override;
  // Reads the table from its stream form under a new "TEMPORARY_TABLE_"
  // name. Raises 11333 for a BLOB field of block size 0 and the read codes
  // of the stream form.
  void LoadFromStream(TQBXCursor* cursor, TQBXStream& stream) override;
  // Writes the stream form and leaves the stream at its end.
  void SaveToStream(TQBXStream& stream, bool flag) override;
  // The table takes the cursor's table name, then attaches the cursor.
  void OpenTable(TQBXCursor& cursor) override;
  // Detaches the cursor; the last one to close frees this object unless it
  // keeps the table.
  void CloseTable(TQBXCursor& cursor) override;
  // Builds the index and commits the cursor's session's pages.
  void AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) override;
  std::int64_t RecordIDFromPosition(const TQBXRecordID& position) override;
  TQBXRecordID PositionFromRecordID(std::int64_t record_id) override;
  int ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) override;
  // Appends the cursor's record buffer and moves the cursor to it; false
  // when the store cannot take it. Raises 10134 without record store,
  // 10135 without record buffer.
  bool InsertRecord(TQBXCursor& cursor) override;
  // As the base, with the index pages committed once, after the last record
  // stored (or refused, or failed): nobody reads the table's pages from
  // another session, so the records need not be committed one by one.
  std::size_t InsertRecords(TQBXCursor& cursor,
                            const std::vector<const std::uint8_t*>& records) override;
  // The record store's memory block grows at once, instead of being copied
  // as it grows, once per doubling, while a large result fills it.
  void ExpectAppendedRecords(std::int64_t records) noexcept override;
  // While the records stand in the order of the request's index, the step
  // goes to the next or prior record number.
  bool StepInStoredOrder(TQBXGetRecordRequest& request) override;
  // Records cannot be changed or removed one by one: false, nothing done.
  bool UpdateRecord(TQBXCursor& cursor) override;
  bool DeleteRecord(TQBXCursor& cursor) override;
  // Raises 11301.
  void DeleteRecords(TQBXCursor& cursor) override;
  // Raises 10133 without record store.
  std::int64_t GetTableRecordCount() override;
  // Moves the cursor to record n - 1 (record 0 for n below 2). Raises 10136.
  void SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) override;
  // The cursor's record number + 1. Raises 10137.
  std::int64_t GetPhysicalRecNo(TQBXCursor& cursor) override;
  // A TQBXLocalBLOBStream over the field's value (empty for a new record,
  // write mode or a NULL field). Raises 10140 without BLOB file, 10141 and
  // 10142 when the stored value cannot be read.
  std::unique_ptr<TQBXStream> OpenBLOBStream(TQBXCursor& cursor, bool flag, std::int32_t mode,
                                             std::int32_t field_no) override;
  // Appends a written stream's value to the BLOB file and points the field
  // at it; an empty value makes the field NULL, an unmodified stream changes
  // nothing. Raises 10144 without BLOB file (or for a stream this table did
  // not open), 10422 and 10145 when the value cannot be appended.
  void WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no, TQBXStream& stream) override;
  // Values live in the BLOB file: nothing to free.
  void FreeRecordBLOB(std::uint8_t* record, std::int32_t field_no) override;

  // --- TQBXIndexedTable --------------------------------------------------------
  TQBXIndexEngine& IndexEngine() override;
  // A storage-order cursor over the record store in like's session.
  std::unique_ptr<TQBXCursor> NewScanCursor(TQBXCursor& like) override;

  // The record store, or null before the table is created or loaded.
  TQBXTemporaryRecordManager* TemporaryRecords() const;
  // The BLOB file, or null when the table has none.
  TQBXTemporaryBlobFile* BlobFile() const { return blob_file_.get(); }

 private:
  // Commits the session's index pages, when the table has an index.
  void CommitIndexPages(std::int32_t session);
  // Replaces the BLOB file with a new empty one when the table has BLOB fields.
  void CreateBLOBFile();
  // Drops the BLOB file; its unlinked file goes with it.
  void DeleteBLOBFile() { blob_file_.reset(); }
  // EmptyTable without a new BLOB file, for the destructor.
  void EmptyStorage(TQBXCursor* cursor);
  void CommitPages(std::int32_t session);

  // --- TQBXTemporaryTableStreamTable --------------------------------------------
  void SaveStreamDefinitions(TQBXStream& stream) override;
  void LoadStreamDefinitions(TQBXStream& stream) override;
  TQBXTemporaryRecordManager& StreamRecords() override;
  TQBXTemporaryBlobFile* StreamBlobFile() override { return blob_file_.get(); }
  TQBXTemporaryBlobFile* NewStreamBlobFile() override;

  std::int32_t growth_step_;           // records per growth of the store
  std::int32_t write_buffer_;          // records the store buffers before they spill
  std::int32_t loading_session_ = -2;  // session of the LoadFromStream in progress
  bool commits_per_record_ = true;     // false while InsertRecords commits for its batch
  std::unique_ptr<TQBXTemporaryPageManager> page_manager_;  // the table's index pages
  std::unique_ptr<TQBXTemporaryBlobFile> blob_file_;        // while the table has BLOB fields
  TQBXStoredIndexOrder stored_order_;  // whether the records stand in their index's order
};

}  // namespace qbx
