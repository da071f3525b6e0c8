// Data sources and data links: how controls and detail datasets follow a
// dataset. A data source forwards the dataset's data events to its links; a
// link turns them into calls of its virtual hooks and keeps its own window
// (BufferCount records) over the dataset's buffered records.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset_base/component.h"
#include "dataset_base/data_types.h"

namespace host {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
 public:
  using TDataChangeEvent = std::function<void(TDataSource&, TField*)>;
  using TNotifyEvent = std::function<void(TDataSource&)>;

  TDataSource() = default;
  // Leaves the dataset and detaches every link.
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The dataset's state, dsInactive while disabled or without dataset.
  TDataSetState State() const { return state_; }
  // Whether a link of this source is a detail link of dataset, directly or
  // through a chain of details.
  bool IsLinkedTo(const TDataSet* dataset) const;

  bool AutoEdit = true;
  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataLink;
  friend class TDataSet;

  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void DataEvent(TDataEvent event, const DataEventInfo& info);
  void UpdateState();

  TDataSet* dataset_ = nullptr;       // borrowed; free notification clears it
  std::vector<TDataLink*> links_;     // borrowed; each link unregisters itself
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
};

class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The source's dataset is open (and the source enabled).
  bool Active() const { return active_; }
  // The dataset is in edit, insert or key state and the link is not read-only.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  int BufferCount() const { return buffer_count_; }
  // Asks the dataset to buffer at least count records.
  void SetBufferCount(int count);
  // The active record's index in the link's window.
  int ActiveRecord() const;
  // The records in the link's window.
  int RecordCount() const;
  // Starts editing the dataset when the source allows it; whether it edits.
  bool Edit();
  // Lets the link write its pending value (UpdateData) once.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  // Base: RecordChanged(null).
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // Base: DataSetChanged.
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) {}
  // Base: DataSetChanged.
  virtual void LayoutChanged() { DataSetChanged(); }
  // field changed; null: the whole record.
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, const DataEventInfo& info);
  void UpdateState();
  void KeepWindowOnActiveRecord(int moved);

  TDataSource* source_ = nullptr;  // borrowed
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;          // inside UpdateRecord
  int buffer_count_ = 1;
  int first_record_ = 0;           // the dataset buffer index of the window's first record
};

// A link through which a detail dataset follows its master.
class TDetailDataLink : public TDataLink {
 public:
  // The dataset that follows this link's source. Base: none.
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The master link of a detail dataset: the master's key fields and what to
// do when the master moves (OnMasterChange) or closes (OnMasterDisable).
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}

  TDataSet* GetDetailDataSet() const override { return detail_; }
  const std::string& FieldNames() const { return field_names_; }
  // ';'-separated master field names.
  void SetFieldNames(const std::string& names);
  // The master's fields named by FieldNames, while the link is active.
  const std::vector<TField*>& Fields() const { return fields_; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;               // borrowed: the owner of the link
  std::string field_names_;
  std::vector<TField*> fields_;    // borrowed from the master
};

}  // namespace host
