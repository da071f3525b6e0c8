// Record buffers, reads, bookmarks, record count and number, and refresh of
// TQBXDataSet: the host's buffer protocol over the cursor.
#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"

namespace qbx {

namespace {

// Restores a cursor's position when it leaves scope, whatever happened meanwhile.
class SavedCursorPosition {
 public:
  // The guard owns the saved position from construction on. Copying is disabled because two guards
  // would restore and free the same position twice.
  explicit SavedCursorPosition(TQBXCursor& cursor)
      : cursor_(cursor), position_(cursor.SavePosition()) {}
  SavedCursorPosition(const SavedCursorPosition&) = delete;
  SavedCursorPosition& operator=(const SavedCursorPosition&) = delete;
  ~SavedCursorPosition() {
    // The restore still needs the saved position, so the release comes second.
    cursor_.RestorePosition(*position_);
    cursor_.FreePosition(position_);
  }

 private:
  TQBXCursor& cursor_;
  TQBXCursorPositionPtr position_;
};

// Setting the id alone would not be enough: with an end flag still set, GetRecord would not take
// up the record the host shows.
void MoveTo(TQBXCursor& cursor, const TQBXRecordID& id) {
  cursor.RecordID = id;
  cursor.AtBOF = false;
  cursor.AtEOF = false;
}

}  // namespace

// Ownership passes to the host with release(); FreeRecordBuffer wraps the same pointer in a
// QBXMemPtr again, whose destructor returns the block.
host::TRecordBuffer TQBXDataSet::AllocRecordBuffer() {
  return CursorOrRaise(10052).AllocRecordBuffer().release();
}

void TQBXDataSet::FreeRecordBuffer(host::TRecordBuffer& buffer) {
  // The host frees its ring after the cursor is gone; the memory manager
  // needs no cursor to take a block back.
  QBXMemPtr block(buffer);
  buffer = nullptr;
}

int TQBXDataSet::GetRecordSize() {
  CursorOrRaise(10055);
  const std::int32_t size = Layout().RecordSize();
  // The host addresses record bytes with 16-bit offsets.
  if (size >= 65536) throw ERangeError();
  return size;
}

void TQBXDataSet::InternalInitRecord(host::TRecordBuffer buffer) {
  CursorOrRaise(10047).InitRecord(buffer, true);
}

void TQBXDataSet::InitRecord(host::TRecordBuffer buffer) {
  host::TDataSet::InitRecord(buffer);
  const TQBXRecordLayout layout = Layout();
  // Flag and id are written after the base class has run, so its initialisation cannot overwrite
  // them. The placeholder id marks a record that has no place in the table yet.
  layout.SetBookmarkFlag(buffer, host::bfInserted);
  layout.SetRecordID(buffer, kUnpostedRecordID);
}

void TQBXDataSet::ClearCalcFields(host::TRecordBuffer buffer) {
  if (buffer == nullptr) throw EQBXException::Create(10039, "Nil pointer occured");
  CursorOrRaise(10040);
  std::memset(Layout().CalcFields(buffer), 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// Serves the host's reads in three steps: settle where the cursor stands, read or reuse a record,
// then stamp calculated fields, id and bookmark flag into the buffer. The cursor keeps pointing at
// the given buffer afterwards, and GetRecord's own flags are used up by the call.
host::TGetResult TQBXDataSet::GetRecord(host::TRecordBuffer buffer, host::TGetMode mode,
                                        bool do_check) {
  TQBXCursor& cursor = CursorOrRaise(10041);
  const TQBXRecordLayout layout = Layout();
  // After a post, Locate or FindRecord the wanted record already lies in the cursor's buffer, so a
  // read of the current record copies it instead of reading again. A next or prior read must still
  // move the cursor and never takes this path.
  const bool copied =
      (JustPosted || found_record_held_) && mode == host::gmCurrent && cursor.RecordBuffer != nullptr;
  if (copied && cursor.RecordBuffer != buffer) {
    std::memcpy(buffer, cursor.RecordBuffer, static_cast<std::size_t>(layout.RecordSize()));
  }
  cursor.RecordBuffer = buffer;
  // The cursor may have been moved since the host last read, so it is put back on the shown record
  // first. This is skipped after SetRecNo, whose new position would be lost, and at either end,
  // where a next or prior read has to start from outside the records.
  if (!RecNoJustSet && !copied && !cursor.AtBOF && !cursor.AtEOF && Active() &&
      ActiveBuffer() != nullptr && CurrentRecord() >= 0 &&
      CurrentRecord() < BufferedRecordCount()) {
    // The cursor goes on from the record the host shows.
    cursor.RecordID = layout.RecordID(Buffer(CurrentRecord()));
  }
  std::uint8_t result = kGetRecordOk;
  if (!copied) {
    // Indexed by the host's mode, so the entries must stay in the order current, next, prior.
    static constexpr std::uint8_t kDirection[] = {kGetCurrent, kGetNext, kGetPrior};
    result = cursor.GetRecord(kDirection[mode]);
  }
  // The three flags hold for one read only. Left set, they would make a later read reuse an
  // outdated buffer or start from the wrong record.
  JustPosted = false;
  found_record_held_ = false;
  RecNoJustSet = false;
  switch (result) {
    case kGetRecordOk:
      // Without calculated fields there is nothing behind the record to clear.
      if (CalcFieldsSize() > 0) ClearCalcFields(buffer);
      GetCalcFields(buffer);
      // The id is taken after the read, because a next or prior read changes it.
      layout.SetRecordID(buffer, cursor.RecordID);
      layout.SetBookmarkFlag(buffer, host::bfCurrent);
      return host::grOK;
    case kGetRecordBOF:
      return host::grBOF;
    case kGetRecordEOF:
      return host::grEOF;
    default:
      if (do_check) throw EQBXException::Create(10026, "Cannot retreive record");
      return host::grError;
  }
}

bool TQBXDataSet::GetCurrentRecord(host::TRecordBuffer buffer) {
  if (cursor_ == nullptr || IsEmpty() || ActiveBuffer() == nullptr) return false;
  // A record being inserted carries another flag and has nothing in the table to read, so the call
  // reports false.
  if (Layout().BookmarkFlag(ActiveBuffer()) != host::bfCurrent) return false;
  UpdateCursorPos();
  cursor_->RecordBuffer = buffer;
  return cursor_->GetRecord(kGetCurrent) == kGetRecordOk;
}

void TQBXDataSet::InternalFirst() { CursorOrRaise(10044).SetBOF(); }

void TQBXDataSet::InternalLast() { CursorOrRaise(10045).SetEOF(); }

void TQBXDataSet::InternalSetToRecord(host::TRecordBuffer buffer) {
  CursorOrRaise(10046);
  // The record id sits in the buffer right at DataSize(), in the form LoadRecordID expects, so
  // that address serves as the bookmark.
  InternalGotoBookmark(buffer + Layout().DataSize());
}

void TQBXDataSet::InternalGotoBookmark(const std::uint8_t* bookmark) {
  MoveTo(CursorOrRaise(10046), LoadRecordID(bookmark));
}

host::TBookmarkFlag TQBXDataSet::GetBookmarkFlag(host::TRecordBuffer buffer) {
  CursorOrRaise(10034);
  const std::uint8_t flag = Layout().BookmarkFlag(buffer);
  // A flag byte above the last known value is reported as a current record rather than cast to an
  // invalid enum value.
  return flag <= host::bfInserted ? static_cast<host::TBookmarkFlag>(flag) : host::bfCurrent;
}

void TQBXDataSet::SetBookmarkFlag(host::TRecordBuffer buffer, host::TBookmarkFlag flag) {
  CursorOrRaise(10035);
  if (flag <= host::bfInserted) Layout().SetBookmarkFlag(buffer, flag);
}

void TQBXDataSet::GetBookmarkData(host::TRecordBuffer buffer, std::uint8_t* data) {
  CursorOrRaise(10036);
  StoreRecordID(data, Layout().RecordID(buffer));
}

void TQBXDataSet::SetBookmarkData(host::TRecordBuffer buffer, const std::uint8_t* data) {
  CursorOrRaise(10037);
  if (data != nullptr) Layout().SetRecordID(buffer, LoadRecordID(data));
}

bool TQBXDataSet::BookmarkValid(const std::uint8_t* bookmark) {
  if (bookmark == nullptr) return false;
  TQBXCursor& cursor = CursorOrRaise(10054);
  // The check needs the cursor on the bookmark's record; the guard puts it back on return or
  // exception.
  SavedCursorPosition saved(cursor);
  cursor.RecordID = LoadRecordID(bookmark);
  return cursor.BookmarkValid();
}

// Orders bookmarks by record number in the cursor's present order: numbers 3 and 7 give -1. A null
// bookmark sorts after others, while one that is no longer valid counts as -1 and sorts before
// valid ones; two invalid ones compare equal.
int TQBXDataSet::CompareBookmarks(const std::uint8_t* b1, const std::uint8_t* b2) {
  if (b1 == nullptr && b2 == nullptr) return 0;
  if (b1 == nullptr) return 1;
  if (b2 == nullptr) return -1;
  TQBXCursor& cursor = CursorOrRaise(10057);
  std::uint8_t* const held_buffer = cursor.RecordBuffer;
  SavedCursorPosition saved(cursor);
  QBXMemPtr scratch = cursor.AllocRecordBuffer();
  // Declared after scratch so that it runs first on exit: the cursor gets its own buffer back
  // before scratch is freed and before the position is restored.
  ScopeExit buffer_back([&cursor, held_buffer] { cursor.RecordBuffer = held_buffer; });
  cursor.RecordBuffer = scratch.get();
  auto record_number = [&cursor](const std::uint8_t* bookmark) -> std::int64_t {
    MoveTo(cursor, LoadRecordID(bookmark));
    return cursor.BookmarkValid() ? cursor.GetRecNo() : -1;
  };
  const std::int64_t n1 = record_number(b1);
  const std::int64_t n2 = record_number(b2);
  if (n1 == n2) return 0;
  return n1 > n2 ? 1 : -1;
}

int TQBXDataSet::GetRecordCount() {
  if (cursor_ == nullptr) return 0;
  return static_cast<int>(static_cast<std::uint32_t>(cursor_->GetRecordCount()));
}

int TQBXDataSet::GetRecNo() {
  TQBXCursor& cursor = CursorOrRaise(10043);
  // A record being inserted has no number yet. Otherwise the cursor is moved to the active record
  // and stays there after the call.
  if (State() == host::dsInsert) return -1;
  std::uint8_t* buffer = ActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  cursor.RecordBuffer = buffer;
  MoveTo(cursor, Layout().RecordID(buffer));
  return static_cast<int>(static_cast<std::uint32_t>(cursor.GetRecNo()));
}

void TQBXDataSet::SetRecNo(int value) {
  TQBXCursor& cursor = CursorOrRaise(10042);
  DoBeforeScroll();
  cursor.SetRecNo(static_cast<std::int64_t>(value));
  // Must be set before Resync, whose first GetRecord would otherwise return the cursor to the
  // record shown before.
  RecNoJustSet = true;
  Resync(host::rmCenter);
  DoAfterScroll();
}

void TQBXDataSet::InternalRefresh() {
  // Both flags refer to the state before the refresh; cleared, they force the next read to go
  // through the cursor.
  RecNoJustSet = false;
  JustPosted = false;
  if (cursor_ == nullptr) return;
  DataEvent(host::deDataSetChange);
  cursor_->ClearFilter();
  if (Filtered()) ApplyFilter();
  // Whether the cursor's record is still there, read into a buffer of the
  // call's own: the host may have freed the one the cursor last used.
  bool current_readable = false;
  if (cursor_->RecordBuffer != nullptr) {
    std::uint8_t* const held_buffer = cursor_->RecordBuffer;
    QBXMemPtr scratch = cursor_->AllocRecordBuffer();
    ScopeExit buffer_back([this, held_buffer] { cursor_->RecordBuffer = held_buffer; });
    cursor_->RecordBuffer = scratch.get();
    current_readable = cursor_->GetRecord(kGetCurrent) == kGetRecordOk;
  }
  // If the record has gone or no longer passes the filter, or no buffer was ever set, reading
  // starts again from the beginning.
  if (!current_readable) cursor_->SetBOF();
}

bool TQBXDataSet::GetIsIndexField(host::TField* field) {
  const int number = field->FieldNo();
  if (number <= 0) return false;
  for (const std::uint16_t index_field : IndexFieldNumbers) {
    if (index_field == number) return true;
  }
  return false;
}

std::array<std::uint8_t, 8> TQBXDataSet::GetCurrentRecordID() const {
  const TQBXCursor& cursor = CursorOrRaise(11352);
  // The id fills the front, followed by one byte for each end flag; bytes not written stay zero.
  // Two positions with the same id still differ if one is at an end.
  std::array<std::uint8_t, 8> position{};
  StoreRecordID(position.data(), cursor.RecordID);
  position[kRecordIDSize] = cursor.AtBOF ? 1 : 0;
  position[kRecordIDSize + 1] = cursor.AtEOF ? 1 : 0;
  return position;
}

}  // namespace qbx
