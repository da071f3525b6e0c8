/*
 * Builds a table from a dataset in three steps: take the definitions, create the table, then open
 * it and copy the records. The log decides the outcome, so one field value or record that fails to
 * copy is enough to have the new table deleted. A std::exception from the creation is logged and
 * answered with false, while an exception from the open or the copy is passed on after the
 * deletion.
 */
#include "engine/dataset/restructure/table_import.h"

#include <exception>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/dataset/restructure/log_text.h"
#include "engine/dataset/restructure/record_copy.h"
#include "dataset_base/dataset.h"

namespace qbx {

namespace {

// The source's structure as the table's definitions.
void TakeDefinitions(TQBXTable& table, host::TDataSet& source) {
  // A source outside the engine fills only FieldDefs below, so engine definitions left from
  // earlier use would otherwise stay beside them.
  table.IndexDefs().Clear();
  table.EngineIndexes().Clear();
  table.FieldDefs().Clear();
  table.AdvFieldDefs().Clear();
  table.ForeignKeyDefs().Clear();
  if (auto* engine_source = dynamic_cast<TQBXDataSet*>(&source)) {
    table.AdvFieldDefs().Assign(engine_source->AdvFieldDefs());
    table.SetIndexDefs(engine_source->IndexDefs());
    table.ForeignKeyDefs().Assign(engine_source->ForeignKeyDefs());
    return;
  }
  table.FieldDefs().Assign(source.FieldDefs());
  for (int i = 0; i < table.FieldDefs().Count(); ++i) {
    host::TFieldDef& field = table.FieldDefs()[i];
    if (field.DataType == host::ftString) {
      field.DataType = host::ftFixedChar;
    } else if (field.DataType == host::ftWideString) {
      // A wide string of 20 characters gets Size 40.
      field.Size *= 2;
    }
  }
}

// The table this import made goes again; what stopped the import is the news.
void DiscardTable(TQBXTable& table) noexcept {
  try {
    table.Close();
    table.DeleteTable(true);
  } catch (...) {
    // A temporary table went with its last cursor.
  }
}

}  // namespace

bool ImportTable(TQBXTable& table, host::TDataSet& source, std::string& log) {
  const std::string log_before = log;
  table.CheckInactive();
  TakeDefinitions(table, source);
  try {
    table.CreateTable();
  } catch (const std::exception& error) {
    log += FormatLogText("Error importing table. Cannot create table due to error: %s\r\n",
                         {error.what()});
    return false;
  }
  try {
    table.Open();
    if (table.Cursor() == nullptr) throw EQBXException::Create(10259, "Nil pointer occured");
    // CopyRecords clears the log it is given, so it gets one of its own and the caller's earlier
    // messages survive.
    std::string copy_log;
    CopyRecords(source, table, TQBXCopyProgress::kThroughDestination, copy_log, tbopImport);
    if (!copy_log.empty()) {
      log += FormatLogText("Error importing table. Cannot copy data due to error: %s\r\n",
                           {copy_log});
    }
  } catch (...) {
    DiscardTable(table);
    throw;
  }
  const bool imported = log == log_before;
  if (!imported) {
    DiscardTable(table);
    return false;
  }
  // The result of an SQL statement must outlive this component's cursor.
  if (table.Temporary()) table.Cursor()->KeepTemporaryTable = true;
  // Closed only after the flag above is set, because that flag sits on the open cursor.
  table.Close();
  return true;
}

}  // namespace qbx
