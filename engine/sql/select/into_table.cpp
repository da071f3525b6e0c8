/*
 * Turns an open query result into a new table. The result's shown columns become the new table's
 * definitions, then the table is created and opened and the rows are copied across. Errors raised
 * up to and including creation go straight to the caller; after creation, a failed or incomplete
 * copy closes and deletes the table before 10403 is raised.
 */
#include "engine/sql/select/into_table.h"

#include <exception>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/field_defs.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/restructure/record_copy.h"
#include "engine/dataset/table/table.h"

namespace qbx {

namespace {

constexpr const char* kIntoFailed = "Error importing table. Cannot copy data due to error: %s\r\n";

// A result table also stores columns it does not show (join columns, sort
// columns, the GROUP BY columns left out of the select list): only the shown
// ones are the query's.
void DefineShownColumns(TQBXTable& result, TQBXTable& table) {
  const TQBXCursor& cursor = *result.Cursor();
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  table.AdvFieldDefs().Clear();
  for (std::int32_t i = 0; i < cursor.CursorFieldDefs->GetCount(); ++i) {
    const TQBXFieldDef& shown = cursor.CursorFieldDefs->GetFieldDef(i);
    // A shown column may carry another name than the stored field it reads, so TableFieldNo leads
    // back to the stored one. A column shown as x over stored field a is looked up as a and then
    // named x.
    const std::string& stored = cursor.TableFieldDefs->GetFieldDef(shown.TableFieldNo).Name;
    const TQBXAdvFieldDef* definition = result.AdvFieldDefs().Find(stored);
    if (definition == nullptr) definition = result.AdvFieldDefs().Find(shown.Name);
    if (definition == nullptr) {
      throw EQBXException::CreateFmt(10403, kIntoFailed,
                                     {std::string("no definition of column ") + shown.Name});
    }
    TQBXAdvFieldDef& column = table.AdvFieldDefs().Add();
    column.Assign(*definition);
    // Set after Assign so that the shown name is the one that stands.
    column.Name = shown.Name;
  }
}

void Discard(TQBXTable& table) noexcept {
  try {
    table.Close();
    table.DeleteTable(true);
  } catch (...) {
    // The refusal being reported matters more than what is left.
  }
}

}  // namespace

void CopyResultIntoTable(TQBXTable& result, const TQBXIntoTarget& target) {
  TQBXTable table;
  table.SetSessionName(target.SessionName);
  table.SetDatabaseName(target.DatabaseName);
  if (target.InMemory) table.SetInMemory(true);
  table.SetTableName(target.TableName);
  // Has to precede creation and both Discard calls, which delete by this name: a table that was
  // already there must not reach them.
  if (table.Exists()) {
    throw EQBXException::CreateFmt(30394, "Cannot create table. Table '%s' already exists",
                                   {target.TableName});
  }
  DefineShownColumns(result, table);
  try {
    table.CreateTable();
  } catch (const std::exception& error) {
    throw EQBXException::CreateFmt(10403, kIntoFailed, {std::string(error.what())});
  }
  std::string log;
  try {
    table.Open();
    CopyRecords(result, table, TQBXCopyProgress::kThroughDestination, log, tbopImport);
  } catch (const std::exception& error) {
    Discard(table);
    throw EQBXException::CreateFmt(10403, kIntoFailed, {std::string(error.what())});
  }
  // The copy can return normally and still have reported problems. Any text in the log counts as
  // failure and becomes the error's message.
  if (!log.empty()) {
    Discard(table);
    throw EQBXException::CreateFmt(10403, kIntoFailed, {log});
  }
  table.Close();
  result.First();
}

}  // namespace qbx
