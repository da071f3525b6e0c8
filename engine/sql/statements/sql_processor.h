// The abstract SQL processor that a query component owns: it runs the SQL
// text with the query's parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/cursor/cursor.h"
#include "engine/core/sql_text/sql_params.h"

namespace qbx {

class TQBXQuery;

class TQBXSQLProcessor {
 public:
  // owner_query is the query component (borrowed; may be null in tests).
  explicit TQBXSQLProcessor(TQBXQuery* owner_query) : OwnerQuery(owner_query) {}
  TQBXSQLProcessor(const TQBXSQLProcessor&) = delete;
  TQBXSQLProcessor& operator=(const TQBXSQLProcessor&) = delete;
  virtual ~TQBXSQLProcessor() = default;

  // Runs the SQL text; the cursor of the last statement that made one, or
  // null. Base: RowsAffected 0 and no cursor.
  virtual std::unique_ptr<TQBXCursor> ExecuteStatements();
  // Runs the SQL text for a caller that wants no cursor (it reads a result,
  // if at all, where the statement keeps it): whether the last statement
  // made one. Base: ExecuteStatements made one.
  virtual bool RunStatements() { return ExecuteStatements() != nullptr; }
  bool Execute() { return RunStatements(); }
  // Takes the text up to its first zero character.
  void SetSQLText(const char* text) { SQLText = text != nullptr ? text : ""; }

  TQBXQuery* OwnerQuery;              // borrowed
  bool ResultReadOnly = false;        // set by the statements
  bool RequestLive = false;
  bool InMemory = false;
  std::int64_t RowsAffected = 0;
  std::string SQLText;
  TQBXSQLParams Params;               // owned
};

}  // namespace qbx
