// Opening and closing, states, data events, fields and controls of TDataSet.
#include "dataset_base/dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset_base/data_source.h"
#include "dataset_base/database_error.h"
#include "dataset_base/date_time.h"

namespace host {

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Data sources outlive nothing of ours: cut them loose first.
  for (TDataSource* source : std::vector<TDataSource*>(data_sources_)) source->SetDataSet(nullptr);
  // The descendant that allocated any buffer still held is gone: its
  // allocator cannot be called from here (it closed the dataset if it could).
  buffers_.clear();
}

void TDataSet::SetActive(bool value) {
  // During loading the wish is only noted, since other properties may still be unread; Loaded acts
  // on it later.
  if (HasState(csLoading)) {
    streamed_active_ = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    OpenDataSet();
  } else {
    CloseDataSet();
  }
}

void TDataSet::Loaded() {
  // Must come first: it clears csLoading, without which SetActive would only note the value again.
  TComponent::Loaded();
  if (streamed_active_) SetActive(true);
}

// Opens in a fixed order: cursor, buffers, first records, and only then the browse state, so data
// sources hear of the dataset once there are records to show. A failure before that point undoes
// the steps taken and rethrows the first error.
void TDataSet::OpenDataSet() {
  if (BeforeOpen) BeforeOpen(*this);
  try {
    OpenCursor(false);
    AllocateBuffers();
    bof_ = true;
    eof_ = false;
    modified_ = false;
    // A first read that fails (a damaged row) fails the open like any
    // other step of it: the dataset is left closed, holding nothing.
    GetNextRecords();
  } catch (...) {
    if (IsCursorOpen()) {
      try {
        CloseCursor();
      } catch (...) {
        // The open error is the one to report.
      }
    }
    FreeBuffers();
    throw;
  }
  // An empty dataset ends up at its end straight after opening; one with records does not.
  eof_ = record_count_ == 0;
  SetState(dsBrowse);
  if (AfterOpen) AfterOpen(*this);
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::CloseDataSet() {
  if (BeforeClose) BeforeClose(*this);
  // The sources are told while cursor and buffers still exist, so links can let go before the
  // records vanish.
  SetState(dsInactive);
  try {
    CloseCursor();
  } catch (...) {
    // The buffers are released even when closing the cursor fails, and the error still reaches the
    // caller. AfterClose is not called then.
    FreeBuffers();
    throw;
  }
  FreeBuffers();
  if (AfterClose) AfterClose(*this);
}

void TDataSet::OpenCursor(bool info_query) { InternalOpen(); }

void TDataSet::CloseCursor() { InternalClose(); }

void TDataSet::InitFieldDefs() { InternalInitFieldDefs(); }

void TDataSet::AllocateBuffers() {
  FreeBuffers();
  buffers_.reserve(buffer_count_ + 1);
  // The loop includes buffer_count_ itself, so there is one buffer more than the window holds: a
  // count of 3 allocates 4. SetBufferCount keeps the same count + 1 rule.
  for (int i = 0; i <= buffer_count_; ++i) buffers_.push_back(AllocRecordBuffer());
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& buffer : buffers_) {
    if (buffer != nullptr) FreeRecordBuffer(buffer);
  }
  buffers_.clear();
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
}

// The ring must serve the most demanding link: links asking for 1 and 10 records give 10, and
// without links the count is 1.
void TDataSet::UpdateBufferCount() {
  int count = 1;
  for (const TDataSource* source : data_sources_) {
    for (const TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
  }
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  if (count == buffer_count_) return;
  // A closed dataset has no ring to resize; AllocateBuffers uses the number at the next open.
  if (!Active()) {
    buffer_count_ = count;
    return;
  }
  // A record being edited or inserted keeps its ring; the new size waits for
  // the next change of size or the next open.
  if (state_ != dsBrowse) return;
  const bool had_records = record_count_ > 0;
  // Done while record_count_ and the old buffers are still intact, because the lines below free
  // buffers and declare the window empty.
  if (had_records) UpdateCursorPos();
  while (static_cast<int>(buffers_.size()) > count + 1) {
    FreeRecordBuffer(buffers_.back());
    buffers_.pop_back();
  }
  while (static_cast<int>(buffers_.size()) < count + 1) buffers_.push_back(AllocRecordBuffer());
  buffer_count_ = count;
  // The window is read again around the record the cursor is on.
  active_record_ = std::min(active_record_, count - 1);
  record_count_ = 0;
  if (had_records) {
    Resync(0);
  } else {
    DataEvent(deDataSetChange);
  }
}

void TDataSet::SetState(TDataSetState state) {
  // Setting the same state again sends no event and leaves modified_ as it is; a real change
  // resets modified_.
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

// Switches the state silently, with no event and no reset of modified_, for the time of a
// callback. The caller must hand the returned state to RestoreState on every way out, as
// GetCalcFields does.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = state_;
  state_ = state;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) { state_ = state; }

void TDataSet::CheckActive() const {
  if (!Active()) throw DatabaseError("Dataset not open", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset", this);
}

// Does the dataset's own bookkeeping first, then passes the event to the data sources or, while
// controls are disabled, only records that something happened. The bookkeeping is therefore done
// whether or not controls are enabled.
void TDataSet::DataEvent(TDataEvent event, const DataEventInfo& info) {
  switch (event) {
    case deFieldChange:
      // Only stored and internally calculated fields mark the record as modified; a change in a
      // calculated or lookup field does not.
      if (info.field != nullptr && (info.field->FieldKind() == fkData ||
                                    info.field->FieldKind() == fkInternalCalc)) {
        modified_ = true;
      }
      if (state_ != dsSetKey && info.field != nullptr) {
        // Calculated fields are refreshed before OnChange, so the handler sees values that match
        // the new data.
        if (calc_fields_size_ > 0 && AutoCalcFields && info.field->FieldKind() == fkData) {
          GetCalcFields(ActiveBuffer());
        }
        if (info.field->OnChange) info.field->OnChange(*info.field);
      }
      break;
    case dePropertyChange:
      field_defs_.Updated = false;
      break;
    default:
      break;
  }
  if (disable_count_ == 0) {
    NotifyDataSources(event, info);
    return;
  }
  // Controls are off: remember that they must look again.
  if (event == deUpdateState) {
    pending_state_ = true;
  } else if (event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
             event == deDataSetScroll || event == deLayoutChange) {
    pending_change_ = true;
  }
}

void TDataSet::NotifyEachDataSource(TDataEvent event, const DataEventInfo& info) {
  // A source may detach itself while notified: walk a copy.
  for (TDataSource* source : std::vector<TDataSource*>(data_sources_)) {
    source->DataEvent(event, info);
  }
}

void TDataSet::DisableControls() { ++disable_count_; }

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  // Calls nest: after two calls of DisableControls only the second EnableControls notifies.
  if (--disable_count_ != 0) return;
  const bool state = pending_state_;
  const bool change = pending_change_;
  // Cleared before notifying, so events that a handler causes by disabling controls again are
  // recorded afresh and not wiped.
  pending_state_ = pending_change_ = false;
  // The state goes first because an inactive source ignores data events. However many changes were
  // held back, a single deDataSetChange stands for them all, and it follows a change of state as
  // well.
  if (state) NotifyDataSources(deUpdateState, {});
  if (change || state) NotifyDataSources(deDataSetChange, {});
}

// Works in turn with TDataSource::IsLinkedTo, each calling the other one level further down the
// chain of details.
bool TDataSet::IsLinkedTo(const TDataSet* dataset) const {
  for (const TDataSource* source : data_sources_) {
    if (source->IsLinkedTo(dataset)) return true;
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source),
                      data_sources_.end());
  UpdateBufferCount();
}

void TDataSet::CreateFields() {
  fields_.Reserve(fields_.Count() + field_defs_.Count());
  for (int i = 0; i < field_defs_.Count(); ++i) fields_.Add(field_defs_[i].CreateField());
  // Records that the fields were made from the definitions; DestroyFields resets the mark.
  default_fields_ = true;
}

void TDataSet::BindFields(bool binding) {
  // The layout is computed from zero on each call, so binding again does not add to the old size.
  calc_fields_size_ = 0;
  if (!binding) return;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* field = fields_[i];
    if (field->Calculated() || field->FieldKind() == fkInternalCalc) {
      field->SetOffset(calc_fields_size_);
      // Each field takes its data size plus one byte. Two fields of 4 and 8 bytes get the offsets
      // 0 and 5, and the total is 14.
      calc_fields_size_ += field->DataSize() + 1;
    } else if (field->FieldNo() <= 0) {
      // A field without a number is matched to its definition by name; one that already has a
      // number is left as it is.
      const int index = field_defs_.IndexOf(field->FieldName());
      if (index < 0) {
        throw DatabaseError(FormatText("Field '%s' not found", {field->FieldName()}), this);
      }
      field->SetFieldNo(field_defs_[index].FieldNo);
    }
  }
}

void TDataSet::DestroyFields() {
  fields_.Clear();
  default_fields_ = false;
}

// Date and time fields are read into a temporary buffer in the record's form and then converted to
// a TDateTime for the caller. When GetFieldData returns false, the caller's buffer is left
// untouched.
bool TDataSet::GetFieldDataInOwnForm(TField* field, void* buffer) {
  const TFieldType type = field->DataType();
  const bool converts = type == ftDate || type == ftTime || type == ftDateTime;
  if (!converts) return GetFieldData(field, buffer);
  std::vector<std::uint8_t> record_form(field->DataSize());
  if (!GetFieldData(field, record_form.data())) return false;
  DataConvert(field, record_form.data(), buffer, false);
  return true;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool native) {
  const TFieldType type = field->DataType();
  const bool converts = type == ftDate || type == ftTime || type == ftDateTime;
  // A null buffer holds nothing to convert, so it is handed on directly, as are values already in
  // the record's form.
  if (native || !converts || buffer == nullptr) return SetFieldData(field, buffer);
  std::vector<std::uint8_t> record_form(field->DataSize());
  DataConvert(field, buffer, record_form.data(), true);
  SetFieldData(field, record_form.data());
}

// Converts between the caller's TDateTime and the form in the record: a 32-bit integer for ftDate
// and ftTime, a double counting milliseconds for ftDateTime. Values are moved with memcpy because
// the raw buffers carry no promise of alignment.
void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool to_native) {
  TDateTime value = 0;
  switch (field->DataType()) {
    case ftDate:
    case ftTime: {
      if (to_native) {
        std::memcpy(&value, source, sizeof value);
        const std::int32_t stored = field->DataType() == ftDate ? DateTimeToDateNumber(value)
                                                                : DateTimeToTimeMSecs(value);
        std::memcpy(dest, &stored, sizeof stored);
      } else {
        std::int32_t stored = 0;
        std::memcpy(&stored, source, sizeof stored);
        value = field->DataType() == ftDate ? DateNumberToDateTime(stored)
                                            : TimeMSecsToDateTime(stored);
        std::memcpy(dest, &value, sizeof value);
      }
      return;
    }
    case ftDateTime: {
      double msecs = 0;
      if (to_native) {
        std::memcpy(&value, source, sizeof value);
        // Shifts the day count by kDateDelta and scales it to milliseconds, so half a day adds
        // kMSecsPerDay / 2. The other branch reverses this by dividing first and subtracting the
        // delta afterwards.
        msecs = (value + kDateDelta) * static_cast<double>(kMSecsPerDay);
        std::memcpy(dest, &msecs, sizeof msecs);
      } else {
        std::memcpy(&msecs, source, sizeof msecs);
        value = msecs / kMSecsPerDay - kDateDelta;
        std::memcpy(dest, &value, sizeof value);
      }
      return;
    }
    default:
      std::memcpy(dest, source, static_cast<std::size_t>(field->DataSize()));
  }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calc_fields_size_ == 0 && !OnCalcFields) return;
  const TDataSetState old = SetTempState(dsCalcFields);
  // Set before the handler runs, so that the calculation buffer is the one passed in while the
  // state is dsCalcFields.
  calc_buffer_ = buffer;
  try {
    if (AutoCalcFields && OnCalcFields) OnCalcFields(*this);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

// Repeats the operation until it succeeds or the handler gives up. The action starts as daFail, so
// without a handler, or with one that leaves it alone, the original exception goes on unchanged.
// daAbort replaces it with EAbort, and daRetry runs the operation again, with no limit on the
// number of tries.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& handler) {
  for (;;) {
    try {
      operation();
      return;
    } catch (const EAbort&) {
      // A silent abort is already a decision to stop, so the handler is not asked about it.
      throw;
    } catch (const std::exception& error) {
      TDataAction action = daFail;
      if (handler) handler(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}

void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(*this);
}

// Also called at the end of OpenDataSet when there are records, so a handler hears of the first
// active record too.
void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(*this);
}

}  // namespace host
