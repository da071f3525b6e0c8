/*
 * Carries state and data events from a dataset through its data source to the links, and from
 * there to each link's virtual hooks. State is not passed along as a value: source and link both
 * recompute theirs from the level above in UpdateState, and call their change hooks only when the
 * result differs. Data events go through DataEvent, which first moves the link's window so that it
 * holds the active record and then calls the hook. Registration works upwards, since adding or
 * removing a link makes the dataset recount the buffers it needs. A master link uses the same
 * hooks to drive its detail dataset.
 */
#include "dataset_base/data_source.h"

#include <algorithm>

#include "dataset_base/dataset.h"
#include "dataset_base/index_defs.h"

namespace host {

namespace {

bool IsEditState(TDataSetState state) {
  return state == dsEdit || state == dsInsert || state == dsSetKey;
}

}  // namespace

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  // Each call removes the link from links_, so the loop walks a copy.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset_ != nullptr) {
    dataset_->RemoveDataSource(this);
    RemoveFreeNotification(dataset_);
  }
  dataset_ = dataset;
  if (dataset_ != nullptr) {
    dataset_->AddDataSource(this);
    FreeNotification(dataset_);
  }
  // Runs once the new dataset is in place, so the links see its state and not that of the old one.
  UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataset) const {
  for (const TDataLink* link : links_) {
    const auto* detail_link = dynamic_cast<const TDetailDataLink*>(link);
    if (detail_link == nullptr) continue;
    const TDataSet* detail = detail_link->GetDetailDataSet();
    if (detail == nullptr) continue;
    // The search goes on through the detail's own data sources, so with A master of B and B master
    // of C, a source on A finds C by way of B.
    if (detail == dataset || detail->IsLinkedTo(dataset)) return true;
  }
  return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The dataset is being freed, so the pointer is only dropped; RemoveDataSource is not called on
  // it.
  if (operation == opRemove && component == dataset_) {
    dataset_ = nullptr;
    UpdateState();
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

void TDataSource::DataEvent(TDataEvent event, const DataEventInfo& info) {
  // Handled before the inactive test below, since this is the event by which an inactive source
  // learns that its dataset has opened.
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->DataEvent(event, info);
  if (OnDataChange && (event == deFieldChange || event == deRecordChange ||
                       event == deDataSetChange || event == deDataSetScroll ||
                       event == deLayoutChange)) {
    OnDataChange(*this, event == deFieldChange ? info.field : nullptr);
  }
}

void TDataSource::UpdateState() {
  const TDataSetState state =
      enabled_ && dataset_ != nullptr ? dataset_->State() : dsInactive;
  const bool changed = state != state_;
  state_ = state;
  // The links are brought up to date first, so an OnStateChange handler already finds them in the
  // new state.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->UpdateState();
  if (changed && OnStateChange) OnStateChange(*this);
}

TDataLink::~TDataLink() {
  if (source_ != nullptr) source_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) source_->RemoveDataLink(this);
  source_ = source;
  if (source_ != nullptr) source_->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool value) {
  read_only_ = value;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  // A link asks for one record at least, so a count of 0 or less becomes 1.
  buffer_count_ = std::max(count, 1);
  if (TDataSet* dataset = DataSet()) {
    dataset->UpdateBufferCount();
    KeepWindowOnActiveRecord(0);
  }
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataset = DataSet();
  // Turns a dataset buffer index into a window index: active record 7 with the window starting at
  // 5 gives 2.
  return active_ && dataset != nullptr ? dataset->ActiveRecord() - first_record_ : 0;
}

int TDataLink::RecordCount() const {
  const TDataSet* dataset = DataSet();
  if (!active_ || dataset == nullptr) return 0;
  // Near the end of the buffered records the window may be only partly filled: 7 buffered, a
  // window of 5 starting at 4, gives 3.
  return std::min(buffer_count_, dataset->BufferedRecordCount() - first_record_);
}

bool TDataLink::Edit() {
  TDataSet* dataset = DataSet();
  if (!read_only_ && source_ != nullptr && source_->AutoEdit && dataset != nullptr &&
      source_->State() == dsBrowse) {
    dataset->Edit();
  }
  // editing_ is not set here; UpdateState sets it when the dataset's change of state arrives
  // through the source.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While the flag is set, DataEvent holds back RecordChanged, so the link is not called about the
  // field changes its own UpdateData makes. It is cleared on an exception too, or the link would
  // stay deaf to later changes.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, const DataEventInfo& info) {
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(info.field);
      break;
    case deDataSetChange:
      KeepWindowOnActiveRecord(0);
      DataSetChanged();
      break;
    case deDataSetScroll:
      KeepWindowOnActiveRecord(info.distance);
      DataSetScrolled(info.distance);
      break;
    case deLayoutChange:
      KeepWindowOnActiveRecord(0);
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(info.field);
      break;
    default:
      break;
  }
}

void TDataLink::UpdateState() {
  const bool active = source_ != nullptr && source_->State() != dsInactive;
  const bool editing = active && !read_only_ && IsEditState(source_->State());
  if (active != active_) {
    active_ = active;
    first_record_ = 0;
    // The window is placed before ActiveChanged, so the hook can already use ActiveRecord and
    // RecordCount.
    if (active_) KeepWindowOnActiveRecord(0);
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::KeepWindowOnActiveRecord(int moved) {
  const TDataSet* dataset = DataSet();
  if (dataset == nullptr) return;
  // The window first follows the records that moved in the buffer, then shifts just far enough to
  // include the active one. With 3 records in the window, a start of 0 and active record 4, the
  // start becomes 4 - 3 + 1 = 2, and the window covers 2 to 4.
  first_record_ += moved;
  const int active = dataset->ActiveRecord();
  if (active < first_record_) first_record_ = active;
  if (active >= first_record_ + buffer_count_) first_record_ = active - buffer_count_ + 1;
  // Show as many records as the dataset has buffered.
  const int last_start = std::max(0, dataset->BufferedRecordCount() - buffer_count_);
  first_record_ = std::clamp(first_record_, 0, std::min(last_start, std::max(active, 0)));
}

void TMasterDataLink::SetFieldNames(const std::string& names) {
  field_names_ = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // The field pointers belong to the master, so they are dropped on every change and looked up
  // again only while the link is active. FieldByName is called once for each name in the list.
  fields_.clear();
  TDataSet* master = DataSet();
  if (Active() && master != nullptr) {
    for (const std::string& name : SplitFieldNames(field_names_)) {
      fields_.push_back(master->FieldByName(name));
    }
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_ != nullptr && detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource() == nullptr || DataSource()->State() == dsSetKey || fields_.empty()) return;
  // A null field means the whole record changed, which counts as a change of the master fields; a
  // change in any other single field leaves the detail alone.
  if (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) {
    if (OnMasterChange) OnMasterChange();
  }
}

}  // namespace host
