// The two SQL engines a differential test drives with the same text: ours,
// through the local processor with the engine's statements on the memory
// database or on a database file, and SQLite on an in-process memory
// database. Both answer an Outcome: the result rows as text ("NULL" for
// NULL, columns joined by "|", numbers in one shared form), the rows
// affected, or the error that stopped the statement.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "dataset_base/field.h"
#include "tests/engine/support/scratch_folder.h"
#include "tests/engine/support/table_contents.h"

namespace qbx::differential {

using Rows = std::vector<std::string>;

struct Outcome {
  Rows rows;
  std::int64_t rows_affected = 0;
  std::string error;  // empty when the statement ran
  int error_code = 0;  // ours: the engine error's native code
};

// A cell as both sides print it: a number in one form whatever its type on
// either side (3, 3.0 and 3.00000 are one value; AVG is real on SQLite),
// anything else as it stands.
inline std::string CellText(const std::string& text) {
  if (text.empty()) return text;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0') return text;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.10g", number == 0 ? 0.0 : number);
  return buffer;
}

enum class Storage { kMemory, kDisk };

class OurSide {
 public:
  explicit OurSide(Storage storage) : storage_(storage) {
    StartEngine();
    if (storage == Storage::kDisk) {
      database_ = std::make_unique<TQBXDatabase>();
      database_->SetDatabaseName(name_);
      database_->SetDatabaseFileName(folder_.path() + "/differential.qbd");
      database_->CreateDatabase();
      database_->Open();
    }
    processor_.DatabaseName = DatabaseName();
    processor_.InMemory = storage == Storage::kMemory;
  }
  // Another connection, under its own name, to the database file of a disk side.
  OurSide(const OurSide& disk_side, const std::string& database_name)
      : storage_(Storage::kDisk), name_(database_name) {
    StartEngine();
    database_ = std::make_unique<TQBXDatabase>();
    database_->SetDatabaseName(name_);
    database_->SetDatabaseFileName(disk_side.database_->DatabaseFileName());
    database_->Open();
    processor_.DatabaseName = DatabaseName();
    processor_.InMemory = false;
  }
  ~OurSide() {
    Forget();
    // Memory tables outlive the side: the next test starts without them.
    testing_support::DropTablesIfPresent(DatabaseName(), made_);
    database_.reset();
  }
  OurSide(const OurSide&) = delete;
  OurSide& operator=(const OurSide&) = delete;

  std::string DatabaseName() const { return storage_ == Storage::kMemory ? "MEMORY" : name_; }

  // Drops table name when the side ends, whatever the test left.
  void DropAtEnd(const std::string& name) { made_.push_back(name); }

  Outcome Run(const std::string& text) {
    Outcome outcome;
    try {
      processor_.SetSQLText(text.c_str());
      processor_.Execute();
      outcome.rows_affected = processor_.RowsAffected;
      TQBXSQLCommand* statement = processor_.CurrentStatement();
      TQBXTable* result = statement == nullptr ? nullptr : statement->GetResultDataSet();
      if (result != nullptr) outcome.rows = TableRows(*result);
    } catch (const EQBXException& error) {
      outcome.error = error.Message();
      outcome.error_code = error.NativeError();
    } catch (const std::exception& error) {
      outcome.error = error.what();
    }
    return outcome;
  }

  // The statement that ran last is let go, with its result table.
  void Forget() {
    processor_.SetSQLText("");
    processor_.Execute();
  }

  static Rows TableRows(TQBXTable& table) {
    Rows rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int i = 0; i < table.FieldCount(); ++i) {
        host::TField* field = table.Fields()[i];
        if (i > 0) row += '|';
        row += field->IsNull() ? "NULL" : CellText(field->AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  Storage storage_;
  std::string name_ = "DIFF";  // of a disk side's database
  test::ScratchFolder folder_;
  std::unique_ptr<TQBXDatabase> database_;
  std::vector<std::string> made_;
  TQBXLocalSQLProcessor processor_{nullptr, StandardStatements()};
};

class SqliteSide {
 public:
  SqliteSide() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open failed");
  }
  ~SqliteSide() { sqlite3_close(db_); }
  SqliteSide(const SqliteSide&) = delete;
  SqliteSide& operator=(const SqliteSide&) = delete;

  Outcome Run(const std::string& text) {
    Outcome outcome;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      outcome.error = sqlite3_errmsg(db_);
      return outcome;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += '|';
        const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row += cell == nullptr ? "NULL" : CellText(cell);
      }
      outcome.rows.push_back(row);
    }
    if (rc != SQLITE_DONE) outcome.error = sqlite3_errmsg(db_);
    const bool changes = sqlite3_stmt_readonly(statement) == 0;
    sqlite3_finalize(statement);
    if (changes) outcome.rows_affected = sqlite3_changes(db_);
    return outcome;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qbx::differential
