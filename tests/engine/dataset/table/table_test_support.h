// Table components on a database file of the test's own: the engine is
// started, a database component "DB" names a fresh file in a scratch folder
// and is open; tables are made on it by name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "dataset_base/database_error.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::table_testing {

using testing_support::Raised;
using testing_support::RaisedCode;

// The text of the host database error the action raised; "" when none.
inline std::string RaisedDatabaseError(const std::function<void()>& action) {
  try {
    action();
  } catch (const host::DatabaseError& error) {
    return error.what();
  }
  return std::string();
}

class TableTest : public ::testing::Test {
 protected:
  TableTest() {
    StartEngine();
    database_ = MakeDatabase("DB");
    database_->CreateDatabase();
    database_->Open();
  }
  ~TableTest() override {
    second_.reset();
    read_only_.reset();
    database_.reset();
  }

  // A closed table component of the database named database_name.
  static std::unique_ptr<TQBXTable> NewTable(const std::string& table_name,
                                             const std::string& database_name = "DB") {
    auto table = std::make_unique<TQBXTable>();
    table->SetDatabaseName(database_name);
    table->SetTableName(table_name);
    return table;
  }
  TQBXDatabase& Database() { return *database_; }
  // Closes the database component (its tables close with it) and opens it again.
  void ReopenDatabase() {
    database_->Close();
    database_->Open();
  }
  // A second database component "RO" on the same file, opened read-only.
  TQBXDatabase& ReadOnlyDatabase() {
    if (!read_only_) {
      read_only_ = MakeDatabase("RO");
      read_only_->SetReadOnly(true);
      read_only_->Open();
    }
    return *read_only_;
  }
  // A second database component "DB2" on the same file: another connection
  // with a session of its own.
  TQBXDatabase& SecondDatabase() {
    if (!second_) {
      second_ = MakeDatabase("DB2");
      second_->Open();
    }
    return *second_;
  }

 private:
  // A closed component on the test's file, with quick lock retries.
  std::unique_ptr<TQBXDatabase> MakeDatabase(const std::string& name) {
    auto database = std::make_unique<TQBXDatabase>();
    database->SetDatabaseName(name);
    database->SetDatabaseFileName(folder_.path() + "/tables.qbd");
    database->LockParams().SetRetryCount(2);
    database->LockParams().SetDelay(1);
    database->Options().SetMaxSessionCount(8);
    return database;
  }

  test::ScratchFolder folder_;
  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TQBXDatabase> read_only_;
  std::unique_ptr<TQBXDatabase> second_;
};

}  // namespace qbx::table_testing
