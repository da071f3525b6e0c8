// The posts of a walk committed together instead of one by one: a
// transaction of the walked table's own connection, opened before the first
// record and committed, without a flush (as a single post's commit is), after
// every kRecordsPerCommit records and when the slice ends. Nothing else runs
// on that connection while a slice runs, so a batch holds only the walk's
// posts; the other connections' changes are seen by the next batch.
//
// A connection that cannot open a transaction (one its user already opened,
// a memory database) posts and commits record by record, as without a batch.
//
// Each commit's time teaches the walk's CommitCost, so that a slice can count
// the commit it still owes in its time.
//
// Thread safety: used by the thread that owns the components.
#pragma once

#include <chrono>

#include "stats/commit_cost.h"

namespace qbx {
class TQBXDatabase;
class TQBXTable;
}  // namespace qbx

namespace stats {

class WalkBatch {
 public:
  // Bounds what one transaction holds (its changed pages and their old
  // images), so that a walk over 100,000 players needs no more memory than
  // one over a few hundred.
  static constexpr int kRecordsPerCommit = 512;

  // Opens the first transaction on table's connection, when it can; tells
  // commit_cost what each commit took.
  WalkBatch(qbx::TQBXTable& table, CommitCost& commit_cost);
  // Rolls back a transaction still open (a walk that neither committed nor
  // called CommitAfterFailure); never raises.
  ~WalkBatch();
  WalkBatch(const WalkBatch&) = delete;
  WalkBatch& operator=(const WalkBatch&) = delete;

  // One record was posted. Once the batch is full, commits it and opens the
  // next one, and answers true: every record posted so far is committed.
  // What the commit raises passes on (see Commit).
  bool Posted();
  // Commits what was posted; no transaction stays open. A commit that fails
  // has rolled the whole batch back and raises: the records posted since
  // the last commit keep their old values.
  void Commit();
  // On the way out of a failure: commits what was posted and answers whether
  // every record posted so far is committed (false when this commit or an
  // earlier one failed and rolled its records back). Never raises.
  bool CommitAfterFailure() noexcept;
  // The expected time of committing what is pending with one more record
  // posted (the batch's own commit when that record fills it); zero when
  // each post commits itself. guess_per_record as in CommitCost::Of.
  CommitCost::Duration CommitTimeWithOneMore(CommitCost::Duration guess_per_record) const;
  // What the last commit that succeeded took.
  CommitCost::Duration LastCommitTook() const { return last_commit_took_; }

 private:
  void Start();

  qbx::TQBXDatabase* database_ = nullptr;  // null: records commit one by one
  CommitCost& commit_cost_;                // the walk's, learning from each commit
  bool open_ = false;
  int uncommitted_ = 0;  // records posted and not committed (lost once a commit failed)
  CommitCost::Duration last_commit_took_{0};
};

}  // namespace stats
