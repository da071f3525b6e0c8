// What committing a walk's pending posts is expected to take, learnt from the
// commits the walk has made, so that a slice stops while its time can still
// hold the commit that ends it.
//
// A commit writes the pages its records changed, so its time grows with its
// records: the estimate is a time per record. It follows the dearest recent
// commit at once and forgets it commit by commit, since a commit is now and
// then far dearer than the others (the file grew and was flushed) and the
// walk should not stay cautious for long after one.
#pragma once

#include <chrono>

namespace stats {

class CommitCost {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // A commit's time is spread over at least this many records: a commit of
  // a few takes mostly the commit's own fixed work, and its time per record
  // would make the walk stop far too early.
  static constexpr int kFewestRecordsPerCommit = 16;

  // The expected time of committing records posts. Before the walk has
  // learnt anything, a post is guessed to cost guess_per_record to commit.
  Duration Of(int records, Duration guess_per_record) const;
  // A commit of records posts took took; an empty one teaches nothing.
  void Committed(int records, Duration took);

 private:
  Duration per_record_{0};  // learnt time per committed record
  bool learnt_ = false;     // whether a commit has taught per_record_ yet
};

}  // namespace stats
