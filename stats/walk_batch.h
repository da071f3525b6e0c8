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
// Thread safety: used by the thread that owns the components.
#pragma once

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

  // Opens the first transaction on table's connection, when it can.
  explicit WalkBatch(qbx::TQBXTable& table);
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

 private:
  void Start();

  qbx::TQBXDatabase* database_ = nullptr;  // null: records commit one by one
  bool open_ = false;
  int uncommitted_ = 0;  // records posted and not committed (lost once a commit failed)
};

}  // namespace stats
