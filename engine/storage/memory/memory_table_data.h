// TQBXMemoryTableData: the table object of the memory engine. Records live in
// a TQBXMemoryRecordManager (fixed-size slots), index pages in the table's
// own TQBXMemoryPageManager, BLOB values as blocks of the process block table
// (ProcessBlobBlocks) whose handles the records hold. A record's ID is its
// slot: PageNo = slot, PageItemNo = 0; positions compare by PageNo alone.
//
// The table can be written to and read back from a stream as a "QBS1" image
// (memory_table_image.h).
//
// Thread safety: every operation that changes records, indexes or
// definitions holds the table lock for its whole span and, when the table
// has indexes, ends by committing the session's pages of the page manager.
// The record manager and the page manager are reached only under that lock.
// Where this class needs the database's lock as well (RenameTable,
// GetLastAutoIncValue, SaveToStream) it takes it before the table lock; the
// ObjectIDs drawn while definitions are installed take it inside.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tables/table_data.h"
#include "engine/storage/memory/memory_record_manager.h"
#include "engine/storage/memory/memory_table_image.h"
#include "engine/storage/pages/page_memory_manager.h"

namespace qbx {

class TQBXMemoryTableData : public TQBXTableData, private TQBXMemoryTableImageTable {
 public:
  static constexpr std::int32_t kDefaultAllocationStep = 1000;

  // An empty table object (no definitions yet) of database (borrowed, may
  // be null where no ObjectIDs are needed) growing by allocation_step slots.
  TQBXMemoryTableData(TQBXDatabaseData* database, std::int32_t allocation_step,
                      const std::string& table_name);
  // Empties the table, drops its indexes and commits; never throws.
  ~TQBXMemoryTableData() override;

  // --- definitions and the table as a whole ----------------------------------
  TQBXPageManager* GetPageManager() override { return &page_manager_; }
  // A new, empty record store for the current record size. Any previous
  // store must have been emptied of BLOB blocks by the caller.
  void CreateRecordManager(std::int32_t session) override;
  // Raises 10025 without fields, then the creation checks; installs the
  // definitions, the autoincrement sequences, the foreign-key actions in the
  // referenced tables, the record store and the cursor's layout. A null
  // cursor keeps the table name.
  void CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs, TQBXIndexDefs& index_defs,
                   TQBXConstraintDefs& constraint_defs) override;
  // The base checks, the indexes dropped and committed; then the table
  // object leaves its database and is freed, unless ignore_cursors kept it
  // for the cursors still attached. The caller must not use it afterwards.
  void DeleteTable(TQBXBaseSession* session, const TQBXDeleteTableOptions& options) override;
  // Raises 11494 when the table has foreign-key actions on delete, 10072
  // while a cursor is attached; clears the indexes and the store.
  void EmptyTable(TQBXCursor* cursor) override;
  // Raises 11491 when the database has a table of new_name, 10150 while a
  // cursor is attached.
  void RenameTable(TQBXCursor* cursor, const std::string& new_name) override;
  // Replaces the table by the image at the stream's position (its name
  // included). Raises 11607 without cursor, 10152 while a cursor is
  // attached, the header's and image's codes. A fault in the header leaves
  // the table as it was; a fault after it deletes the table (as DeleteTable:
  // the object is freed when its database lists it).
  void LoadFromStream(TQBXCursor* cursor, TQBXStream& stream) override;
  // The image without compression (size field 0); flag is not used.
  void SaveToStream(TQBXStream& stream, bool flag) override;
  // The image at the stream's position, the body compressed by algorithm and
  // mode when algorithm is not 0; size_value goes into the compressed-size
  // field of an uncompressed image. Raises 10153 while a cursor is attached
  // and the image's codes.
  void SaveToStream(TQBXStream& stream, std::uint8_t algorithm, std::int32_t size_value,
                    std::uint8_t mode);
  // Attaches the cursor; the table takes the cursor's table name.
  void OpenTable(TQBXCursor& cursor) override;
  void CloseTable(TQBXCursor& cursor) override;
  void AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) override;
  void DeleteConstraint(TQBXCursor& cursor, const std::string& name,
                        const TQBXDeleteConstraintOptions& options) override;

  // --- positions and record numbers ----------------------------------------
  // Highest occupied slot + 1.
  std::int64_t GetRecordIDSpace() override;
  std::int64_t RecordIDFromPosition(const TQBXRecordID& position) override;
  TQBXRecordID PositionFromRecordID(std::int64_t record_id) override;
  int ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) override;
  // Moves the cursor to the slot of the n-th (1-based) record in slot order;
  // nothing when there is none. Raises 10074 without a record store.
  void SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) override;
  // 1-based number of the cursor's slot among the occupied ones, -1 for a
  // slot beyond the capacity. Raises 10033 without a record store.
  std::int64_t GetPhysicalRecNo(TQBXCursor& cursor) override;
  // Raises 10009 without a record store.
  std::int64_t GetTableRecordCount() override;

  // --- records --------------------------------------------------------------
  // Stores the cursor's record buffer (whose BLOB copies the store takes
  // over), keys it, and moves the cursor to it. False when the store
  // refuses. Raises 10010 / 10018 without store / record buffer.
  bool InsertRecord(TQBXCursor& cursor) override;
  // Rewrites the record at the cursor's position. False when no record is
  // there. Raises 10014 / 10017 without store / record buffer.
  bool UpdateRecord(TQBXCursor& cursor) override;
  // Deletes the record at the cursor's position (with its BLOB values) and
  // moves the cursor to the next record it sees, else the prior one, else
  // BOF. False when no record is there. Raises 10013 without store.
  bool DeleteRecord(TQBXCursor& cursor) override;
  // Deletes every record the cursor sees; the cursor ends at BOF. Raises
  // 11312 without store, 11311 for a record set larger than the table.
  void DeleteRecords(TQBXCursor& cursor) override;
  // Raises 11450 without store, then as TQBXTableData::UpdateRecords.
  void UpdateRecords(TQBXCursor& cursor, const std::vector<std::string>& field_names,
                     const TQBXBulkUpdateValues& values, bool skip_foreign_keys) override;

  // --- autoincrement ---------------------------------------------------------
  // The last value the session received from field_no's sequence (0 for a
  // field without one). Raises 30335 for field_no beyond the fields.
  std::int64_t GetLastAutoIncValue(std::int32_t field_no, std::int32_t session) override;
  // The field's sequence continues after value. Raises 10575 for field_no
  // beyond the fields; nothing for a field without a sequence.
  void SetAutoIncValue(std::int32_t field_no, TQBXCursor* cursor, std::int64_t value) override;

  // --- BLOB values (in-record copies, record_blob_copy.h) --------------------
  std::unique_ptr<TQBXStream> OpenBLOBStream(TQBXCursor& cursor, bool flag, std::int32_t mode,
                                             std::int32_t field_no) override;
  void WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no, TQBXStream& stream) override;

  // --- TQBXIndexedTable -------------------------------------------------------
  TQBXIndexEngine& IndexEngine() override;
  // A storage-order cursor over the record store in like's session.
  std::unique_ptr<TQBXCursor> NewScanCursor(TQBXCursor& like) override;

  std::int32_t AllocationStep() const { return allocation_step_; }
  // The record store, or null before CreateTable / LoadFromStream.
  TQBXMemoryRecordManager* MemoryRecords() const;

 private:
  // --- TQBXMemoryTableImageTable ---------------------------------------------
  void SaveImageDefinitions(TQBXStream& body) override;
  void LoadImageDefinitions(TQBXStream& body) override;
  TQBXMemoryRecordManager& ImageRecords() override;
  const TQBXFieldDefs& ImageFields() override { return FieldDefs(); }
  TQBXBlobBlocks* ImageBlobBlocks() override;

  // The store, raising code ("Nil pointer occured") when there is none.
  TQBXMemoryRecordManager& Records(std::int32_t code) const;
  // Commits the session's index pages when the table has indexes.
  void CommitIndexPages(std::int32_t session);
  // Frees every stored BLOB block and empties the store, when there is one.
  void EmptyStore(std::int32_t session) noexcept;
  // Installs loaded field definitions as they are (ObjectIDs kept).
  void InstallLoadedFieldDefs(TQBXFieldDefs& loaded);
  // Asks the database to free this object; true when it did.
  bool LeaveDatabase();

  TQBXMemoryPageManager page_manager_;  // index pages; outlives the managers
  std::int32_t allocation_step_;        // slots added per growth
};

}  // namespace qbx
