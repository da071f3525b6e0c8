// Constraint cursors: the table object reaches the other table of a foreign
// key or action through a local cursor that lives for one operation.
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/local_cursor_factory.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

namespace {

// Gives a table a short-lived cursor on the other table of a foreign key, together with the table
// object behind it. OpenForeignKeyCursor and OpenActionCursor choose the settings and the error
// code; OpenConstraintCursor opens the cursor, allocates its record buffer and finds the table
// object it became attached to. The holder closes the cursor in its destructor when owned_ is set;
// a lent cursor leaves owned_ null and stays the caller's to close. ListedConstraintCursor reuses
// an open cursor from a list by table name.
constexpr const char* kReferencedTableMissing =
    "Invalid foreign key '%s' definition in table '%s' - referenced table '%s' does not exist";

// The open table object the cursor is attached to, among the database's.
TQBXTableData* AttachedTable(TQBXDatabaseData* database, const TQBXCursor& cursor) {
  if (database == nullptr) return nullptr;
  for (TQBXTableData* table : database->OpenTables()) {
    if (!SameName(table->TableName(), cursor.TableName)) continue;
    // The name narrows the search, but the cursor's own address decides, so another open cursor on
    // the same table is not mistaken for this one.
    for (const TQBXCursor* attached : table->AttachedCursors()) {
      if (attached == &cursor) return table;
    }
  }
  return nullptr;
}

}  // namespace

// The source's cursor and table pointers become null, so the emptied holder refers to nothing; the
// cursor object itself does not move, so its address stays as the table knows it.
TQBXTableData::ConstraintCursor::ConstraintCursor(ConstraintCursor&& other) noexcept
    : owned_(std::move(other.owned_)),
      record_buffer_(std::move(other.record_buffer_)),
      cursor_(std::exchange(other.cursor_, nullptr)),
      table_(std::exchange(other.table_, nullptr)) {}

TQBXTableData::ConstraintCursor& TQBXTableData::ConstraintCursor::operator=(
    ConstraintCursor&& other) noexcept {
  // Without this test a self-assignment would close the cursor and then take over the nulls.
  if (this != &other) {
    Close();
    owned_ = std::move(other.owned_);
    record_buffer_ = std::move(other.record_buffer_);
    cursor_ = std::exchange(other.cursor_, nullptr);
    table_ = std::exchange(other.table_, nullptr);
  }
  return *this;
}

TQBXTableData::ConstraintCursor::~ConstraintCursor() { Close(); }

void TQBXTableData::ConstraintCursor::Close() noexcept {
  if (owned_ != nullptr) {
    try {
      CloseConstraintCursor(*owned_, record_buffer_);
    } catch (...) {
      // The operation's own outcome matters more than a failed close.
    }
    owned_.reset();
  }
  cursor_ = nullptr;
  table_ = nullptr;
}

void TQBXTableData::CloseConstraintCursor(TQBXCursor& cursor, QBXMemPtr& record_buffer) {
  // The cursor's pointer is a plain borrowed view of record_buffer, so it is cleared before the
  // buffer is freed.
  cursor.RecordBuffer = nullptr;
  cursor.FreeRecordBuffer(record_buffer);
  cursor.CloseTable();
}

TQBXTableData::ConstraintCursor TQBXTableData::OpenConstraintCursor(
    TQBXBaseSession* session, bool in_memory, bool design_time, bool exclusive,
    std::int32_t missing_code, const TQBXConstraintDefForeignKeyAction& constraint) {
  const std::string& other_table = constraint.Reference1.Name;
  // What is acquired goes into opened at once, so an exception further down closes it through the
  // destructor.
  ConstraintCursor opened;
  opened.owned_ = NewLocalCursor();
  opened.cursor_ = opened.owned_.get();
  TQBXCursor& cursor = *opened.cursor_;
  cursor.Session = session;
  cursor.InMemory = in_memory;
  cursor.DesignTime = design_time;
  cursor.TableName = other_table;
  cursor.ReadOnly = true;
  cursor.Exclusive = exclusive;
  // Tested before the open; a null session counts as a missing table and is not dereferenced here.
  if (session == nullptr || !session->TableExists(other_table)) {
    throw EQBXException::CreateFmt(missing_code, kReferencedTableMissing,
                                   {constraint.Name, TableName(), other_table});
  }
  cursor.OpenTable(nullptr, nullptr, nullptr);
  cursor.InitFieldDefs();
  cursor.SetBOF();
  opened.record_buffer_ = cursor.AllocRecordBuffer();
  cursor.RecordBuffer = opened.record_buffer_.get();
  // Must follow OpenTable, because the search goes through the cursors already attached to open
  // tables.
  opened.table_ = AttachedTable(Database(), cursor);
  if (opened.table_ == nullptr) {
    throw EQBXException::CreateFmt(missing_code, kReferencedTableMissing,
                                   {constraint.Name, TableName(), other_table});
  }
  return opened;
}

TQBXTableData::ConstraintCursor TQBXTableData::OpenForeignKeyCursor(
    TQBXCursor& caller, bool exclusive, const TQBXConstraintDefForeignKeyAction& constraint) {
  return OpenConstraintCursor(caller.Session, caller.InMemory, caller.DesignTime, exclusive, 11435,
                              constraint);
}

TQBXTableData::ConstraintCursor TQBXTableData::OpenActionCursor(
    TQBXBaseSession* session, bool exclusive, const TQBXConstraintDefForeignKeyAction& constraint,
    bool in_memory) {
  return OpenConstraintCursor(session, in_memory, false, exclusive, 11487, constraint);
}

TQBXTableData::ConstraintCursor TQBXTableData::LendConstraintCursor(TQBXCursor& caller) {
  ConstraintCursor lent;
  lent.cursor_ = &caller;
  lent.table_ = this;
  return lent;
}

TQBXTableData::ConstraintCursor& TQBXTableData::ListedConstraintCursor(
    ConstraintCursorList& list, TQBXCursor& caller,
    const TQBXConstraintDefForeignKeyAction& constraint) {
  // Two foreign keys to the same table share one cursor, opened exclusively on first use.
  for (ConstraintCursor& listed : list) {
    if (SameName(listed.Cursor().TableName, constraint.Reference1.Name)) return listed;
  }
  list.push_back(OpenForeignKeyCursor(caller, true, constraint));
  return list.back();
}

}  // namespace qbx
