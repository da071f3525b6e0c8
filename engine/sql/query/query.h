// TQBXQuery: the dataset that runs SQL text against a database. Opening it
// runs every statement of the text and shows the result of the last one as
// its records; ExecSQL runs text whose result nobody reads. Navigation,
// fields, editing and filters of the result are the dataset's.
//
// The query owns its SQL processor while it is prepared; the processor's
// statements own the tables their results read, so the result cursor the
// query holds is freed before the processor, and both go when the query is
// unprepared (closing does that unless Prepare holds the query prepared).
//
//   unprepared --Prepare / Open / ExecSQL--> prepared --Open--> open
//   open --Close--> prepared (Prepare held) or unprepared
//   changing SQL closes and unprepares
//
// Parameters are written ":name" in the text; Params is rebuilt from the
// text when it changes (ParamCheck), keeping the values of the names that
// stay. With a DataSource, each parameter the caller did not bind takes the
// value of the master's field of its name on every run.
//
// Thread safety: a query is used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/cursor_dataset/query_data_link.h"
#include "engine/sql/statements/statement_table.h"
#include "dataset_base/params.h"

namespace qbx {

class TQBXSQLProcessor;

class TQBXQuery : public TQBXDataSet {
 public:
  // The engine's own statements (StandardStatements()).
  explicit TQBXQuery(host::TComponent* owner = nullptr);
  // statements: the classes the statements' first words choose (borrowed;
  // outlives the query).
  TQBXQuery(host::TComponent* owner, const TQBXStatementTable& statements);
  // Disconnects; never raises.
  ~TQBXQuery() override;

  // --- SQL text ----------------------------------------------------------------
  const std::vector<std::string>& SQL() const { return sql_; }
  // Each line followed by a line break.
  std::string SQLText() const;
  // A text that differs closes and unprepares the query first, then takes
  // the lines (one change).
  void SetSQL(const std::vector<std::string>& lines);
  // The text cut into lines at its line breaks.
  void SetSQLText(const std::string& text);

  // --- parameters --------------------------------------------------------------
  host::TParams& Params() { return params_; }
  // Takes the values of the parameters of the same names.
  void SetParams(const host::TParams& params) { params_.AssignValues(params); }
  bool ParamCheck = true;      // rebuild Params when the text changes
  bool RequestLive = false;    // ask for a result that can be edited

  // --- master data source ----------------------------------------------------------
  host::TDataSource* DataSource() const { return data_link_.DataSource(); }
  // Raises the host's DatabaseError "Circular datalinks are not allowed" for
  // a source that shows this query.
  void SetDataSource(host::TDataSource* source);
  // Closes and opens the query again when the master is active (and not
  // entering a key). Called by the data link.
  void RefreshParams();

  // --- running -----------------------------------------------------------------
  // Holds the query prepared until UnPrepare. Raises 30142 for a text
  // shorter than 2 characters, 30141 while a result is open.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return prepared_; }
  // Runs the text; any result is dropped. Raises the host's inactive check
  // while open, 20034 for no SQL lines, and every statement's error.
  void ExecSQL();
  // Rows the last run affected: the processor's while prepared, else the
  // count kept when a run without result was unprepared; -1 when unknown.
  // Raises the host's range error beyond int32.
  std::int32_t RowsAffected() const;

  // --- provider support (query_provider.cpp) --------------------------------------
  void PSExecute() override { ExecSQL(); }
  host::TParams* PSGetParams() override { return &params_; }
  // The one table the text's FROM names; "" for a join or several tables.
  std::string PSGetTableName() override;
  // The order of the text's ORDER BY; null without one.
  std::unique_ptr<host::TIndexDef> PSGetDefaultOrder() override;
  // A text that is not empty becomes the SQL text.
  void PSSetCommandText(const std::string& text) override;
  // A list that is not empty becomes Params; then the query closes.
  void PSSetParams(const host::TParams& params) override;

  // Closes, then unprepares.
  void Disconnect() override;
  // Clearing the last reason of attachment unprepares first.
  void SetDBFlag(int flag, bool on) override;

 protected:
  // Runs the text and opens on the last statement's result.
  void OpenCursor(bool info_query) override;
  // Lets go of the result; the next open runs the text again.
  void DestroyHandle() override;

 private:
  enum class RunResult { kWanted, kIgnored };

  void SQLChanged();
  void SetPrepared(bool value);
  // Raises 30142 for a text shorter than 2 characters.
  void CreateProcessor(const std::string& text);
  void FreeProcessor();
  // Runs the text; with kWanted the last statement's result is kept as
  // BorrowedCursor.
  void Execute(RunResult result);
  void SetParamsFromMaster();
  // Raises 30289 for a parameter type the engine has no type for.
  void BindParamsAndRun(RunResult result);

  const TQBXStatementTable& statements_;        // borrowed
  std::vector<std::string> sql_;
  host::TParams params_;
  TQBXQueryDataLink data_link_;
  std::unique_ptr<TQBXSQLProcessor> processor_;  // while prepared
  // The last run's result; its table belongs to the processor's statement,
  // so it is freed first.
  std::unique_ptr<TQBXCursor> result_cursor_;
  bool prepared_ = false;
  bool no_result_ = false;             // the last run returned no cursor
  std::int32_t kept_rows_affected_ = -1;
};

}  // namespace qbx
