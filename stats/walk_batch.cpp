#include "stats/walk_batch.h"

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/table/table.h"

namespace stats {

WalkBatch::WalkBatch(qbx::TQBXTable& table, CommitCost& commit_cost) : commit_cost_(commit_cost) {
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
  const auto start = std::chrono::steady_clock::now();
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
  last_commit_took_ = std::chrono::steady_clock::now() - start;
  commit_cost_.Committed(uncommitted_, last_commit_took_);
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

CommitCost::Duration WalkBatch::CommitTimeWithOneMore(CommitCost::Duration guess_per_record) const {
  if (database_ == nullptr) return CommitCost::Duration::zero();
  return commit_cost_.Of(uncommitted_ + 1, guess_per_record);
}

}  // namespace stats
