// The dataset: a window of record buffers over a cursor that a descendant
// implements, the states a record passes through while it is browsed,
// edited or inserted, and the data events that keep data sources, data
// links and fields in step.
//
// Record-buffer ring. The dataset holds BufferCount + 1 buffers (BufferCount
// is the largest BufferCount of its data links, at least 1):
//   buffers_[0 .. record_count_)  records in cursor order, the window shown
//   buffers_[record_count_]       the spare buffer the next read goes into
//   active_record_                the current record of the window
//   current_record_               the buffer the descendant's cursor is on,
//                                 -1 when unknown (CursorPosChanged)
// Reading on past the window's end rotates the first buffer round to the
// spare place; reading before its start rotates the spare buffer to index 0.
//
// The protocol a descendant implements: AllocRecordBuffer/FreeRecordBuffer,
// GetRecord (fill a buffer with the current, next or prior record), the
// Internal* cursor moves and edits, the bookmark accessors on a buffer, and
// GetFieldData/SetFieldData on the buffer the state selects.
//
// Thread safety: a dataset is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset_base/component.h"
#include "dataset_base/data_types.h"
#include "dataset_base/field_defs.h"
#include "dataset_base/fields.h"
#include "dataset_base/provider_support.h"
#include "dataset_base/stream.h"
#include "dataset_base/variant.h"

namespace host {

class TDataSource;

class TDataSet : public TComponent, public TProviderSupport {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  using TDataSetErrorEvent = std::function<void(TDataSet&, const std::exception&, TDataAction&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  TDataSet();
  // Frees buffers and fields. REQUIRES: a descendant closes the dataset in
  // its own destructor (closing calls its overrides).
  ~TDataSet() override;

  // --- opening and closing ---------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive; }
  // Opens or closes; while loading from a form the value is only kept.
  virtual void SetActive(bool value);
  void Loaded() override;
  TDataSetState State() const { return state_; }

  // --- navigation --------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves distance records (negative: backwards); returns how far it got.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return record_count_ == 0 && state_ != dsInsert; }
  // Reads the window again around the cursor's record: rmExact requires
  // that record (DatabaseError "Record not found" otherwise), rmCenter
  // puts it in the middle of the window.
  void Resync(TResyncMode mode);
  void Refresh();

  // --- editing -----------------------------------------------------------
  // On an empty dataset Edit starts an append.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Inserts or appends a record whose fields take values in field order.
  void InsertRecord(const std::vector<Variant>& values);
  void AppendRecord(const std::vector<Variant>& values);
  // Posts a pending edit (Cancel when nothing changed) and a pending key.
  void CheckBrowseMode();
  // Raises DatabaseError "Cannot perform this operation on an open dataset".
  void CheckInactive() const;
  // Lets data links write their pending values into the fields.
  void UpdateRecord();
  bool Modified() const { return modified_; }
  // Whether Insert, Edit and Delete are allowed.
  bool CanModify() { return GetCanModify(); }

  // --- bookmarks ---------------------------------------------------------
  // The active record's bookmark; empty when there is none.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const std::uint8_t* bookmark) { return false; }
  // -1, 0 or 1 as b1 lies before, at or after b2.
  virtual int CompareBookmarks(const std::uint8_t* b1, const std::uint8_t* b2) { return 0; }
  int BookmarkSize() const { return bookmark_size_; }

  // --- fields --------------------------------------------------------------
  TFields& Fields() { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  // Raises DatabaseError "Field '%s' not found".
  TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
  TFieldDefs& FieldDefs() { return field_defs_; }
  // Brings the field definitions up to date. Base: InternalInitFieldDefs.
  virtual void InitFieldDefs();
  // Brings a descendant's index definitions up to date. Base: nothing.
  virtual void UpdateIndexDefs() {}

  // Record (native) form of the field into buffer (may be null); whether
  // the value is not NULL. Base: false.
  virtual bool GetFieldData(TField* field, void* buffer) { return false; }
  // A text field's value as text, read from the record without a field
  // buffer between: up to its terminator and at most max_bytes, empty for
  // NULL. False when this dataset cannot (the caller reads the field
  // buffer then). Base: false.
  virtual bool GetFieldText(TField* field, std::size_t max_bytes, std::string& text) {
    return false;
  }
  // Same, in the field's own form when native is false (dates as TDateTime).
  // Inline: every typed read of a field comes through here.
  bool GetFieldData(TField* field, void* buffer, bool native) {
    if (native || buffer == nullptr) return GetFieldData(field, buffer);
    return GetFieldDataInOwnForm(field, buffer);
  }
  // Writes the record form of the field (null: NULL). Base: nothing.
  virtual void SetFieldData(TField* field, const void* buffer) {}
  void SetFieldData(TField* field, const void* buffer, bool native);
  // Converts a value between the field's own form and its record form.
  // Base: dates, times and date-times; others are copied.
  virtual void DataConvert(TField* field, const void* source, void* dest, bool to_native);
  // A stream over a BLOB field of the active record. Base: none.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return nullptr;
  }
  // Ends the BLOB stream of field: a changed value goes back into the
  // record. Base: nothing.
  virtual void CloseBlob(TField* field) {}
  // Reads the active record again into buffer. Base: false.
  virtual bool GetCurrentRecord(TRecordBuffer buffer) { return false; }

  // --- counts, searches, filters -------------------------------------------
  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  // Moves to the record of that number. Base: nothing.
  virtual void SetRecNo(int value) {}
  // Moves to the first record whose key fields (';'-separated) equal the
  // values. Base: false.
  virtual bool Locate(const std::string& key_fields, const std::vector<Variant>& key_values,
                      TLocateOptions options) {
    return false;
  }
  // The result field of the first record with the key, without moving; an
  // array of values for several (";"-separated) result fields. Base: Null.
  virtual Variant Lookup(const std::string& key_fields, const std::vector<Variant>& key_values,
                         const std::string& result_fields) {
    return Variant::Null();
  }
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  const std::string& Filter() const { return filter_text_; }
  void SetFilter(const std::string& text) { SetFilterText(text); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions options) { filter_options_ = options; }
  virtual void SetFilterText(const std::string& text) { filter_text_ = text; }
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) { on_filter_record_ = std::move(handler); }

  // --- data sources and controls ----------------------------------------------
  // Data-aware controls stop following the dataset until the matching
  // EnableControls, which then tells them what changed meanwhile.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }
  // The number of records the ring buffers.
  int BufferCount() const { return buffer_count_; }
  // The index of the active record in the window.
  int ActiveRecord() const { return active_record_; }
  // The number of records in the window.
  int BufferedRecordCount() const { return record_count_; }
  // Whether a data source of this dataset leads to dataset (a master link
  // chain that would loop).
  bool IsLinkedTo(const TDataSet* dataset) const;

  bool AutoCalcFields = true;
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

 protected:
  // --- what a descendant implements ------------------------------------------
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  // Reads the current, next or prior record into buffer. do_check: raise
  // on a read error instead of answering grError.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  // Cursor before the first / after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Cursor onto the record buffer holds / bookmark names.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const std::uint8_t* bookmark) = 0;
  // Fills a new record's buffer with its initial values.
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // Writes buffer as a new record (InsertRecord, AppendRecord).
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  // Writes the active buffer (edit or insert).
  virtual void InternalPost() = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  // Reports an exception the dataset cannot pass on (in a callback). Base: nothing.
  virtual void InternalHandleException() {}
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) = 0;
  // Base: true.
  virtual bool GetCanModify() { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  // Bytes of a record buffer before the calculated fields. Base: 0.
  virtual int GetRecordSize() { return 0; }
  // Whether field is a column of the current index. Base: false.
  virtual bool GetIsIndexField(TField* field) { return false; }
  // The search behind FindFirst .. FindPrior. Base: false.
  virtual bool FindRecord(bool restart, bool forward) { return false; }

  // --- steps a descendant may override ------------------------------------------
  // Base: InternalOpen / InternalClose.
  virtual void OpenCursor(bool info_query);
  virtual void CloseCursor();
  // InternalInitRecord, calculated fields cleared, flag bfInserted.
  virtual void InitRecord(TRecordBuffer buffer);
  // Clears the calculated area of buffer. Base: nothing.
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  // Computes the calculated fields of buffer in dsCalcFields.
  virtual void GetCalcFields(TRecordBuffer buffer);
  // Tells data sources (unless controls are disabled) and fields.
  virtual void DataEvent(TDataEvent event, const DataEventInfo& info = {});
  virtual void DoOnNewRecord();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();

  // --- helpers for descendants ------------------------------------------------------
  // Inline: every field read asks for it.
  TRecordBuffer ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[active_record_]; }
  TRecordBuffer CalcBuffer() const { return calc_buffer_; }
  // The spare buffer (free for a read that must not disturb the window).
  TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_[record_count_]; }
  TRecordBuffer Buffer(int index) const { return buffers_[index]; }
  int CurrentRecord() const { return current_record_; }
  void SetState(TDataSetState state);
  // Switches state without events (dsCalcFields, dsFilter); returns the old one.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetModified(bool value) { modified_ = value; }
  // Raises DatabaseError "Dataset not open".
  void CheckActive() const;
  // Puts the cursor on the active record / forgets where it is.
  void UpdateCursorPos();
  void CursorPosChanged() { current_record_ = -1; }
  // Fields from FieldDefs (the default fields), binding and release.
  void CreateFields();
  void BindFields(bool binding);
  void DestroyFields();
  bool DefaultFields() const { return default_fields_; }
  // Bytes the calculated fields take behind the record: per field a
  // has-value byte then DataSize bytes at the field's Offset.
  int CalcFieldsSize() const { return calc_fields_size_; }
  void SetBookmarkSize(int size) { bookmark_size_ = size; }
  // Runs an edit step; an error goes to handler, which may retry or abort.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& handler);

 private:
  friend class TDataLink;
  friend class TDataSource;
  friend class TField;
  friend class TFieldDefs;
  friend class TIndexDefs;

  // GetFieldData in the field's own form: dates converted, others as stored.
  bool GetFieldDataInOwnForm(TField* field, void* buffer);
  void OpenDataSet();
  void CloseDataSet();
  void AllocateBuffers();
  void FreeBuffers();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void ClearBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int index);
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(const std::vector<Variant>& values, bool append);
  void RemoveInsertedBuffer();
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Every step notifies: a dataset nobody watches pays no call for it.
  void NotifyDataSources(TDataEvent event, const DataEventInfo& info) {
    if (!data_sources_.empty()) NotifyEachDataSource(event, info);
  }
  void NotifyEachDataSource(TDataEvent event, const DataEventInfo& info);

  TDataSetState state_ = dsInactive;
  std::vector<TRecordBuffer> buffers_;  // BufferCount + 1 when open, see the header
  int buffer_count_ = 1;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  TRecordBuffer calc_buffer_ = nullptr;  // the buffer OnCalcFields works on
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool streamed_active_ = false;         // Active as read while loading
  bool default_fields_ = false;          // fields were made from FieldDefs
  int calc_fields_size_ = 0;
  int bookmark_size_ = 0;
  int disable_count_ = 0;                // DisableControls depth
  bool pending_change_ = false;          // a data event was held back
  bool pending_state_ = false;           // a state change was held back
  TFields fields_{this};
  TFieldDefs field_defs_{this};
  std::vector<TDataSource*> data_sources_;  // borrowed; each unregisters itself
  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_ = 0;
  TFilterRecordEvent on_filter_record_;
};

}  // namespace host
