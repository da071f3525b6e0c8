// The record-buffer ring and navigation of TDataSet: reads into the ring,
// First, Last, MoveBy, Resync, Refresh and bookmarks.
#include <algorithm>

#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"

namespace host {

// Keeps a window of records over the descendant's single cursor and moves the active record
// through it. GetNextRecord and GetPriorRecord put the cursor on the window's edge, read into the
// spare buffer and bring it into place; First, Last, MoveBy and Resync build on them.
// current_record_ remembers which buffer the cursor is on, so repeated reads in one direction need
// no repositioning. It has to be -1 whenever that position is in doubt, or a needed move would be
// skipped. Moves requested by a caller settle a pending edit through CheckBrowseMode first.
void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  TRecordBuffer buffer = buffers_[index];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

void TDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

// Leaves active_record_ alone even when the ring rotates; the caller adjusts it. In a full window
// of three, reading D turns [A, B, C, D] into [B, C, D, A], and A's buffer is the next spare one.
bool TDataSet::GetNextRecord() {
  if (record_count_ > 0) SetCurrentRecord(record_count_ - 1);
  if (GetRecord(buffers_[record_count_], gmNext, true) != grOK) {
    // A failed read may have moved the cursor off the last buffer.
    CursorPosChanged();
    return false;
  }
  if (record_count_ < buffer_count_) {
    ++record_count_;
  } else {
    // The window is full: its first buffer becomes the spare one.
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + record_count_ + 1);
  }
  current_record_ = record_count_ - 1;
  return true;
}

// Every buffered record moves up one index, so a caller that wants to stay on its record must
// raise active_record_ by one.
bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[record_count_], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // The spare buffer moves to the front; a full window drops its last record.
  std::rotate(buffers_.begin(), buffers_.begin() + record_count_,
              buffers_.begin() + record_count_ + 1);
  if (record_count_ < buffer_count_) ++record_count_;
  current_record_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int read = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++read;
  return read;
}

int TDataSet::GetPriorRecords() {
  int read = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) {
    ++read;
    ++active_record_;
  }
  return read;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  // bof_ is set although the active record is the first one, so a following Prior returns at once.
  // Eof holds as well only when nothing was read.
  bof_ = true;
  eof_ = record_count_ == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  GetPriorRecords();
  // GetPriorRecords raised active_record_ once per record from 0, which is one too many here:
  // three records leave it at 3, while the last index is 2.
  active_record_ = std::max(record_count_ - 1, 0);
  eof_ = true;
  bof_ = record_count_ == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  // Tested after CheckBrowseMode, since posting or cancelling there resyncs and changes both
  // flags. The first Next on the last record returns 0 and sets eof_; another one stops here
  // without scroll events.
  if ((distance > 0 && eof_) || (distance < 0 && bof_) || distance == 0) return 0;
  DoBeforeScroll();
  bof_ = false;
  eof_ = false;
  const int old_record_count = record_count_;
  int scrolled = 0;  // how far the buffered records moved in the ring
  try {
    for (; distance > 0; --distance) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        const bool full = record_count_ == buffer_count_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        // Only a full window shifts its buffers on a forward read. With [A, B, C] full and C
        // active, MoveBy(2) ends at [C, D, E] with scrolled -2 and moved 2.
        if (full) --scrolled;
        active_record_ = record_count_ - 1;
      }
      ++moved;
    }
    for (; distance < 0; ++distance) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        // The new record is at 0: every buffered record moved up by one.
        ++scrolled;
        active_record_ = 0;
      }
      --moved;
    }
  } catch (...) {
    // Some records may already have been read, so controls must redraw from the changed ring
    // before the error goes on.
    DataEvent(deDataSetChange);
    throw;
  }
  // A shift distance describes the change only while the window keeps its size; otherwise controls
  // are told to read everything again.
  if (record_count_ != old_record_count) {
    DataEvent(deDataSetChange);
  } else {
    DataEventInfo info;
    info.distance = scrolled;
    DataEvent(deDataSetScroll, info);
  }
  DoAfterScroll();
  return moved;
}

void TDataSet::Resync(TResyncMode mode) {
  CheckActive();
  TRecordBuffer spare = buffers_[record_count_];
  if (mode & rmExact) {
    CursorPosChanged();
    // Throws before the window is rearranged, so the buffered records and active_record_ stay as
    // they were.
    if (GetRecord(spare, gmCurrent, true) != grOK) throw DatabaseError("Record not found", this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK &&
             GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // The number of records wanted before the current one: by default its present row, so the
  // display does not jump, and with rmCenter and five buffers (5 - 1) / 2 = 2.
  int before = (mode & rmCenter) ? (buffer_count_ - 1) / 2 : std::min(active_record_, buffer_count_ - 1);
  std::swap(buffers_[record_count_], buffers_[0]);
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
  try {
    while (before > 0 && GetPriorRecord()) {
      --before;
      ++active_record_;
    }
    GetNextRecords();
    // When too few records follow, the remaining room is filled from the front, which moves the
    // active record further down the window.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(*this);
  // Reading may have left the cursor on a window edge, and Resync rebuilds around the cursor, not
  // around active_record_.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  if (AfterRefresh) AfterRefresh(*this);
}

TBookmark TDataSet::GetBookmark() {
  // Outside dsBrowse the result is empty too, and GotoBookmark ignores an empty bookmark, so the
  // pair can be used without a check.
  if (state_ != dsBrowse || record_count_ == 0 || bookmark_size_ == 0) return {};
  if (GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return {};
  TBookmark bookmark(bookmark_size_);
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // The window still shows the old place after the cursor jump; a record that cannot be read
  // raises an error instead of landing on a neighbour.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

}  // namespace host
