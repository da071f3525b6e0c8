// TQBXTable's structural operations: create, delete and rename the table,
// rename a field, add and drop foreign keys, constraints and indexes. Each
// attaches the database for its own span and works through a cursor of its
// own, freed (and the attachment dropped) on every exit.
#include <memory>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/definitions/field_def_conversion.h"
#include "engine/dataset/definitions/foreign_key_conversion.h"
#include "engine/dataset/definitions/index_def_conversion.h"
#include "engine/dataset/table/table.h"
#include "dataset_base/database_error.h"

namespace qbx {

// Passes when no database is attached, so the operations repeat or place this check after their
// DBFlagScope, when Database() can be asked.
void TQBXTable::CheckDatabaseWritable() const {
  if (Database() != nullptr && Database()->ReadOnly()) {
    throw host::DatabaseError("Error - database is in read only mode", this);
  }
}

void TQBXTable::CheckTableExists() {
  if (!Exists()) {
    throw host::DatabaseError(host::FormatText("Table '%s' does not exist", {table_name_}), this);
  }
}

// Needs the caller's DBFlagScope to be in force, because Database() is dereferenced without a
// check. The cursor is always writable and exclusive, whatever the table's own settings, and
// belongs to the caller. code identifies the operation if no cursor can be created.
std::unique_ptr<TQBXCursor> TQBXTable::MaintenanceCursor(std::int32_t code) {
  std::unique_ptr<TQBXCursor> cursor = CreateCursor();
  if (cursor == nullptr) throw EQBXException::Create(code, "Error - cannot create cursor");
  cursor->Session = Database()->Handle();
  cursor->TableName = table_name_;
  cursor->TemporaryTable = temporary_;
  cursor->InMemory = InMemory();
  cursor->ReadOnly = false;
  cursor->Exclusive = true;
  return cursor;
}

// Turns the host and engine definitions into the engine's own lists, then creates the table from
// those. The cursor is declared after attached, so it is destroyed first, while the database is
// still attached; the other operations here rely on the same order.
void TQBXTable::CreateTable() {
  CheckInactive();
  CheckTableName();
  DBFlagScope attached(*this, kDBFlagTableOperation);
  CheckDatabaseWritable();
  std::unique_ptr<TQBXCursor> cursor = MaintenanceCursor(10919);
  // The table of an SQL result must outlive this cursor.
  cursor->KeepTemporaryTable = true;
  cursor->MemoryTableAllocBy = MemoryTableAllocBy;
  // Has to precede the conversions, which read FieldDefs() and would otherwise miss the persistent
  // fields.
  AddPersistentFieldsToDefs();
  // The engine-specific definitions say more than the host ones: they win.
  if (AdvFieldDefs().GetCount() == 0) {
    FieldDefsToAdvFieldDefs(FieldDefs(), AdvFieldDefs());
  } else {
    AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
  }
  // Without host index definitions EngineIndexDefs stays as it is, so entries placed there
  // directly are still used. Otherwise it is cleared first, and a second CreateTable does not add
  // the same indexes twice.
  if (IndexDefs().Count() > 0) {
    EngineIndexDefs->Clear();
    IndexDefsToEngineIndexDefs(IndexDefs(), FieldDefs(), AdvFieldDefs(), *EngineIndexDefs);
  }
  // Comes after the index conversion because it is given EngineIndexDefs as well. Foreign keys
  // follow, added to the same ConstraintDefs.
  AdvFieldDefsToEngineDefs(AdvFieldDefs(), *EngineIndexDefs,
                           temporary_ ? TableLifetime::kTemporary : TableLifetime::kPermanent,
                           *EngineFieldDefs, *ConstraintDefs);
  ForeignKeyDefsToConstraints(ForeignKeyDefs(), *ConstraintDefs);
  cursor->CreateTable(*EngineFieldDefs, *EngineIndexDefs, *ConstraintDefs);
}

// There is no existence check here: a missing table is left to the cursor, which also receives
// force.
void TQBXTable::DeleteTable(bool force) {
  CheckInactive();
  CheckTableName();
  DBFlagScope attached(*this, kDBFlagTableOperation);
  CheckDatabaseWritable();
  std::unique_ptr<TQBXCursor> cursor = MaintenanceCursor(10920);
  cursor->DeleteTable(force);
}

void TQBXTable::RenameTable(const std::string& new_name) {
  CheckInactive();
  // Refuses early if a read-only database is already attached; the check after the scope covers
  // one that was attached only by it.
  CheckDatabaseWritable();
  DBFlagScope attached(*this, kDBFlagTableOperation);
  CheckDatabaseWritable();
  std::unique_ptr<TQBXCursor> cursor = MaintenanceCursor(10922);
  cursor->RenameTable(new_name);
  // The name is read back from the cursor, and only after the rename succeeded, so a failure
  // leaves the table with its old name.
  table_name_ = cursor->TableName;
  DataEvent(host::dePropertyChange);
}

void TQBXTable::RenameField(const std::string& old_name, const std::string& new_name) {
  CheckInactive();
  DBFlagScope attached(*this, kDBFlagTableOperation);
  // A read-only table keeps its field names, as it keeps its name.
  CheckDatabaseWritable();
  std::unique_ptr<TQBXCursor> cursor = MaintenanceCursor(10959);
  cursor->RenameField(old_name, new_name);
  // Marks the definitions as stale so that the next Update reads the new name from the table.
  FieldDefs().Updated = false;
}

void TQBXTable::AddForeignKey(const TQBXForeignKeyDef& definition) {
  CheckInactive();
  DBFlagScope attached(*this, kDBFlagTableOperation);
  // Keys and constraints change the table: refused on a read-only one.
  CheckDatabaseWritable();
  CheckTableExists();
  std::unique_ptr<TQBXCursor> cursor = MaintenanceCursor(11580);
  TQBXConstraintDefs constraints;
  // key refers to an element owned by constraints, which must therefore live until the cursor has
  // added the key.
  TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
  ForeignKeyDefToConstraint(definition, key);
  // The key is added to an existing table, so the table is opened and its field definitions loaded
  // first.
  cursor->OpenTable(nullptr, nullptr, nullptr);
  cursor->InitFieldDefs();
  cursor->AddForeignKey(key);
}

void TQBXTable::DeleteConstraint(const std::string& name, bool force) {
  CheckInactive();
  DBFlagScope attached(*this, kDBFlagTableOperation);
  CheckDatabaseWritable();
  CheckTableExists();
  std::unique_ptr<TQBXCursor> cursor = MaintenanceCursor(11579);
  cursor->OpenTable(nullptr, nullptr, nullptr);
  cursor->DeleteConstraint(name, {.force = force});
}

// Runs change on the table's own cursor when it is open, or on a temporary exclusive one when it
// is closed. On exit the temporary cursor is freed first, then Exclusive is restored, then the
// attachment is dropped, because locals are destroyed in reverse order of declaration.
void TQBXTable::ChangeIndex(std::int32_t open_table_code,
                            const std::function<void(TQBXCursor&)>& change) {
  FieldDefs().Update();
  DBFlagScope attached(*this, kDBFlagIndexMaintenance);
  const bool exclusive = Exclusive;
  // A destructor does the restoring so that Exclusive also returns to its old value when opening
  // the cursor or change throws.
  struct RestoreExclusive {
    TQBXTable& table;
    bool exclusive;
    ~RestoreExclusive() { table.Exclusive = exclusive; }
  } restore{*this, exclusive};
  std::unique_ptr<TQBXCursor> own;
  TQBXCursor* cursor = Cursor();
  if (Active()) {
    CheckBrowseMode();
    CursorPosChanged();
    // An open table cannot be switched to exclusive here, so a shared one is refused. In-memory
    // and temporary tables pass without being exclusive.
    if (!InMemory() && !temporary_ && !cursor->Exclusive) {
      throw EQBXException::CreateFmt(open_table_code,
                                     "Error - table '%s' is not opened in exclusive mode",
                                     {table_name_});
    }
  } else {
    // Must be set before OpenTableCursor, so that the cursor is opened with the table marked
    // exclusive.
    Exclusive = true;
    own = OpenTableCursor();
    cursor = own.get();
  }
  change(*cursor);
  // Reached only if change succeeded; the next Update then rereads the index list.
  IndexDefs().Updated = false;
}

void TQBXTable::AddIndex(const std::string& name, const std::string& fields,
                         host::TIndexOptions options, const std::string& descending_fields,
                         const std::string& case_insensitive_fields) {
  // The argument checks run inside the callback, after those of ChangeIndex: an open shared table
  // with an empty index name reports the missing exclusive mode, not the name.
  ChangeIndex(11617, [&](TQBXCursor& cursor) {
    if (name.empty()) throw EQBXException::CreateFmt(20046, "Invalid index name '%s'", {name});
    if (fields.empty()) {
      throw EQBXException::CreateFmt(20047, "Cannot find index field '%s'", {fields});
    }
    TQBXIndexDef definition;
    BuildIndexDef(name, fields, options, descending_fields, case_insensitive_fields, FieldDefs(),
                  AdvFieldDefs(), definition);
    cursor.AddIndex(definition);
  });
}

void TQBXTable::DeleteIndex(const std::string& name) {
  ChangeIndex(11618, [&](TQBXCursor& cursor) { cursor.DeleteIndex(name); });
}

}  // namespace qbx
