// Record operations of the memory table: insert, update and delete of the
// cursor's record, and the bulk delete and update of what a cursor sees.
#include <algorithm>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/record_neighbour.h"
#include "engine/core/tables/table_record_checks.h"
#include "engine/storage/memory/memory_table_data.h"

namespace qbx {

bool TQBXMemoryTableData::InsertRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  TQBXMemoryRecordManager& records = Records(10010);
  if (cursor.RecordBuffer == nullptr) throw EQBXException::Create(10018, "Nil pointer occured");
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  const TQBXCursorPositionPtr saved = cursor.SavePosition();
  // The store takes the record's BLOB copies over; a refused record keeps them.
  MarkRecordBLOBs(false, cursor);
  TQBXRecordID position;
  if (!records.InsertRecord(session, cursor.RecordBuffer, position)) {
    MarkRecordBLOBs(true, cursor);
    if (!records.InsertRefusal().empty()) {
      cursor.ErrorText = "Error adding record: " + records.InsertRefusal();
    }
    return false;
  }
  cursor.RecordID = position;
  cursor.AtBOF = false;
  cursor.AtEOF = false;
  if (IndexManager() != nullptr) IndexManager()->InsertRecordKeys(cursor);
  if (HasValidRecordSet(cursor)) RepositionAfterInsert(cursor, *saved);
  CommitIndexPages(session);
  return true;
}

bool TQBXMemoryTableData::UpdateRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  TQBXMemoryRecordManager& records = Records(10014);
  if (cursor.RecordBuffer == nullptr) throw EQBXException::Create(10017, "Nil pointer occured");
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  // Checked before any key moves: keys of a record that is not stored
  // would stay behind in the indexes.
  if (!records.RecordExists(session, cursor.RecordID)) return false;
  if (HasUpdateActions(*this)) ApplyForeignKeyActions(cursor, true);
  if (IndexManager() != nullptr) IndexManager()->UpdateRecordKeys(cursor);
  if (!records.UpdateRecord(session, cursor.RecordID, cursor.RecordBuffer)) return false;
  MarkRecordBLOBs(false, cursor);
  if (HasValidRecordSet(cursor)) RepositionAfterUpdate(cursor);
  CommitIndexPages(session);
  return true;
}

bool TQBXMemoryTableData::DeleteRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  TQBXMemoryRecordManager& records = Records(10013);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  const TQBXRecordID target = cursor.RecordID;
  if (!records.RecordExists(session, target)) return false;
  if (HasDeleteActions(*this)) ApplyForeignKeyActions(cursor, false);
  TQBXRecordNeighbour neighbour = FindRecordNeighbour(*this, cursor);
  if (IndexManager() != nullptr) IndexManager()->DeleteRecordKeys(cursor);
  if (!records.DeleteRecord(session, target)) return false;
  if (HasValidRecordSet(cursor)) cursor.RecordSet->RemovePosition(target);
  // Freed only now that no stored record names the blocks any more.
  records.FreeDeletedSlotBlobBlocks(target.PageNo);
  MoveToRecordNeighbour(*this, cursor, neighbour);
  CommitIndexPages(session);
  return true;
}

void TQBXMemoryTableData::DeleteRecords(TQBXCursor& cursor) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  TQBXMemoryRecordManager& records = Records(11312);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  // A filtered or ranged cursor deletes what it sees: its record set, built
  // now when it is not, never the whole table by default.
  const TQBXRecordDeletion deletion =
      PlanRecordDeletion(*this, cursor, [&records] { return records.GetRecordCount(); });
  if (deletion.count > 0) {
    if (!deletion.empties_table) {
      // The record-by-record walk leaves the deleted records' BLOB blocks
      // to the store: collect the slots to free them afterwards.
      std::vector<std::int32_t> slots;
      if (HasBlobFields()) {
        if (deletion.uses_record_set) {
          for (std::int64_t n = 1; n <= deletion.count; ++n) {
            slots.push_back(cursor.RecordSet->GetPosition(n).PageNo);
          }
        } else {
          for (std::int32_t slot = records.LowestSlot(); slot <= records.HighestSlot(); ++slot) {
            if (!records.IsSlotFree(slot)) slots.push_back(slot);
          }
        }
      }
      const auto free_deleted = [&records, &slots]() {
        for (std::int32_t slot : slots) records.FreeDeletedSlotBlobBlocks(slot);
      };
      try {
        TQBXTableData::DeleteRecords(cursor);
      } catch (...) {
        free_deleted();
        throw;
      }
      free_deleted();
    } else {
      records.FreeAllBlobBlocks();
      records.EmptyRecords(session);
      ClearAllIndexes(session);
      // Its members are gone, as after the record-by-record walk.
      if (cursor.RecordSet != nullptr) cursor.RecordSet->SetValid(false);
    }
  }
  cursor.SetBOF();
  CommitIndexPages(session);
}

void TQBXMemoryTableData::UpdateRecords(TQBXCursor& cursor,
                                        const std::vector<std::string>& field_names,
                                        const TQBXBulkUpdateValues& values,
                                        bool skip_foreign_keys) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  Records(11450);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  TQBXTableData::UpdateRecords(cursor, field_names, values, skip_foreign_keys);
  CommitIndexPages(session);
}

}  // namespace qbx
