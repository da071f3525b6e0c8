// One process's connection to a database file through the database and
// query components, as the manager and tvn_sql use the engine: statements,
// transactions retried after a refused lock, and the reads that tell a
// table's storage, its primary index and its count apart.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/lock_params.h"
#include "engine/sql/query/query.h"
#include "dataset_base/field.h"

namespace qbx::process_testing {

// id -> k, the rows a table t (id INTEGER PRIMARY KEY, k INTEGER) must hold.
using RowModel = std::map<std::int64_t, std::int64_t>;

enum class FileStart { kOpen, kCreate };

inline constexpr std::int32_t kTestLockDelay = 10;     // ms after a refused try
inline constexpr std::int32_t kTestLockRetries = 500;

class SqlConnection {
 public:
  // name: the database component's name, one per connection of a process.
  SqlConnection(const std::string& path, const std::string& name,
                FileStart start = FileStart::kOpen) {
    StartEngine();
    database_.SetDatabaseName(name);
    database_.SetDatabaseFileName(path);
    // Short sleeps between tries keep a round short; the tries' count keeps
    // the patience of the default parameters (about 5 s in all).
    database_.LockParams().SetDelay(kTestLockDelay);
    database_.LockParams().SetRetryCount(kTestLockRetries);
    if (start == FileStart::kCreate) database_.CreateDatabase();
    database_.Open();
    query_.ParamCheck = false;
    query_.SetDatabaseName(name);
  }
  ~SqlConnection() {
    try {
      query_.Close();
      if (database_.InTransaction()) database_.Rollback();
      database_.Close();
    } catch (...) {
      // A test that got here with an error open reports that error.
    }
  }
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs a statement without a result; the rows it changed.
  std::int64_t Execute(const std::string& text) {
    query_.SetSQLText(text);
    query_.ExecSQL();
    return query_.RowsAffected();
  }

  // Every row of a SELECT, each as its values joined by ",".
  std::vector<std::string> Rows(const std::string& text) {
    query_.SetSQLText(text);
    query_.Open();
    std::vector<std::string> rows;
    host::TFields& fields = query_.Fields();
    for (query_.First(); !query_.Eof(); query_.Next()) {
      std::string row;
      for (int i = 0; i < fields.Count(); ++i) {
        if (i > 0) row += ",";
        row += fields[i]->IsNull() ? std::string("NULL") : fields[i]->AsString();
      }
      rows.push_back(row);
    }
    query_.Close();
    return rows;
  }

  // Runs the statements as one transaction, starting again after a refusal
  // or a failed commit, up to tries times; the native code of the last
  // failure (kHostError for the dataset layer's), 0 once it committed.
  std::int32_t RunTransaction(const std::vector<std::string>& statements, int tries) {
    std::int32_t code = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
      try {
        database_.StartTransaction();
        for (const std::string& statement : statements) Execute(statement);
        database_.Commit(false);
        return 0;
      } catch (const EQBXException& error) {
        code = error.NativeError();
        last_error_ = error.Message();
      } catch (const std::exception& error) {
        code = kHostError;
        last_error_ = error.what();
      }
      try {
        query_.Close();
        if (database_.InTransaction()) database_.Rollback();
      } catch (const EQBXException& error) {
        return error.NativeError();
      }
    }
    return code;
  }

  TQBXDatabase& Database() { return database_; }
  // The message of the last failure RunTransaction met.
  const std::string& LastError() const { return last_error_; }

  // RunTransaction's code for a failure the dataset layer raised.
  static constexpr std::int32_t kHostError = -1;

 private:
  TQBXDatabase database_;
  TQBXQuery query_;
  std::string last_error_;
};

// What a table t (id, k) holds, read three ways: its storage in order of
// id, each row found through the primary index, and COUNT(*).
struct TableReadings {
  std::vector<std::string> scanned;  // "id,k" of every stored row, sorted by id
  std::vector<std::string> indexed;  // "id,k" of each model row found by its key
  std::int64_t count = -1;
};

inline std::string RowText(std::int64_t id, std::int64_t k) {
  return std::to_string(id) + "," + std::to_string(k);
}

inline std::vector<std::string> ModelRows(const RowModel& model) {
  std::vector<std::string> rows;
  for (const auto& [id, k] : model) rows.push_back(RowText(id, k));
  return rows;
}

// ids: the keys looked up through the index (the model's and the deleted).
inline TableReadings ReadTable(SqlConnection& connection, const std::vector<std::int64_t>& ids) {
  TableReadings readings;
  // Without a condition the rows come from storage, not through an index.
  std::map<std::int64_t, std::string> stored;
  for (const std::string& row : connection.Rows("SELECT id, k FROM t")) {
    stored[std::stoll(row.substr(0, row.find(',')))] = row;
  }
  for (const auto& [id, row] : stored) readings.scanned.push_back(row);
  for (std::int64_t id : ids) {
    for (const std::string& row :
         connection.Rows("SELECT id, k FROM t WHERE id = " + std::to_string(id))) {
      readings.indexed.push_back(row);
    }
  }
  const std::vector<std::string> count = connection.Rows("SELECT COUNT(*) FROM t");
  if (count.size() == 1) readings.count = std::stoll(count.front());
  return readings;
}

}  // namespace qbx::process_testing
