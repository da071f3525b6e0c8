// A table component's fields and records as text, for tests that compare
// what a table holds with what they expect.
#pragma once

#include <string>
#include <vector>

#include "engine/dataset/table/table.h"

namespace qbx::testing_support {

// The field names of the open table, in order.
inline std::vector<std::string> TableFieldNames(TQBXTable& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.Fields()[i]->FieldName());
  return names;
}

// Every record of the open table as its fields' texts joined by "|",
// "<null>" for NULL.
inline std::vector<std::string> TableRecordTexts(TQBXTable& table) {
  std::vector<std::string> records;
  for (table.First(); !table.Eof(); table.Next()) {
    std::string record;
    for (int i = 0; i < table.FieldCount(); ++i) {
      const host::TField* field = table.Fields()[i];
      if (i > 0) record += "|";
      record += field->IsNull() ? "<null>" : field->AsString();
    }
    records.push_back(record);
  }
  return records;
}

// Deletes the named tables of a database where they exist, quietly: for
// test teardown, where memory tables would outlive the test.
inline void DropTablesIfPresent(const std::string& database, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    TQBXTable table;
    table.SetDatabaseName(database);
    table.SetTableName(name);
    try {
      if (table.Exists()) table.DeleteTable(true);
    } catch (...) {
    }
  }
}

}  // namespace qbx::testing_support
