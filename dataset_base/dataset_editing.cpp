// Editing in TDataSet: Edit, Insert, Append, Post, Cancel, Delete, the
// record-adding calls and the browse-mode check.
#include <algorithm>

#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"

namespace host {

// Takes the dataset from browsing into an edit or a new record and back again. Insert and Append
// share BeginInsertAppend and EndInsertAppend and differ in where they place the new buffer in the
// window. Post, Cancel and Delete return to dsBrowse and let Resync read the window again around
// the descendant's cursor. Steps on a stored record call UpdateCursorPos first, because reading
// the window may have left that cursor on another record.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (record_count_ == 0) return Append();
  CheckBrowseMode();
  if (!GetCanModify()) throw DatabaseError("Cannot modify a read-only dataset", this);
  if (BeforeEdit) BeforeEdit(*this);
  UpdateCursorPos();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  if (AfterEdit) AfterEdit(*this);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) throw DatabaseError("Cannot modify a read-only dataset", this);
  if (BeforeInsert) BeforeInsert(*this);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A refused new record leaves no half-made record behind.
    RemoveInsertedBuffer();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Values set while DoOnNewRecord ran do not count as changes, so CheckBrowseMode cancels an
  // untouched new record instead of posting it.
  modified_ = false;
  DataEvent(deDataSetChange);
  if (AfterInsert) AfterInsert(*this);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The cursor stays on the record the new one goes before.
  UpdateCursorPos();
  const int insert_at = record_count_ == 0 ? 0 : active_record_;
  // Brings the spare buffer to the insert position: with three records and active_record_ 1, [A,
  // B, C, spare] becomes [A, spare, B, C]. If the window holds only three, record_count_ stays 3
  // and C's buffer becomes the spare one.
  std::rotate(buffers_.begin() + insert_at, buffers_.begin() + record_count_,
              buffers_.begin() + record_count_ + 1);
  if (record_count_ < buffer_count_) ++record_count_;
  active_record_ = insert_at;
  // The record under the cursor moved up one index; if that pushed it out of a full window, the
  // position counts as unknown.
  current_record_ = insert_at + 1 < record_count_ ? insert_at + 1 : -1;
  InitRecord(ActiveBuffer());
  InternalInsert();
  bof_ = false;
  eof_ = false;
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  // Replaces the bfInserted flag from InitRecord, so that SetCurrentRecord answers this buffer
  // with InternalLast and GetPriorRecords reads backwards from the end.
  SetBookmarkFlag(buffer, bfEOF);
  record_count_ = 1;
  InternalLast();
  current_record_ = -1;
  // The last records before the new one fill the rest of the window.
  GetPriorRecords();
  InternalInsert();
  bof_ = false;
  eof_ = true;
  EndInsertAppend();
}

// Undoes the buffer placement of Insert or Append by rotating the active buffer behind the
// window's records. The active record must be the inserted one, or a stored record drops out of
// the window.
void TDataSet::RemoveInsertedBuffer() {
  if (record_count_ == 0) return;
  std::rotate(buffers_.begin() + active_record_, buffers_.begin() + active_record_ + 1,
              buffers_.begin() + record_count_ + 1);
  --record_count_;
  active_record_ = std::clamp(active_record_, 0, std::max(record_count_ - 1, 0));
  // Reading the window's other records moved the cursor; the record that
  // now is active is where the dataset goes on from.
  CursorPosChanged();
  UpdateCursorPos();
}

void TDataSet::Post() {
  UpdateRecord();
  // In dsSetKey the base version stops here after UpdateRecord; finishing the key is left to an
  // override.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  if (BeforePost) BeforePost(*this);
  // An inserted record is not stored yet, so there is nothing to put the cursor on.
  if (state_ == dsEdit) UpdateCursorPos();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  // An error that leaves CheckOperation skips this, so the edit stays open and can be corrected or
  // cancelled.
  SetState(dsBrowse);
  Resync(0);
  if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  if (BeforeCancel) BeforeCancel(*this);
  const bool inserting = state_ == dsInsert;
  if (!inserting) UpdateCursorPos();
  InternalCancel();
  // Has to come before Resync, which takes the row to keep from active_record_.
  if (inserting) RemoveInsertedBuffer();
  SetState(dsBrowse);
  Resync(0);
  if (AfterCancel) AfterCancel(*this);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) return Cancel();
  if (record_count_ == 0) {
    throw DatabaseError("Cannot perform this operation on an empty dataset", this);
  }
  DataEvent(deCheckBrowseMode);
  if (BeforeDelete) BeforeDelete(*this);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  CursorPosChanged();
  // If the current position yields no record after the delete, Resync takes the next one, then the
  // prior one, and otherwise empties the window.
  Resync(0);
  if (AfterDelete) AfterDelete(*this);
  DoAfterScroll();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) { AddRecord(values, false); }

void TDataSet::AppendRecord(const std::vector<Variant>& values) { AddRecord(values, true); }

void TDataSet::AddRecord(const std::vector<Variant>& values, bool append) {
  if (append) {
    Append();
  } else {
    Insert();
  }
  try {
    const int count = std::min(static_cast<int>(values.size()), fields_.Count());
    for (int i = 0; i < count; ++i) {
      // Empty values and fields beyond the list keep what the new record started with: two values
      // for five fields leave the last three alone.
      if (values[i].kind() != Variant::Kind::Empty) fields_[i]->SetAsVariant(values[i]);
    }
    if (BeforePost) BeforePost(*this);
    InternalAddRecord(ActiveBuffer(), append);
  } catch (...) {
    // The state is still dsInsert here, so Cancel also takes the unfinished buffer out of the
    // window.
    Cancel();
    throw;
  }
  SetState(dsBrowse);
  CursorPosChanged();
  Resync(0);
  if (AfterPost) AfterPost(*this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Controls may hold input that has not reached the fields yet, so modified_ is tested only
      // after they have delivered it.
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) return;
  DataEvent(deUpdateRecord);
}

}  // namespace host
