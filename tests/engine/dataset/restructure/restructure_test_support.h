// Tables for the whole-table operations: a "Scores" table with an index and
// three records on the test's database file, and readers that show a table's
// fields and records as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/cursor/session.h"
#include "engine/dataset/restructure/table_restructure.h"
#include "tests/engine/dataset/table/table_test_support.h"
#include "tests/engine/support/table_contents.h"

namespace qbx::restructure_testing {

using table_testing::RaisedDatabaseError;
using testing_support::RaisedCode;

class RestructureTest : public table_testing::TableTest {
 protected:
  // Scores (ID Integer primary, Name String 10, Score Integer, index ByName)
  // with (1, "ann", 30), (2, "bob", 10), (3, "cy", 20).
  void MakeScores() {
    auto table = NewTable("Scores");
    table->FieldDefs().Add("ID", host::ftInteger, 0, true);
    table->FieldDefs().Add("Name", host::ftString, 10);
    table->FieldDefs().Add("Score", host::ftInteger);
    table->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table->IndexDefs().Add("ByName", "Name", 0);
    table->CreateTable();
    table->Open();
    table->AppendRecord({host::Variant(1), host::Variant("ann"), host::Variant(30)});
    table->AppendRecord({host::Variant(2), host::Variant("bob"), host::Variant(10)});
    table->AppendRecord({host::Variant(3), host::Variant("cy"), host::Variant(20)});
  }

  // A closed table component whose definitions and restructure definitions
  // were read from its table.
  std::unique_ptr<TQBXTable> LoadedTable(const std::string& name) {
    auto table = NewTable(name);
    table->Open();
    table->IndexDefs().Update();
    table->Close();
    return table;
  }

  // The field names of the table, in order.
  std::vector<std::string> FieldNames(const std::string& name) {
    auto table = NewTable(name);
    table->Open();
    return testing_support::TableFieldNames(*table);
  }

  // Every record as its fields' texts joined by "|", "<null>" for NULL.
  std::vector<std::string> Records(const std::string& name) {
    auto table = NewTable(name);
    table->Open();
    return testing_support::TableRecordTexts(*table);
  }

  std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    Database().Handle()->GetTableNames(names);
    return names;
  }
};

}  // namespace qbx::restructure_testing
