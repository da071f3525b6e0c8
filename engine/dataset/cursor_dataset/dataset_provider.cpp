// TQBXDataSet: the operations a data provider calls, transactions and
// statements of the dataset's database.
#include <utility>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/cursor_dataset/provider_statements.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "dataset_base/database_error.h"

namespace qbx {

namespace {

// A local static is built on first use, so a runner can be registered from another file's static
// initialiser whatever the initialisation order.
TQBXProviderStatementRunner& RegisteredRunner() {
  static TQBXProviderStatementRunner runner;
  return runner;
}

}  // namespace

void RegisterProviderStatementRunner(TQBXProviderStatementRunner runner) {
  RegisteredRunner() = std::move(runner);
}

const TQBXProviderStatementRunner& ProviderStatementRunner() { return RegisteredRunner(); }

// Asks the open cursor's session first, then the attached database, and last the default session's
// database of the same name. With none of them the answer is false.
bool TQBXDataSet::PSInTransaction() {
  if (Cursor() != nullptr && Cursor()->Session != nullptr) return Cursor()->Session->InTransaction();
  TQBXDatabase* database = Database();
  if (database == nullptr) {
    TQBXSession* session = Sessions().DefaultSession();
    if (session != nullptr) database = session->FindDatabase(DatabaseName());
  }
  return database != nullptr && database->InTransaction();
}

void TQBXDataSet::PSStartTransaction() {
  // The flag is raised before Database() is used and lowered here only if the start fails. After a
  // successful start it stays up until PSEndTransaction.
  SetDBFlag(kDBFlagProviderTransaction, true);
  try {
    Database()->StartTransaction();
  } catch (...) {
    SetDBFlag(kDBFlagProviderTransaction, false);
    throw;
  }
}

void TQBXDataSet::PSEndTransaction(bool commit) {
  // Detached whatever the end raises: a failed commit leaves nothing to end.
  ScopeExit detach([this] { SetDBFlag(kDBFlagProviderTransaction, false); });
  if (Database() == nullptr) return;
  if (commit) {
    Database()->Commit(true);
  } else {
    Database()->Rollback();
  }
}

bool TQBXDataSet::PSUpdateRecord(host::TUpdateKind kind, host::TDataSet& delta) {
  if (!OnUpdateRecord) return false;
  // Starting from failure means that a handler which leaves the action alone counts as not having
  // applied the update.
  host::TUpdateAction action = host::uaFail;
  OnUpdateRecord(delta, kind, action);
  return action == host::uaApplied;
}

int TQBXDataSet::PSExecuteStatement(const std::string& sql, const host::TParams& params,
                                    std::unique_ptr<host::TDataSet>* result_set) {
  const TQBXProviderStatementRunner& runner = ProviderStatementRunner();
  if (!runner) throw host::DatabaseError("No query component can run the statement", this);
  // Inside a provider transaction the flag is already up and must survive the statement; only a
  // flag raised here is lowered again, also when the runner throws.
  const bool was_attached = DBFlag(kDBFlagProviderTransaction);
  SetDBFlag(kDBFlagProviderTransaction, true);
  ScopeExit restore([this, was_attached] {
    if (!was_attached) SetDBFlag(kDBFlagProviderTransaction, false);
  });
  return runner(*this, sql, params, result_set);
}

}  // namespace qbx
