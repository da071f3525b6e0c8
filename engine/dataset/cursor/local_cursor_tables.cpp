// The local cursor's table operations: finding, creating, opening, closing,
// deleting, emptying and renaming its table, its copies of the table's
// definitions, index and constraint changes, and a table's stream form.
//
// Memory and temporary tables exist only as their table objects, so they
// are looked up among the objects the database has open. A file table is
// opened and created through the database's shared object, and deleted,
// emptied and renamed through an object of the operation's own.
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/table_data.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/cursor/sql_script_writer.h"
#include "engine/storage/memory/memory_table_data.h"

namespace qbx {

namespace {

constexpr const char* kTableNotFound = "Table not found, table name = %s";
constexpr const char* kNotExclusive = "Error - table '%s' is not opened in exclusive mode";
// Counted in bytes, not characters.
constexpr std::size_t kMaxFieldNameBytes = 255;

// The name cut to the limit on a character boundary.
std::string CutName(const std::string& name) {
  // In UTF-8 a byte of the form 10xxxxxx continues a character. If a two-byte character fills
  // bytes 254 and 255, the cut at 255 would split it, so end steps back to 254 and the whole
  // character is dropped.
  if (name.size() <= kMaxFieldNameBytes) return name;
  std::size_t end = kMaxFieldNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

TQBXLocalCursor::~TQBXLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A destructor never raises; the table object detaches on its own terms.
  }
}

// The database is looked up from the session at each call and remembered in database_data_, so a
// changed Session takes effect with the next operation. Raises when there is no session or it has
// no database.
TQBXDatabaseData& TQBXLocalCursor::SessionDatabase() {
  TQBXDatabaseData* database = Session != nullptr ? Session->GetDatabaseData() : nullptr;
  if (database == nullptr) throw EQBXException::Create(10523, "Nil pointer occured");
  database_data_ = database;
  return *database;
}

// The guard for methods that need a bound table: it raises instead of returning null. A bound
// table is not necessarily an opened one, since CreateTable also leaves one bound.
TQBXTableData& TQBXLocalCursor::OpenTableData() const {
  if (table_data_ == nullptr) throw EQBXException::CreateFmt(10028, kTableNotFound, {TableName});
  return *table_data_;
}

// False as well when no table is bound, so callers need no check of their own.
bool TQBXLocalCursor::IsTemporaryTableData() const {
  return table_data_ != nullptr && table_data_->TemporaryTable;
}

bool TQBXLocalCursor::SessionInTransaction() const {
  return Session != nullptr && Session->InTransaction();
}

// Holds the database lock and the table object for one delete, empty or rename. A file table's
// object is made for the operation and freed with it; a memory or temporary table's object is the
// table itself and must survive, so owned_ is false for it.
class TQBXLocalCursor::TableOperation {
 public:
  TableOperation(TQBXDatabaseData& database, bool owned)
      : database_(database), lock_(database), owned_(owned) {}
  // Frees an object the operation made for itself, still under the lock.
  ~TableOperation() {
    // The body runs before lock_ is destroyed, which is what keeps the lock during the free.
    // table_ is still null when the start of the operation failed, and then there is nothing to
    // free.
    if (owned_ && table_ != nullptr) database().FreeTableData(table_);
  }
  TableOperation(const TableOperation&) = delete;
  TableOperation& operator=(const TableOperation&) = delete;

  TQBXDatabaseData& database() { return database_; }
  TQBXTableData* table_ = nullptr;  // borrowed; freed through the database when owned_

 private:
  TQBXDatabaseData& database_;
  TQBXLockScope<TQBXDatabaseData> lock_;  // held until the object is freed
  bool owned_;
};

// Common start of the operations on a whole table. It closes the cursor, locks the database,
// refuses a file table inside a transaction and gets the table object. The caller must hold the
// result until its work is done, because destroying it releases the lock and the object. A
// transaction code of 0 skips the transaction check.
std::unique_ptr<TQBXLocalCursor::TableOperation> TQBXLocalCursor::StartTableOperation(
    std::int32_t in_transaction_code, std::int32_t not_found_code) {
  CloseTable();
  auto operation = std::make_unique<TableOperation>(SessionDatabase(), !TableLivesInObject());
  if (in_transaction_code != 0 && !TableLivesInObject() && SessionInTransaction()) {
    throw EQBXException::Create(in_transaction_code, kInTransactionText);
  }
  TQBXDatabaseData& database = operation->database();
  // A memory or temporary table can only be found among the open objects; creating an object for
  // it would give a new, empty table instead of the existing one.
  operation->table_ =
      TableLivesInObject() ? database.FindTableData(*this) : database.CreateTableData(*this);
  if (operation->table_ == nullptr) {
    throw EQBXException::CreateFmt(not_found_code, kTableNotFound, {TableName});
  }
  return operation;
}

// Takes fresh copies of the bound table's definitions, so it is called again after every index
// change. The index list object is reused, while the constraint list is replaced and stays empty
// for a table without a constraint manager.
void TQBXLocalCursor::CopyIndexAndConstraintDefs() {
  TQBXTableData& table = OpenTableData();
  if (!CursorIndexDefs) CursorIndexDefs = std::make_unique<TQBXIndexDefs>();
  CursorIndexDefs->Assign(table.IndexDefs());
  CursorConstraintDefs = std::make_unique<TQBXConstraintDefs>();
  if (table.ConstraintManager() != nullptr) {
    CursorConstraintDefs->Assign(table.ConstraintManager()->ConstraintDefs());
  }
}

// Binds the cursor to a table already opened or attached. table_data_ is set first because the
// copying of the definitions raises without it. The stream list made here also marks the cursor as
// really open: OpenTable and RefreshDefs test it, since TableOpen alone is not enough.
void TQBXLocalCursor::StartReading(TQBXTableData& table) {
  table_data_ = &table;
  SetBOF();
  CopyIndexAndConstraintDefs();
  blob_streams_ = std::make_unique<std::vector<OpenBlobStream>>();
  RecordSet = std::make_shared<TQBXRecordBitmap>(&table);
  TableOpen = true;
}

// Leaves the cursor bound to the new table but not open for reading; OpenTable must follow, as in
// RepairTable. On failure the cursor is bound to nothing.
void TQBXLocalCursor::CreateTable(TQBXFieldDefs& field_defs, TQBXIndexDefs& index_defs,
                                  TQBXConstraintDefs& constraint_defs) {
  CloseTable();
  TQBXDatabaseData& database = SessionDatabase();
  TQBXLockScope guard(database);
  // A memory or temporary table of the same name is replaced, without force. A file table is not
  // deleted here.
  if (TableLivesInObject() && database.FindTableData(*this) != nullptr) DeleteTable(false);
  // Asked after the deletion and before GetTableData, which may make the object: only an object
  // that this call brought in may be freed on failure, as others may be using an older one.
  const bool existed = database.FindTableData(*this) != nullptr;
  table_data_ = database.GetTableData(*this);
  if (table_data_ == nullptr) throw EQBXException::Create(10523, "Nil pointer occured");
  // Definitions taken from another table still carry that table's root pages, which mean nothing
  // in the new one. This writes into the caller's list.
  for (std::int32_t i = 0; i < index_defs.GetCount(); ++i) index_defs.GetIndexDef(i).RootPage = -1;
  try {
    table_data_->CreateTable(this, field_defs, index_defs, constraint_defs);
  } catch (...) {
    // A table object made for a table that could not be created would
    // stand for a table that does not exist.
    if (!existed) database.FreeTableData(table_data_);
    table_data_ = nullptr;
    throw;
  }
}

// The cursor ends up closed. A file table is refused inside a transaction, whether or not force is
// set.
void TQBXLocalCursor::DeleteTable(bool force) {
  const auto operation = StartTableOperation(10838, 10027);
  operation->table_->DeleteTable(Session, {.force = force});
}

// The 0 lets a file table be emptied inside a transaction, unlike deleting or renaming it.
void TQBXLocalCursor::EmptyTable() {
  const auto operation = StartTableOperation(0, 10073);
  operation->table_->EmptyTable(this);
}

void TQBXLocalCursor::RenameTable(const std::string& new_name) {
  const auto operation = StartTableOperation(10839, 10151);
  operation->table_->RenameTable(this, new_name);
  // Changed only after the rename succeeded, so after a failure the cursor still names the
  // existing table.
  TableName = new_name;
}

// Works on the operation's table object without binding it to the cursor, so the cursor is closed
// afterwards. The object is opened just for the change and closed on both ways out, before the
// operation lets go of it.
void TQBXLocalCursor::RenameField(const std::string& old_name, const std::string& new_name) {
  const auto operation = StartTableOperation(11165, 11166);
  TQBXTableData& table = *operation->table_;
  table.OpenTable(*this);
  try {
    table.RenameField(this, old_name, new_name);
  } catch (...) {
    table.CloseTable(*this);
    throw;
  }
  table.CloseTable(*this);
}

// Unlike the renames this works on the open table, so the cursor must already be open, and in
// exclusive mode.
void TQBXLocalCursor::AddForeignKey(const TQBXConstraintDefForeignKey& definition) {
  if (table_data_ == nullptr) throw EQBXException::CreateFmt(11582, kTableNotFound, {TableName});
  if (!Exclusive) throw EQBXException::CreateFmt(11583, kNotExclusive, {TableName});
  table_data_->AddForeignKey(*this, definition);
}

void TQBXLocalCursor::DeleteConstraint(const std::string& name,
                                       const TQBXDeleteConstraintOptions& options) {
  if (table_data_ == nullptr) throw EQBXException::CreateFmt(11484, kTableNotFound, {TableName});
  if (!Exclusive) throw EQBXException::CreateFmt(11486, kNotExclusive, {TableName});
  table_data_->DeleteConstraint(*this, name, options);
}

// Replaces the table with the one in the stream, deleting an existing table of this name by force.
// The cursor is left closed, and its name becomes the one the loaded table reports.
void TQBXLocalCursor::LoadTableFromStream(TQBXStream& stream) {
  // A temporary table must not vanish while it is rebuilt.
  const bool kept = KeepTemporaryTable;
  KeepTemporaryTable = true;
  // Puts the flag back on every way out, exceptions included.
  struct RestoreKeep {
    TQBXLocalCursor& cursor;
    bool kept;
    ~RestoreKeep() { cursor.KeepTemporaryTable = kept; }
  } restore{*this, kept};
  TQBXDatabaseData& database = SessionDatabase();
  TQBXLockScope guard(database);
  if (Session->TableExists(TableName)) DeleteTable(true);
  table_data_ = database.GetTableData(*this);
  if (table_data_ == nullptr) throw EQBXException::CreateFmt(10154, kTableNotFound, {TableName});
  try {
    table_data_->LoadFromStream(this, stream);
  } catch (...) {
    database.FreeTableData(table_data_);  // ignored when the load already freed it
    table_data_ = nullptr;
    throw;
  }
  TableName = table_data_->TableName();
  table_data_ = nullptr;
}

// Works only on a table whose object the database already holds; it does not open one.
void TQBXLocalCursor::SaveTableToStream(TQBXStream& stream, bool compress, std::int32_t algorithm,
                                        std::int32_t mode) {
  TQBXDatabaseData& database = SessionDatabase();
  TQBXLockScope guard(database);
  TQBXTableData* table = database.FindTableData(*this);
  if (table == nullptr) throw EQBXException::CreateFmt(10154, kTableNotFound, {TableName});
  table_data_ = table;
  if (auto* memory_table = dynamic_cast<TQBXMemoryTableData*>(table); memory_table && compress) {
    // Only a compressed memory table uses algorithm and mode; other tables get just the compress
    // flag. Mode 0 is passed on as 1, and other modes as they are.
    memory_table->SaveToStream(stream, static_cast<std::uint8_t>(algorithm), 0,
                               static_cast<std::uint8_t>(mode == 0 ? 1 : mode));
  } else {
    table->SaveToStream(stream, compress);
  }
  table_data_ = nullptr;
  table->CloseTable(*this);
}

std::string TQBXLocalCursor::GetSQLScript(const TQBXSQLScriptOptions& options) {
  // Called only for its exception when no table is bound.
  OpenTableData();
  // Reading the records swaps the record buffer and frees every BLOB
  // stream, which would drop what an edit in progress holds.
  if (options.InsertRecords && RecordBeingEdited()) {
    throw EQBXException::Create(11396, kRecordBeingEditedText);
  }
  if (!TableFieldDefs) InitFieldDefs();
  return WriteTableSQLScript(*this, options);
}

// Must follow OpenTable before records are read, since the buffer sizes are computed here from the
// field lists. AttachTableData calls it itself.
void TQBXLocalCursor::InitFieldDefs() {
  TQBXTableData& table = OpenTableData();
  auto table_fields = std::make_unique<TQBXFieldDefs>();
  table_fields->Assign(table.FieldDefs());
  table_fields->CalcFieldOffsets();
  TableFieldDefs = std::move(table_fields);
  // With KeepFieldDefs a projection made earlier survives a reopening. Otherwise the cursor shows
  // every table field, each mapped to its own number.
  if (!KeepFieldDefs || !CursorFieldDefs) {
    auto cursor_fields = std::make_unique<TQBXFieldDefs>();
    cursor_fields->Assign(*TableFieldDefs);
    cursor_fields->CalcFieldOffsets();
    for (std::int32_t i = 0; i < cursor_fields->GetCount(); ++i) {
      cursor_fields->GetFieldDef(i).TableFieldNo = i;
    }
    CursorFieldDefs = std::move(cursor_fields);
  }
  CalcBufferSizes();
  CursorConstraintDefs = std::make_unique<TQBXConstraintDefs>();
  if (table.ConstraintManager() != nullptr) {
    CursorConstraintDefs->Assign(table.ConstraintManager()->ConstraintDefs());
  }
}

// Opens the table and binds it, but leaves the field lists to InitFieldDefs. The three definitions
// serve only an in-memory table that does not exist yet, and null stands for an empty list; for
// any other missing table the call raises.
void TQBXLocalCursor::OpenTable(TQBXFieldDefs* field_defs, TQBXIndexDefs* index_defs,
                                TQBXConstraintDefs* constraint_defs) {
  read_ahead_.Reset();
  DropSavedState();
  // Only this open may take the read's lock with its own: no table that a
  // creation below opens, nor a later open of this cursor.
  const bool read_follows = std::exchange(ReadFollowsOpen, false);
  // A closed cursor keeps TableOpen but is bound to no table object (after
  // CreateTable it holds one without being attached): it opens again.
  if (TableOpen && table_data_ != nullptr && blob_streams_ != nullptr) return;
  TQBXDatabaseData& database = SessionDatabase();
  TQBXLockScope guard(database);
  TQBXTableData* table =
      TableLivesInObject() ? database.FindTableData(*this) : database.GetTableData(*this);
  if (table == nullptr) {
    if (!InMemory) throw EQBXException::CreateFmt(10028, kTableNotFound, {TableName});
    TQBXFieldDefs no_fields;
    TQBXIndexDefs no_indexes;
    TQBXConstraintDefs no_constraints;
    table = database.CreateTableData(*this);
    try {
      table->CreateTable(this, field_defs ? *field_defs : no_fields,
                         index_defs ? *index_defs : no_indexes,
                         constraint_defs ? *constraint_defs : no_constraints);
    } catch (...) {
      database.FreeTableData(table);
      throw;
    }
  }
  // Raised again just for this one call and lowered on both ways out, so the table sees it but
  // nothing later does.
  ReadFollowsOpen = read_follows;
  try {
    table->OpenTable(*this);
  } catch (...) {
    ReadFollowsOpen = false;
    throw;
  }
  ReadFollowsOpen = false;
  attached_ = false;
  StartReading(*table);
}

// Reads through a table object that someone else opened. attached_ makes CloseTable merely forget
// the object instead of closing it, so its owner must keep it alive while the cursor uses it.
TQBXLocalCursor& TQBXLocalCursor::AttachTableData(TQBXTableData& table) {
  DropSavedState();
  attached_ = true;
  StartReading(table);
  InitFieldDefs();
  return *this;
}

// Takes over changed definitions without reopening; on a closed cursor it only drops the
// read-ahead.
void TQBXLocalCursor::RefreshDefs() {
  read_ahead_.Reset();
  if (!TableOpen || table_data_ == nullptr || blob_streams_ == nullptr) return;
  CopyIndexAndConstraintDefs();
  InitFieldDefs();
}

// May be called on a closed cursor, and most operations here begin with it. An edit in progress is
// lost, not posted.
void TQBXLocalCursor::CloseTable() {
  read_ahead_.Reset();
  DropSavedState();
  // Streams go first: a temporary table's BLOB file leaves with its object.
  // Nothing goes back: the record in hand is dropped with the table.
  ReleaseBlobStreams(false, BlobWriteBack::kNone);
  blob_streams_.reset();
  editing_ = false;
  if (table_data_ != nullptr) {
    // The pointer is cleared before the table is closed, so the cursor never holds an object that
    // has freed itself, even if closing raises.
    TQBXTableData* table = std::exchange(table_data_, nullptr);
    if (!attached_) table->CloseTable(*this);  // a temporary table may free itself here
  }
  RecordSet.reset();
  FilterTextExpression.reset();
  parsed_filter_ = {};
  parked_record_set_.Drop();
  FilterExpression.reset();
  TableFieldDefs.reset();
  // A kept list lets the projection carry over to the next opening.
  if (!KeepFieldDefs) CursorFieldDefs.reset();
  CursorIndexDefs.reset();
  CursorConstraintDefs.reset();
}

void TQBXLocalCursor::InitRecord(std::uint8_t* record_buffer, bool defaults) {
  const std::int32_t fields = TableFieldDefs ? TableFieldDefs->GetCount() : 0;
  // The record starts with one bit per field, rounded up to whole bytes: 8 fields take 1 byte and
  // 9 take 2. All bits are set; the bytes after them are not touched here.
  std::memset(record_buffer, 0xFF, static_cast<std::size_t>((fields + 7) / 8));
  if (!defaults || IsTemporaryTableData()) return;
  OpenTableData().ApplyFieldDefaults(*this, record_buffer, true);
}

// Copies the list from the table again first, so index changes made through other cursors show up.
TQBXIndexDefs& TQBXLocalCursor::GetIndexDefs() {
  if (CursorIndexDefs && table_data_ != nullptr) CursorIndexDefs->Assign(table_data_->IndexDefs());
  return TQBXCursor::GetIndexDefs();
}

// The name is checked against this cursor's own copy of the list, not the table's.
void TQBXLocalCursor::AddIndex(const TQBXIndexDef& definition) {
  TQBXTableData& table = OpenTableData();
  if (CursorIndexDefs && CursorIndexDefs->FindIndexDef(definition.Name) != nullptr) {
    throw EQBXException::CreateFmt(20022, "Cannot create index '%s'. Index already exists",
                                   {definition.Name});
  }
  // The table gets a copy, so nothing it fills in reaches the caller's definition.
  TQBXIndexDef copy;
  copy.Assign(definition);
  table.AddIndex(copy, *this);
  CopyIndexAndConstraintDefs();
}

void TQBXLocalCursor::DeleteIndex(const std::string& name) {
  TQBXTableData& table = OpenTableData();
  const TQBXIndexDef* definition = CursorIndexDefs ? CursorIndexDefs->FindIndexDef(name) : nullptr;
  if (definition == nullptr) {
    throw EQBXException::CreateFmt(20021, "Cannot delete index '%s'. Index not found", {name});
  }
  // The definition points into the cursor's list, so its ObjectID is read before that list is
  // refreshed below.
  table.DeleteIndex(definition->ObjectID, this);
  CopyIndexAndConstraintDefs();
}

void TQBXLocalCursor::DeleteAllIndexes() {
  OpenTableData().DeleteAllIndexes(this);
  CopyIndexAndConstraintDefs();
}

std::string TQBXLocalCursor::FindIndexForFields(
    const std::vector<std::string>& fields, const std::vector<std::string>& descending_fields,
    const std::vector<std::string>& case_insensitive_fields) {
  return OpenTableData().FindIndexForFields(this, fields, descending_fields,
                                            case_insensitive_fields);
}

// Chooses which table fields the cursor shows, in the given order and under the given names. An
// empty display name keeps the field's own name. Needs the field lists, so the table must be open
// and InitFieldDefs done.
void TQBXLocalCursor::SetProjection(const std::vector<std::string>& field_names,
                                    const std::vector<std::string>& display_names) {
  read_ahead_.Reset();
  if (field_names.size() != display_names.size()) {
    throw EQBXException::CreateFmt(10321, "Error - different lists length. L1 = %d, L2 = %d",
                                   {static_cast<std::int32_t>(field_names.size()),
                                    static_cast<std::int32_t>(display_names.size())});
  }
  if (field_names.empty()) {
    throw EQBXException::Create(10322, "No fields were specified while setting projection");
  }
  if (!TableFieldDefs) throw EQBXException::CreateFmt(10028, kTableNotFound, {TableName});
  // Built aside so that an unknown name leaves the projection as it was.
  auto projected = std::make_unique<TQBXFieldDefs>();
  for (std::size_t i = 0; i < field_names.size(); ++i) {
    const std::int32_t n = TableFieldDefs->IndexOfName(field_names[i]);
    if (n < 0) throw EQBXException::CreateFmt(10323, "Cannot find field %s", {field_names[i]});
    TQBXFieldDef& field = projected->AddFieldDef();
    field.Assign(TableFieldDefs->GetFieldDef(n));
    // Links the shown field to its place in the table: projecting the third and then the first
    // field gives the numbers 2 and 0.
    field.TableFieldNo = n;
    if (!display_names[i].empty()) field.Name = CutName(display_names[i]);
  }
  CursorFieldDefs = std::move(projected);
}

}  // namespace qbx
