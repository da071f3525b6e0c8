// The memory table's side of its "QBS1" image (layout in memory_table_image.h):
// saving and loading the table, and the definitions part of the body
// (sequences, field definitions, constraint definitions, index manager).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/storage/memory/memory_table_data.h"

namespace qbx {

namespace {

constexpr std::int32_t kDatabaseSession = -2;

}  // namespace

// --- TQBXMemoryTableImageTable ------------------------------------------------------

void TQBXMemoryTableData::SaveImageDefinitions(TQBXStream& body) {
  SaveSequenceDefs(body);
  FieldManager()->SaveToStream(body);
  if (ConstraintManager() != nullptr) {
    ConstraintManager()->SaveToStream(body);
  } else {
    TQBXBaseConstraintManager(*this).SaveToStream(body);
  }
  IndexManager()->SaveToStream(body);
}

void TQBXMemoryTableData::LoadImageDefinitions(TQBXStream& body) {
  // The old store reads its BLOB fields through the field list about to be
  // replaced: it goes first, with its blocks.
  EmptyStore(kDatabaseSession);
  SetRecordManager(nullptr);
  CreateSequenceManager();
  LoadSequenceDefs(body);
  {
    TQBXBaseFieldManager loaded(this, SequenceManager());
    loaded.LoadFromStream(body);
    InstallLoadedFieldDefs(loaded.FieldDefs());
  }
  if (ConstraintManager() == nullptr) {
    TQBXConstraintDefs none;
    SetConstraintDefs(none);
  }
  ConstraintManager()->LoadFromStream(body);
  TQBXIndexDefs none;
  SetIndexDefs(none);
  IndexManager()->LoadFromStream(body);
  CreateRecordManager(kDatabaseSession);
}

TQBXMemoryRecordManager& TQBXMemoryTableData::ImageRecords() { return Records(10009); }

TQBXBlobBlocks* TQBXMemoryTableData::ImageBlobBlocks() { return &ProcessBlobBlocks(); }

void TQBXMemoryTableData::InstallLoadedFieldDefs(TQBXFieldDefs& loaded) {
  // SetFieldDefs gives new ObjectIDs; the image's must stay, since the
  // constraints and indexes of the image refer to them.
  TQBXFieldDefs copy;
  copy.FormatVersion = loaded.FormatVersion;
  copy.Assign(loaded);
  SetFieldDefs(copy);
  TQBXFieldDefs& installed = FieldDefs();
  for (std::int32_t i = 0; i < installed.GetCount(); ++i) {
    installed.GetFieldDef(i).ObjectID = loaded.GetFieldDef(i).ObjectID;
  }
}

// --- saving and loading -----------------------------------------------------------------

void TQBXMemoryTableData::SaveToStream(TQBXStream& stream, bool /*flag*/) {
  SaveToStream(stream, 0, 0, 1);
}

void TQBXMemoryTableData::SaveToStream(TQBXStream& stream, std::uint8_t algorithm,
                                       std::int32_t size_value, std::uint8_t mode) {
  // Drawn before the table lock is taken: the database's lock comes first.
  const std::int64_t object_id_value = Database() != nullptr ? Database()->CurrentObjectIDValue() : 0;
  TQBXLockScope lock(*this);
  TQBXTableData::SaveToStream(stream, false);
  Records(10009);
  SaveMemoryTableImage(stream, *this, TableName(), object_id_value, algorithm, size_value, mode);
}

void TQBXMemoryTableData::LoadFromStream(TQBXCursor* cursor, TQBXStream& stream) {
  NoteRecordsChanged();
  if (cursor == nullptr) throw EQBXException::Create(11607, "Nil pointer occured");
  bool contents_replaced = false;
  try {
    TQBXLockScope lock(*this);
    TQBXTableData::LoadFromStream(cursor, stream);
    const std::string former_name = TableName();
    const TQBXMemoryTableImageHeader header = ReadMemoryTableImageHeader(stream);
    std::unique_ptr<TQBXMemoryStream> body;
    try {
      SetTableName(header.TableName);
      if (Database() != nullptr) Database()->RaiseObjectIDValue(header.ObjectIDValue);
      body = OpenMemoryTableImageBody(stream, header);
    } catch (...) {
      SetTableName(former_name);
      throw;
    }
    contents_replaced = true;
    LoadMemoryTableImageBody(body != nullptr ? *body : stream, header, *this);
    // Damaged index pages are refused as the page set's own read.
    IndexManager()->CheckLoadedIndexes(header.RecordCount, 10375);
  } catch (...) {
    if (contents_replaced) {
      // Half a table is no table: it goes, as DeleteTable would take it,
      // but without walking index pages that may not have been checked.
      {
        TQBXLockScope lock(*this);
        EmptyStore(kDatabaseSession);
        if (IndexManager() != nullptr) IndexManager()->ForgetStoredPages();
      }
      LeaveDatabase();
    }
    throw;
  }
}

}  // namespace qbx
