#include "stats/walk_batch.h"

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/table/table.h"

namespace stats {

WalkBatch::WalkBatch(qbx::TQBXTable& table) {
  qbx::TQBXDatabase* database = table.Database();
  if (database == nullptr || database->InTransaction()) return;
  database_ = database;
  try {
    Start();
  } catch (const qbx::EQBXException&) {
    // No transaction here (a memory database, table locks the connection
    // holds): every post commits at once, as it always did.
    database_ = nullptr;
  }
}

WalkBatch::~WalkBatch() {
  if (!open_) return;
  try {
    database_->Rollback();
  } catch (...) {
    // Closing the connection rolls it back at the latest.
  }
}

void WalkBatch::Start() {
  database_->StartTransaction();
  open_ = true;
}

bool WalkBatch::Posted() {
  if (database_ == nullptr) return true;  // the post committed itself
  if (++uncommitted_ < kRecordsPerCommit) return false;
  Commit();
  Start();
  return true;
}

void WalkBatch::Commit() {
  if (!open_) return;
  open_ = false;
  try {
    database_->Commit(false);
  } catch (...) {
    // The failed commit rolled back, but its transaction stays with the
    // session until Rollback frees it.
    try {
      if (database_->InTransaction()) database_->Rollback();
    } catch (...) {
    }
    throw;
  }
  uncommitted_ = 0;
}

bool WalkBatch::CommitAfterFailure() noexcept {
  try {
    Commit();
  } catch (...) {
    return false;
  }
  return uncommitted_ == 0;
}

}  // namespace stats
