// Filters, searches, ranges, index switching and projections of
// TQBXDataSet: the host's filter properties, Locate, Lookup and the find
// operations turned into cursor operations.
#include <memory>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/cursor_dataset/host_variant_values.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "dataset_base/database_error.h"
#include "dataset_base/field.h"
#include "dataset_base/index_defs.h"

namespace qbx {

void TQBXDataSet::ApplyFilter() {
  TQBXCursor& cursor = CursorOrRaise(10269);
  if (!Filter().empty()) {
    const host::TFilterOptions options = FilterOptions();
    cursor.SetFilter(Filter(), (options & host::foCaseInsensitive) != 0,
                     (options & host::foNoPartialCompare) == 0);
  } else {
    cursor.ClearFilter();
  }
  if (OnFilterRecord()) {
    cursor.OnFilterRecord = [this](const std::uint8_t* record) { return FilterRecord(record); };
  } else {
    cursor.OnFilterRecord = nullptr;
  }
  // SetFilter alone collects the set again, or takes back the one it kept
  // while the same filter was off (only where no record callback decides).
  if (OnFilterRecord() || Filter().empty()) cursor.ClearRecordBitmap();
}

void TQBXDataSet::ClearFilter() { CursorOrRaise(10270).ClearFilter(); }

bool TQBXDataSet::FilterRecord(const std::uint8_t* record) {
  if (!Filtered() || !OnFilterRecord()) return true;
  std::uint8_t* const previous_buffer = FilterBuffer;
  const host::TDataSetState previous_state = SetTempState(host::dsFilter);
  ScopeExit restore([this, previous_buffer, previous_state] {
    FilterBuffer = previous_buffer;
    RestoreState(previous_state);
  });
  // The handler only reads the record; field reads go through FilterBuffer.
  FilterBuffer = const_cast<std::uint8_t*>(record);
  bool accept = true;
  // A failing handler fails the read that asked, rather than letting the
  // record through.
  OnFilterRecord()(*this, accept);
  return accept;
}

void TQBXDataSet::SetFiltered(bool value) {
  if (!Active()) {
    host::TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  CursorOrRaise(10267);
  if (value != Filtered()) {
    if (value) {
      ApplyFilter();
    } else {
      ClearFilter();
    }
    host::TDataSet::SetFiltered(value);
  }
  First();
}

void TQBXDataSet::SetFilterText(const std::string& text) { ChangeFilter(text, FilterOptions()); }

void TQBXDataSet::SetFilterOptions(host::TFilterOptions options) { ChangeFilter(Filter(), options); }

void TQBXDataSet::ChangeFilter(const std::string& text, host::TFilterOptions options) {
  bool changed = false;
  if (Active()) {
    CheckBrowseMode();
    CursorOrRaise(10266);
    changed = text != Filter() || options != FilterOptions();
  }
  host::TDataSet::SetFilterText(text);
  host::TDataSet::SetFilterOptions(options);
  if (Active() && Filtered()) {
    if (changed) ApplyFilter();
    First();
  }
}

void TQBXDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (!Active()) {
    host::TDataSet::SetOnFilterRecord(std::move(handler));
    return;
  }
  TQBXCursor& cursor = CursorOrRaise(10275);
  CheckBrowseMode();
  const bool had_handler = static_cast<bool>(OnFilterRecord());
  host::TDataSet::SetOnFilterRecord(std::move(handler));
  const bool has_handler = static_cast<bool>(OnFilterRecord());
  if (had_handler != has_handler) {
    if (Filtered()) {
      ApplyFilter();
    } else {
      ClearFilter();
      // The cursor asks the handler only while there is one.
      if (has_handler) {
        cursor.OnFilterRecord = [this](const std::uint8_t* record) { return FilterRecord(record); };
      } else {
        cursor.OnFilterRecord = nullptr;
      }
      cursor.ClearRecordBitmap();
    }
  }
  if (Filtered()) First();
}

bool TQBXDataSet::FindRecord(bool restart, bool forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  TQBXCursor& cursor = CursorOrRaise(10268);
  UpdateCursorPos();
  CursorPosChanged();
  const bool apply_filter_text = !Filtered();
  if (apply_filter_text) ApplyFilter();
  host::TGetResult result = host::grError;
  {
    // The record found is read into the spare buffer the resync reads the
    // current record into, and the resync takes it from there, as after
    // Locate: one read of the record per step instead of two.
    std::uint8_t* const held_buffer = cursor.RecordBuffer;
    ScopeExit release([this, &cursor, &result, held_buffer, apply_filter_text] {
      if (result != host::grOK) cursor.RecordBuffer = held_buffer;
      if (apply_filter_text) ClearFilter();
    });
    if (forward) {
      if (restart) InternalFirst();
      result = GetRecord(TempBuffer(), host::gmNext, false);
    } else {
      if (restart) InternalLast();
      result = GetRecord(TempBuffer(), host::gmPrior, false);
    }
  }
  if (result != host::grOK) return false;
  found_record_held_ = true;
  ScopeExit forget([this] { found_record_held_ = false; });
  Resync(host::rmExact | host::rmCenter);
  DoAfterScroll();
  return true;
}

bool TQBXDataSet::LocateRecord(const std::string& key_fields,
                               const std::vector<host::Variant>& key_values,
                               host::TLocateOptions options) {
  TQBXCursor& cursor = CursorOrRaise(10271);
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<std::unique_ptr<TQBXVariant>> values;
  std::vector<const TQBXVariant*> value_pointers;
  for (const host::Variant& key : key_values) {
    values.push_back(std::make_unique<TQBXVariant>());
    HostToEngineValue(key, *values.back());
    value_pointers.push_back(values.back().get());
  }
  const host::TDataSetState previous_state = SetTempState(host::dsFilter);
  ScopeExit restore([this, previous_state] { RestoreState(previous_state); });
  FilterBuffer = TempBuffer();
  cursor.RecordBuffer = FilterBuffer;
  return cursor.Locate(key_fields, value_pointers, (options & host::loCaseInsensitive) != 0,
                       (options & host::loPartialKey) != 0);
}

bool TQBXDataSet::Locate(const std::string& key_fields, const std::vector<host::Variant>& key_values,
                         host::TLocateOptions options) {
  DoBeforeScroll();
  if (!LocateRecord(key_fields, key_values, options)) return false;
  found_record_held_ = true;
  ScopeExit forget([this] { found_record_held_ = false; });
  Resync(host::rmExact | host::rmCenter);
  DoAfterScroll();
  return true;
}

host::Variant TQBXDataSet::Lookup(const std::string& key_fields,
                                  const std::vector<host::Variant>& key_values,
                                  const std::string& result_fields) {
  const std::vector<std::string> names = host::SplitFieldNames(result_fields);
  if (!LocateRecord(key_fields, key_values, 0)) return host::Variant::Null();
  std::uint8_t* found = TempBuffer();
  ClearCalcFields(found);
  GetCalcFields(found);
  // The found record is read as the record filter reads one: through FilterBuffer.
  const host::TDataSetState previous_state = SetTempState(host::dsFilter);
  ScopeExit restore([this, previous_state] { RestoreState(previous_state); });
  FilterBuffer = found;
  if (names.size() == 1) return FieldByName(names.front())->AsVariant();
  std::vector<host::Variant> values;
  values.reserve(names.size());
  for (const std::string& name : names) values.push_back(FieldByName(name)->AsVariant());
  return host::Variant::Array(std::move(values));
}

bool TQBXDataSet::ResetCursorRange() {
  TQBXCursor& cursor = CursorOrRaise(10287);
  if (cursor.FilterExpression != nullptr) return false;
  const TQBXRecordLayout layout = Layout();
  bool reset = false;
  const std::uint8_t* start = KeyBufferIfMade(kKeyCurrentRangeStart);
  const std::uint8_t* end = KeyBufferIfMade(kKeyCurrentRangeEnd);
  if ((start != nullptr && layout.KeyModified(start)) || (end != nullptr && layout.KeyModified(end))) {
    InitKeyBuffer(kKeyCurrentRangeStart);
    InitKeyBuffer(kKeyCurrentRangeEnd);
    reset = true;
  }
  cursor.CancelRange();
  return reset;
}

void TQBXDataSet::SwitchToIndex(const std::string& index_name) {
  // An unknown name is refused while the range and order are still intact.
  if (cursor_ != nullptr && !index_name.empty() &&
      (cursor_->CursorIndexDefs == nullptr || cursor_->CursorIndexDefs->FindIndexDef(index_name) == nullptr)) {
    throw EQBXException::CreateFmt(10325, "Cannot find index %s", {index_name});
  }
  ResetCursorRange();
  UpdateCursorPos();
  if (cursor_ != nullptr) {
    cursor_->ClearRecordBitmap();
    cursor_->SetIndexName(index_name);
  }
  GetIndexInfo();
}

void TQBXDataSet::SetFilterExpression(std::shared_ptr<TQBXExpression> expression) {
  CursorOrRaise(10300).SetFilterExpression(std::move(expression));
}

bool TQBXDataSet::SetProjection(const std::vector<std::string>& field_names,
                                const std::vector<std::string>& display_names) {
  TQBXCursor& cursor = CursorOrRaise(10320);
  cursor.KeepFieldDefs = false;
  KeepCursorFieldDefs = false;
  const TQBXAdvFieldDefs& fields = *AdvFieldDefsList;
  bool in_force = static_cast<std::int32_t>(field_names.size()) == fields.GetCount() &&
                  display_names.size() >= field_names.size();
  // Shown as it stands only when each field is itself under its own name:
  // SELECT b AS a, a AS b shows the names in place, each on the other field.
  for (std::int32_t i = 0; in_force && i < fields.GetCount(); ++i) {
    const std::string& name = fields.GetItem(i).Name;
    const auto n = static_cast<std::size_t>(i);
    in_force = name == display_names[n] && name == field_names[n];
  }
  if (in_force) return false;
  cursor.SetProjection(field_names, display_names);
  cursor.KeepFieldDefs = true;
  BorrowedCursor = &cursor;
  {
    ScopeExit release([this, &cursor] {
      cursor.KeepFieldDefs = false;
      BorrowedCursor = nullptr;
    });
    Close();
    // The projection was just built from the cursor's table definitions:
    // the open keeps them rather than reading them from the table again.
    // Plans made for the fields shown before are dropped all the same.
    cursor.CalcBufferSizes();
    KeepCursorFieldDefs = true;
    try {
      Open();
    } catch (...) {
      KeepCursorFieldDefs = false;
      throw;
    }
  }
  cursor.Projected = true;
  return true;
}

void TQBXDataSet::SetFieldsToRead(const std::vector<std::string>& field_names) {
  CheckActive();
  TQBXCursor& cursor = CursorOrRaise(10320);
  if (field_names.empty()) {
    if (cursor.FieldsToRead.empty()) return;
    cursor.SetFieldsToRead({});
    // The buffers may hold records read in part.
    CheckBrowseMode();
    UpdateCursorPos();
    Resync(0);
    return;
  }
  std::vector<std::uint8_t> marks(cursor.TableFieldDefs ? cursor.TableFieldDefs->GetCount() : 0, 0);
  for (const std::string& name : field_names) {
    FieldByName(name);  // an unknown name raises here
    const std::int32_t n = cursor.TableFieldDefs ? cursor.TableFieldDefs->IndexOfName(name) : -1;
    if (n < 0) {
      // A field the table does not hold (a calculated one): whole records.
      marks.clear();
      break;
    }
    marks[static_cast<std::size_t>(n)] = 1;
  }
  cursor.SetFieldsToRead(std::move(marks));
}

void TQBXDataSet::BeginRead() {
  CheckActive();
  CursorOrRaise(10301).BeginRead();
}

void TQBXDataSet::EndRead() {
  CheckActive();
  CursorOrRaise(10302).EndRead();
}

}  // namespace qbx
