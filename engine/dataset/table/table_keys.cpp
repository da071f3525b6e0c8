// TQBXTable's keys and ranges: key entry into the key buffers, GotoKey and
// its nearest-key form, ranges on the current index, the master/detail range
// and the index columns as fields. record_layout.h draws the key buffers.
#include <cstring>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/dataset/table/table.h"
#include "dataset_base/database_error.h"

namespace qbx {

namespace {

// GotoKey's condition types.

}  // namespace

// --- key entry --------------------------------------------------------------------

std::size_t TQBXTable::KeyBufferSize(std::int32_t code) const {
  // This is also the guard for callers that use Cursor() right after it: without a cursor it
  // throws, and code tells which operation asked.
  if (Cursor() == nullptr) throw EQBXException::Create(code, "Nil pointer occured");
  return static_cast<std::size_t>(Cursor()->KeyBufferSize);
}

// A stored count of 0 means no count was set, so the whole index takes part. On a three-column
// index a count of 2 gives 2, and 0 gives 3.
std::int32_t TQBXTable::KeyColumns(const std::uint8_t* key) const {
  const std::int32_t count = Layout().KeyFieldCount(key);
  return count != 0 ? count : IndexFieldCount;
}

// Opens key entry on buffer n. SetIndexField then writes through the ordinary fields, and
// PostKeyBuffer closes the entry by keeping or undoing what was written.
void TQBXTable::SetKeyBuffer(TQBXKeyBufferIndex n, bool clear) {
  CheckBrowseMode();
  const std::size_t size = KeyBufferSize(10286);
  std::uint8_t* buffer = KeyBuffer(n);
  CurrentKeyBuffer = buffer;
  // The copy must be taken before the clear, since PostKeyBuffer(false) puts these bytes back on
  // Cancel.
  std::memcpy(KeyBuffer(kKeySaved), buffer, size);
  if (clear) InitKeyBuffer(n);
  SetState(host::dsSetKey);
  // Modified() takes over the buffer's own flag, read after any clear, so reopening a key without
  // clearing it and posting it untouched keeps it marked as entered.
  SetModified(Layout().KeyModified(buffer));
  DataEvent(host::deDataSetChange);
}

// Works on CurrentKeyBuffer, so it needs an entry opened by SetKeyBuffer.
void TQBXTable::PostKeyBuffer(bool commit) {
  DataEvent(host::deCheckBrowseMode);
  const std::size_t size = KeyBufferSize(10288);
  if (commit) {
    // SetCursorRange reads this flag later: a bound posted with it unset counts as an open end.
    Layout().SetKeyModified(CurrentKeyBuffer, Modified());
  } else {
    std::memcpy(CurrentKeyBuffer, KeyBuffer(kKeySaved), size);
  }
  SetState(host::dsBrowse);
  DataEvent(host::deDataSetChange);
}

void TQBXTable::Post() {
  TQBXDataSet::Post();
  if (State() == host::dsSetKey) PostKeyBuffer(true);
}

// Key entry ends here without the inherited Cancel, which is left for the other states.
void TQBXTable::Cancel() {
  if (State() == host::dsSetKey) {
    PostKeyBuffer(false);
    return;
  }
  TQBXDataSet::Cancel();
}

// Fills the index columns from the first one on. Fewer values than columns leave the remaining
// columns as they were; one value too many throws in GetIndexField after the earlier ones have
// been written.
void TQBXTable::SetKeyValues(const std::vector<host::Variant>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    SetIndexField(static_cast<int>(i), values[i]);
  }
}

// --- searching by key -----------------------------------------------------------

bool TQBXTable::SeekKey(SearchCondition condition_type, std::int32_t code) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  // Called for its null check alone: the next line dereferences Cursor().
  KeyBufferSize(code);
  TQBXCursor& cursor = *Cursor();
  std::uint8_t* key = KeyBuffer(kKeyLookup);
  cursor.GotoKeyBuffer = key;
  cursor.GotoKeyFieldCount = KeyColumns(key);
  bool found = false;
  try {
    found = cursor.GotoKey(condition_type);
  } catch (...) {
    cursor.GotoKeyBuffer = nullptr;
    cursor.GotoKeyFieldCount = 0;
    throw;
  }
  // Left set, the key would make every later read go through a record set.
  cursor.GotoKeyBuffer = nullptr;
  cursor.GotoKeyFieldCount = 0;
  // A miss returns before the resync, so DoAfterScroll does not run although DoBeforeScroll
  // already has.
  if (!found) return false;
  Resync(host::rmExact | host::rmCenter);
  DoAfterScroll();
  return true;
}

bool TQBXTable::GotoKey() { return SeekKey(SearchCondition::kEqual, 10290); }

void TQBXTable::GotoNearest() {
  // Past the last key there is no nearer record than the end.
  if (!SeekKey(SearchCondition::kGreaterOrEqual, 10290)) Last();
}

// The values go into the lookup key that SeekKey reads. With {7} on an index of two columns, only
// the first column is assigned here.
bool TQBXTable::FindKey(const std::vector<host::Variant>& values) {
  CheckBrowseMode();
  SetKey();
  SetKeyValues(values);
  return GotoKey();
}

void TQBXTable::FindNearest(const std::vector<host::Variant>& values) {
  CheckBrowseMode();
  SetKey();
  SetKeyValues(values);
  GotoNearest();
}

// --- ranges ------------------------------------------------------------------------

bool TQBXTable::SetCursorRange() {
  const std::size_t size = KeyBufferSize(10296);
  std::uint8_t* start = KeyBuffer(kKeyRangeStart);
  std::uint8_t* end = KeyBuffer(kKeyRangeEnd);
  std::uint8_t* current_start = KeyBuffer(kKeyCurrentRangeStart);
  std::uint8_t* current_end = KeyBuffer(kKeyCurrentRangeEnd);
  // Unchanged bounds return false, which lets ApplyRange keep the current record instead of
  // jumping to the first one. Each whole buffer is compared, flags and field count included.
  if (std::memcmp(start, current_start, size) == 0 && std::memcmp(end, current_end, size) == 0) {
    return false;
  }
  std::memcpy(current_start, start, size);
  std::memcpy(current_end, end, size);
  // The cursor keeps the copies: keys entered later change nothing until
  // they are applied. A bound never entered leaves that end open.
  const TQBXRecordLayout layout = Layout();
  Cursor()->SetRange(layout.KeyModified(current_start) ? current_start : nullptr,
                     layout.KeyModified(current_end) ? current_end : nullptr,
                     layout.KeyExclusive(current_start), layout.KeyExclusive(current_end),
                     KeyColumns(current_start), KeyColumns(current_end));
  return true;
}

void TQBXTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) First();
}

void TQBXTable::SetRange(const std::vector<host::Variant>& start,
                         const std::vector<host::Variant>& end) {
  CheckBrowseMode();
  SetRangeStart();
  SetKeyValues(start);
  SetRangeEnd();
  SetKeyValues(end);
  ApplyRange();
}

// The cursor is moved to the current record before the range goes, so that the resync starts from
// that record and not from wherever the cursor last read.
void TQBXTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (ResetCursorRange()) Resync(0);
}

// --- index columns as fields ----------------------------------------------------

host::TField* TQBXTable::GetIndexField(int n) {
  if (n < 0 || n >= IndexFieldCount) throw host::DatabaseError("Field index out of range", this);
  const int field_no = IndexFieldNumbers[static_cast<std::size_t>(n)];
  host::TField* field = Fields().FieldByNumber(field_no);
  if (field == nullptr) {
    throw host::DatabaseError(
        host::FormatText("Cannot access index field '%s'", {FieldDefs()[field_no - 1].Name}), this);
  }
  return field;
}

void TQBXTable::SetIndexField(int n, const host::Variant& value) {
  GetIndexField(n)->SetAsVariant(value);
}

// --- master/detail ----------------------------------------------------------------

bool TQBXTable::MasterLinkInUse() const {
  return master_link_.Active() && !master_link_.Fields().empty();
}

// Builds an equality range from the master's current values: the start key is filled and then
// copied to the end key. It only prepares the buffers; SetCursorRange hands them to the cursor.
void TQBXTable::SetLinkRanges() {
  const std::size_t size = KeyBufferSize(10299);
  const TQBXRecordLayout layout = Layout();
  std::uint8_t* start = KeyBuffer(kKeyRangeStart);
  // The temporary state directs the field writes below into CurrentKeyBuffer instead of a record.
  // It has to be undone on both exits.
  const host::TDataSetState old_state = SetTempState(host::dsSetKey);
  try {
    CurrentKeyBuffer = start;
    InitKeyBuffer(kKeyRangeStart);
    // Marked as entered even when the master's values are all null; otherwise SetCursorRange would
    // treat both ends as open and the detail would show every record.
    layout.SetKeyModified(start, true);
    const std::vector<host::TField*>& master_fields = master_link_.Fields();
    for (std::size_t i = 0; i < master_fields.size(); ++i) {
      const host::TField* master = master_fields[i];
      host::TField* column = GetIndexField(static_cast<int>(i));
      if (master->IsNull()) {
        column->Clear();
      } else if (master->DataType() == host::ftLargeint) {
        column->SetAsLargeInt(master->AsLargeInt());
      } else {
        column->SetAsVariant(master->AsVariant());
      }
    }
    // Limits the comparison to the linked columns. Two master fields on a three-column index give
    // a count of 2, so the third column may hold anything.
    layout.SetKeyFieldCount(start, static_cast<std::int32_t>(master_fields.size()));
  } catch (...) {
    RestoreState(old_state);
    throw;
  }
  RestoreState(old_state);
  std::memcpy(KeyBuffer(kKeyRangeEnd), start, size);
}

// Unlike MasterChanged, this does not move to the first record, so positioning is left to the
// caller.
void TQBXTable::CheckMasterRange() {
  if (!MasterLinkInUse()) return;
  SetLinkRanges();
  SetCursorRange();
}

void TQBXTable::MasterChanged() {
  // A closed detail takes the master's range when it opens (CursorOpened).
  if (!Active()) return;
  CheckBrowseMode();
  SetLinkRanges();
  ApplyRange();
}

void TQBXTable::MasterDisabled() {
  if (Active()) CancelRange();
}

// The link columns are filled before the inherited step, which therefore already sees a new detail
// record that belongs to the current master.
void TQBXTable::DoOnNewRecord() {
  if (MasterLinkInUse()) {
    const std::vector<host::TField*>& master_fields = master_link_.Fields();
    for (std::size_t i = 0; i < master_fields.size(); ++i) {
      GetIndexField(static_cast<int>(i))->SetAsVariant(master_fields[i]->AsVariant());
    }
  }
  TQBXDataSet::DoOnNewRecord();
}

}  // namespace qbx
