// What a dataset offers a data provider that reads it and resolves changes
// to it through SQL: the provider asks for the table and key fields, sets
// the command text and parameters, runs statements and brackets its
// changes in a transaction. Every dataset has these operations; the base
// answers here are the host's, which the engine's datasets override.
//
// Nothing in the manager is such a provider; the operations are reached by
// whatever code holds a dataset.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset_base/data_types.h"
#include "dataset_base/index_defs.h"

namespace host {

class TDataSet;
class TParams;

// The change a provider applies to one record.
enum TUpdateKind { ukModify, ukInsert, ukDelete };
// What an update handler did with it: uaApplied tells the provider that the
// handler applied the change itself.
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

class TProviderSupport {
 public:
  virtual ~TProviderSupport() = default;

  // Whether the dataset reads a database through SQL. Base: false.
  virtual bool PSIsSQLBased() { return false; }
  // Whether statements can be run against its database. Base: false.
  virtual bool PSIsSQLSupported() { return false; }
  // The text written around an identifier in the SQL the provider makes.
  // Base: a double quote.
  virtual std::string PSGetQuoteChar() { return "\""; }

  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  // Commits, or rolls back when commit is false.
  virtual void PSEndTransaction(bool commit) {}

  // Lets the dataset apply one change of delta itself; true when it did
  // (the provider then writes no SQL for it). Base: false.
  virtual bool PSUpdateRecord(TUpdateKind kind, TDataSet& delta) { return false; }
  // Runs sql with params; the number of rows it affected. With result_set,
  // the dataset that ran the statement is handed over there (the caller
  // owns it). Base: raises DatabaseError.
  virtual int PSExecuteStatement(const std::string& sql, const TParams& params,
                                 std::unique_ptr<TDataSet>* result_set);
  // Runs the dataset's own command. Base: raises DatabaseError.
  virtual void PSExecute();

  // The table the dataset's records come from; "" when it cannot tell.
  virtual std::string PSGetTableName() { return std::string(); }
  // The dataset's parameters; null when it has none. Base: null.
  virtual TParams* PSGetParams() { return nullptr; }
  // Takes parameter values for the dataset's command. Base: PSReset.
  virtual void PSSetParams(const TParams& params) { PSReset(); }
  // Takes the dataset's command (a table name or SQL text). Base: nothing.
  virtual void PSSetCommandText(const std::string& text) {}
  // The order the records come in, as an index definition; null when none.
  // Base: null.
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  // The ';'-separated fields that identify a record. Base: "".
  virtual std::string PSGetKeyFields() { return std::string(); }
  // The dataset's index definitions that have any of the options in types
  // (all of them when types is 0). Base: none.
  virtual std::vector<TIndexDef> PSGetIndexDefs(TIndexOptions types) { return {}; }
  // Brings the dataset back to the start of its records. Base: nothing.
  virtual void PSReset() {}
};

// The index definitions of defs that have any option of types; every one
// when types is 0.
std::vector<TIndexDef> SelectIndexDefs(const TIndexDefs& defs, TIndexOptions types);
// The table a SELECT reads when its FROM names exactly one table (its name
// without brackets or quotes); "" otherwise.
std::string TableNameFromSQL(const std::string& sql);
// The order of the SELECT's ORDER BY as an unnamed index definition: the
// columns (without table qualifiers) in Fields, those sorted DESC also in
// DescFields. Null without ORDER BY.
std::unique_ptr<TIndexDef> IndexForOrderBy(const std::string& sql);

}  // namespace host
