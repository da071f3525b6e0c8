// TQBXReadAheadRun: how many records a cursor's next run of read-ahead
// reads (read_ahead.h). A walk that uses each run up reads twice as far the
// next time, up to the longest run. A run the cursor drops before using it
// up (an edit, a post, a jump) was read in vain: the next one reads about
// twice as far as the cursor got into it, nothing when it got nowhere. A
// walk that changes every record it steps onto, committing each, thus reads
// no whole run of records after every commit only to drop it, while a walk
// that stops changing grows its runs again from one record.
//
// Thread safety: one per read-ahead, used by the cursor's thread.
#pragma once

#include <algorithm>
#include <cstddef>

namespace qbx {

class TQBXReadAheadRun {
 public:
  // Taking and giving back the table's shared lock (three byte-lock calls
  // when no other process is in the way, five when one is) costs about as
  // much as reading twenty to thirty records: a first run of that size
  // costs a reader who stops at once about one locking more, and spares one
  // who walks on the lockings of the smaller runs.
  static constexpr std::size_t kFirst = 32;
  static constexpr std::size_t kLongest = 256;

  // Records the next run reads; 0: none this time.
  std::size_t Next() const { return next_; }
  // A run of Next() records was read (none when Next() was 0).
  void Read() { next_ = next_ == 0 ? 1 : std::min(next_ * 2, kLongest); }
  // The records held were dropped when the cursor had been handed handed of
  // the held ones.
  void Dropped(std::size_t handed, std::size_t held) {
    if (handed < held) next_ = std::min(handed * 2, kLongest);
  }
  // A new walk: the cursor went elsewhere, or the table changed under it.
  void Restart() { next_ = kFirst; }

 private:
  std::size_t next_ = kFirst;  // records the next run reads
};

}  // namespace qbx
