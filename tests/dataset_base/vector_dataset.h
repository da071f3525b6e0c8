// A dataset over a vector of rows, for tests of the dataset model: each
// field keeps a NULL byte and its record form in the row; bookmarks are
// row ids. A master link restricts the rows to those whose DetailField
// equals the master's first key field.
//
// Record buffer:
//   +0            per field: 1 byte has-value, then DataSize bytes
//   +data_size    int32 row id (-1 for a new record)
//   +data_size+4  uint8 bookmark flag
//   +data_size+5  calculated fields (CalcFieldsSize bytes)
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataset_base/data_source.h"
#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"

namespace host::testing {

// A column as the tests describe it. The size matters for text and byte columns; the other types
// have a fixed width.
struct ColumnSpec {
  std::string name;
  TFieldType type;
  int size = 0;
};

class VectorDataSet : public TDataSet {
 public:
  // A stored row. Its data has the same layout as the first data_size_ bytes of a record buffer,
  // so loading and storing a record is one memcpy. The id stays with the row when others are
  // inserted or deleted around it.
  struct Row {
    std::int32_t id;
    std::vector<std::uint8_t> data;
  };

  explicit VectorDataSet(std::vector<ColumnSpec> columns) : columns_(std::move(columns)) {
    // The callbacks capture this, so the dataset must stay at its address as long as the link can
    // call them.
    master_link_.OnMasterChange = [this] { MasterChanged(); };
    master_link_.OnMasterDisable = [this] { MasterDisabled(); };
  }
  // Closed here because the overrides that closing needs are gone once the base class destructor
  // runs.
  ~VectorDataSet() override { Close(); }

  // Appends a row whose integer fields take values in column order (a
  // string column takes the decimal text).
  void AddRow(const std::vector<std::int64_t>& values) {
    // Rows can be added before the first Open, so whichever comes first works out the layout; a
    // data_size_ of 0 means it is still to be done.
    if (data_size_ == 0) ComputeLayout();
    // The zeroed data makes columns beyond the given values NULL.
    Row row{next_id_++, std::vector<std::uint8_t>(data_size_, 0)};
    for (std::size_t i = 0; i < values.size() && i < columns_.size(); ++i) {
      std::uint8_t* slot = row.data.data() + offsets_[i];
      slot[0] = 1;
      const std::int32_t v32 = static_cast<std::int32_t>(values[i]);
      switch (columns_[i].type) {
        case ftInteger:
          std::memcpy(slot + 1, &v32, 4);
          break;
        case ftLargeint:
          std::memcpy(slot + 1, &values[i], 8);
          break;
        case ftString: {
          const std::string text = std::to_string(values[i]);
          // At most size bytes are copied, so 12345 in a column of size 3 becomes '123'; the slot
          // has one byte more, which stays zero and ends the text.
          std::memcpy(slot + 1, text.data(), std::min<std::size_t>(text.size(), columns_[i].size));
          break;
        }
        default:
          break;
      }
    }
    rows_.push_back(std::move(row));
  }
  std::vector<std::int32_t> RowIds() const {
    std::vector<std::int32_t> ids;
    for (const Row& row : rows_) ids.push_back(row.id);
    return ids;
  }
  // The row id the active record shows; -1 for a new record or none.
  std::int32_t ActiveId() const {
    TRecordBuffer buffer = ActiveBuffer();
    if (buffer == nullptr || BufferedRecordCount() == 0) return -1;
    std::int32_t id;
    std::memcpy(&id, buffer + data_size_, 4);
    return id;
  }

  // The int32 values of one column over every row, in row order (0 for NULL).
  std::vector<std::int32_t> IntColumn(int column) const {
    // Meant for 4-byte integer columns: it copies the four bytes after the has-value byte whatever
    // the column's type.
    std::vector<std::int32_t> values;
    for (const Row& row : rows_) {
      std::int32_t v = 0;
      if (row.data[offsets_[column]] != 0) std::memcpy(&v, row.data.data() + offsets_[column] + 1, 4);
      values.push_back(v);
    }
    return values;
  }

  // The row ids of the buffered records, in window order.
  std::vector<std::int32_t> WindowIds() const {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < BufferedRecordCount(); ++i) {
      std::int32_t id;
      std::memcpy(&id, Buffer(i) + data_size_, 4);
      ids.push_back(id);
    }
    return ids;
  }

  void SetMasterSource(TDataSource* source) { master_link_.SetDataSource(source); }
  void SetMasterFields(const std::string& names) { master_link_.SetFieldNames(names); }
  // The column compared with the master key, an ftInteger spelled exactly as in its ColumnSpec.
  // While it is empty, no range applies.
  std::string DetailField;
  // Raised by InternalEdit while set (a record another user locked).
  std::string EditRefusal;
  int edit_attempts = 0;
  bool read_only = false;

 protected:
  TRecordBuffer AllocRecordBuffer() override {
    // The dataset owns the memory and hands out the raw pointer. The size includes the calculated
    // fields, so it is right for as long as CalcFieldsSize stays the same.
    owned_.push_back(std::make_unique<std::uint8_t[]>(RecordBufferSize()));
    std::memset(owned_.back().get(), 0, RecordBufferSize());
    return owned_.back().get();
  }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    // The buffer is found by address; erasing its owner frees the memory, and the caller's pointer
    // is cleared below.
    for (auto it = owned_.begin(); it != owned_.end(); ++it) {
      if (it->get() == buffer) {
        owned_.erase(it);
        break;
      }
    }
    buffer = nullptr;
  }
  // Steps pos_ and loads the row it lands on. With three rows, gmNext from -1 loads 0, 1 and 2 and
  // then stops at 3 with grEOF; gmPrior from 3 loads 2 again. The checks before each step keep
  // repeated calls at an end from running further out. Other modes reload the row at pos_ and give
  // grError where there is none.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
    const int n = VisibleCount();
    if (mode == gmNext) {
      if (pos_ < n) ++pos_;
      if (pos_ >= n) return grEOF;
    } else if (mode == gmPrior) {
      if (pos_ >= 0) --pos_;
      if (pos_ < 0) return grBOF;
    } else if (pos_ < 0 || pos_ >= n) {
      return grError;
    }
    const Row& row = rows_[VisibleRow(pos_)];
    std::memcpy(buffer, row.data.data(), data_size_);
    std::memcpy(buffer + data_size_, &row.id, 4);
    buffer[data_size_ + 4] = bfCurrent;
    // Clears the has-value bytes of the calculated fields, so those that GetCalcFields leaves
    // unset read as NULL instead of keeping the previous record's value.
    std::memset(buffer + data_size_ + 5, 0, CalcFieldsSize());
    GetCalcFields(buffer);
    return grOK;
  }
  void InternalOpen() override {
    if (data_size_ == 0) ComputeLayout();
    // Marks the definitions as out of date so that Update builds them from the columns again.
    FieldDefs().Updated = false;
    FieldDefs().Update();
    // Fields added by the caller before opening are kept; otherwise they are created from the
    // definitions.
    if (FieldCount() == 0) CreateFields();
    BindFields(true);
    // A bookmark is the int32 row id, so the size must match the 4 bytes copied by the bookmark
    // methods.
    SetBookmarkSize(4);
    pos_ = -1;
    open_ = true;
  }
  void InternalClose() override {
    // Fields the caller made survive closing and can be bound again.
    if (DefaultFields()) DestroyFields();
    BindFields(false);
    open_ = false;
  }
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    for (const ColumnSpec& column : columns_) FieldDefs().Add(column.name, column.type, column.size);
  }
  // Both ends lie outside the rows: from -1 gmNext loads the first row, and from VisibleCount()
  // gmPrior loads the last.
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = VisibleCount(); }
  void InternalSetToRecord(TRecordBuffer buffer) override {
    std::int32_t id;
    std::memcpy(&id, buffer + data_size_, 4);
    GotoId(id);
  }
  void InternalGotoBookmark(const std::uint8_t* bookmark) override {
    std::int32_t id;
    std::memcpy(&id, bookmark, 4);
    GotoId(id);
  }
  void InternalInitRecord(TRecordBuffer buffer) override {
    // Zeroing the has-value bytes makes the fields of the new record NULL.
    std::memset(buffer, 0, data_size_);
    const std::int32_t none = -1;
    std::memcpy(buffer + data_size_, &none, 4);
    if (!DetailField.empty() && !master_link_.Fields().empty()) {
      // A detail record belongs to the master's record.
      const int column = ColumnIndex(DetailField);
      // The key is written straight into the buffer, so no validation runs and no field change is
      // reported for it.
      const std::int32_t key = master_link_.Fields()[0]->AsInteger();
      buffer[offsets_[column]] = 1;
      std::memcpy(buffer + offsets_[column] + 1, &key, 4);
    }
  }
  void InternalAddRecord(TRecordBuffer buffer, bool append) override {
    WriteNewRow(buffer, append ? bfEOF : bfInserted);
  }
  void InternalDelete() override {
    const std::vector<int> visible = Visible();
    // pos_ counts visible rows and must be mapped to a stored index before erasing. It is not
    // moved, so it then stands on the row that followed. Without a current row, at() throws.
    rows_.erase(rows_.begin() + visible.at(pos_));
  }
  void InternalPost() override {
    TRecordBuffer buffer = ActiveBuffer();
    // An edit overwrites the row in place and is matched by id, because pos_ moves with each
    // record fetched and need not stand on the active one.
    if (State() == dsEdit) {
      std::int32_t id;
      std::memcpy(&id, buffer + data_size_, 4);
      for (Row& row : rows_) {
        if (row.id == id) std::memcpy(row.data.data(), buffer, data_size_);
      }
      return;
    }
    // The flag put in the buffer when the record was begun decides whether the row goes to the end
    // or before the current one.
    WriteNewRow(buffer, GetBookmarkFlag(buffer));
  }
  void InternalEdit() override {
    // Counted before the refusal, so refused attempts are included.
    ++edit_attempts;
    if (!EditRefusal.empty()) throw DatabaseError(EditRefusal);
  }
  bool GetCanModify() override { return !read_only; }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
    return static_cast<TBookmarkFlag>(buffer[data_size_ + 4]);
  }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    buffer[data_size_ + 4] = flag;
  }
  void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) override {
    std::memcpy(data, buffer + data_size_, 4);
  }
  void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) override {
    std::memcpy(buffer + data_size_, data, 4);
  }
  int GetRecordCount() override { return VisibleCount(); }
  int GetRecNo() override {
    // The number is the 1-based place among the visible rows. A new record has id -1, which
    // matches no row because stored ids start at 1, so it gives -1.
    const std::int32_t id = ActiveId();
    const std::vector<int> visible = Visible();
    for (std::size_t i = 0; i < visible.size(); ++i) {
      if (rows_[visible[i]].id == id) return static_cast<int>(i) + 1;
    }
    return -1;
  }

 public:
  bool GetFieldData(TField* field, void* buffer) override {
    const std::uint8_t* slot = FieldSlot(field);
    // A state with no readable record looks the same to the caller as a NULL field.
    if (slot == nullptr || slot[0] == 0) return false;
    // With a null buffer the call merely asks whether there is a value.
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, field->DataSize());
    return true;
  }
  void SetFieldData(TField* field, const void* buffer) override {
    const TDataSetState state = State();
    if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields) {
      throw DatabaseError("Dataset not in edit or insert mode", this);
    }
    // Runs before the slot is touched, so a value refused by an exception leaves the record as it
    // was. Calculated fields skip this and the event below, as they are filled while a record is
    // being loaded.
    if (state != dsCalcFields) field->Validate(buffer);
    std::uint8_t* slot = FieldSlot(field);
    // A null buffer stores NULL by clearing the has-value byte; the old bytes stay behind it
    // unread by GetFieldData.
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, field->DataSize());
    if (state != dsCalcFields) {
      DataEventInfo info;
      info.field = field;
      // Sent after the store, so whoever reacts to the change reads the new value.
      DataEvent(deFieldChange, info);
    }
  }

 private:
  // The 5 covers the int32 row id and the bookmark flag that follow the data.
  int RecordBufferSize() const { return data_size_ + 5 + CalcFieldsSize(); }
  // Places the slots one after another. Two ftInteger columns take 1 + 4 bytes each, giving
  // offsets 0 and 5 and a data_size_ of 10.
  void ComputeLayout() {
    offsets_.clear();
    data_size_ = 0;
    for (const ColumnSpec& column : columns_) {
      offsets_.push_back(data_size_);
      data_size_ += 1 + NativeSize(column);
    }
  }
  // The bytes a column's value takes, without the has-value byte. It must not be less than the
  // DataSize of the matching field, or copying a value would run into the next slot.
  static int NativeSize(const ColumnSpec& column) {
    switch (column.type) {
      case ftString:
      case ftFixedChar:
        return column.size + 1;
      case ftWideString:
        return (column.size + 1) * 2;
      case ftSmallint:
      case ftWord:
      case ftBoolean:
        return 2;
      case ftInteger:
      case ftAutoInc:
      case ftDate:
      case ftTime:
        return 4;
      case ftTimeStamp:
        return 16;
      case ftBytes:
        return column.size;
      case ftVarBytes:
        return column.size + 2;
      default:
        // Covers the 8-byte types, among them ftLargeint, ftFloat, ftCurrency and ftDateTime.
        return 8;
    }
  }
  // Compares the exact spelling, unlike the field lookup by name, which ignores case.
  int ColumnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  // Picks the record that field access works on. While fields are being calculated this is the
  // record under calculation, not the active one; an empty browsing dataset has none.
  TRecordBuffer StateBuffer() const {
    switch (State()) {
      case dsCalcFields:
        return CalcBuffer();
      case dsBrowse:
        return BufferedRecordCount() == 0 ? nullptr : ActiveBuffer();
      case dsEdit:
      case dsInsert:
        return ActiveBuffer();
      default:
        return nullptr;
    }
  }
  std::uint8_t* FieldSlot(TField* field) const {
    TRecordBuffer buffer = StateBuffer();
    if (buffer == nullptr) return nullptr;
    // Calculated slots lie after the data, id and flag, and are placed by the field's own offset.
    if (field->Calculated()) return buffer + data_size_ + 5 + field->Offset();
    // Field numbers start at 1 and offsets_ at 0. A field without a column number makes at()
    // throw.
    return buffer + offsets_.at(field->FieldNo() - 1);
  }
  // Without a master range every row shows: the rows are reached by index
  // then, so that walking a large dataset costs each step, not a copy of
  // every row's index.
  bool Ranged() const { return range_active_ && !DetailField.empty(); }
  int VisibleCount() const { return Ranged() ? static_cast<int>(Visible().size()) : static_cast<int>(rows_.size()); }
  int VisibleRow(int position) const { return Ranged() ? Visible()[position] : position; }
  // Lists the stored indexes that pass the master range, in row order. With players of teams 1, 1
  // and 2 and a key of 2 the result is {2}, so position 0 stands for stored row 2. An unknown
  // DetailField filters nothing.
  std::vector<int> Visible() const {
    std::vector<int> visible;
    const int column = DetailField.empty() ? -1 : ColumnIndex(DetailField);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (range_active_ && column >= 0) {
        std::int32_t key;
        std::memcpy(&key, rows_[i].data.data() + offsets_[column] + 1, 4);
        if (key != range_key_) continue;
      }
      visible.push_back(static_cast<int>(i));
    }
    return visible;
  }
  // The ranged list is built once before the loop; calling VisibleRow at each step would build it
  // again for each row.
  void GotoId(std::int32_t id) {
    // From the end: a row just appended is found at once.
    const std::vector<int> visible = Ranged() ? Visible() : std::vector<int>();
    for (int i = VisibleCount() - 1; i >= 0; --i) {
      if (rows_[Ranged() ? visible[i] : i].id == id) {
        pos_ = i;
        return;
      }
    }
    pos_ = -1;  // a vanished row: no current record
  }
  void WriteNewRow(TRecordBuffer buffer, TBookmarkFlag flag) {
    // Ids count up and are not reused, so a bookmark of a deleted row cannot land on a newer one.
    Row row{next_id_++, std::vector<std::uint8_t>(buffer, buffer + data_size_)};
    std::size_t at = rows_.size();
    // An inserted row takes the stored index of the current visible row and pushes that one down.
    // Without a current row, or with another flag, it goes to the end.
    if (flag == bfInserted && pos_ >= 0 && pos_ < VisibleCount()) {
      at = static_cast<std::size_t>(VisibleRow(pos_));
    }
    const std::int32_t id = row.id;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    // The index used for inserting is not a visible position, so pos_ is found again by id; a row
    // outside the range leaves it at -1.
    GotoId(id);
  }
  void MasterChanged() {
    range_active_ = true;
    // The key is copied here, so the range changes when the link reports a change and not on each
    // read. Without master fields it is 0.
    range_key_ = master_link_.Fields().empty() ? 0 : master_link_.Fields()[0]->AsInteger();
    // The master can move while the detail is closed. An open one goes back to its first row,
    // since pos_ counted rows of the old range.
    if (Active()) First();
  }
  void MasterDisabled() {
    // range_key_ keeps its last value but has no effect while this is false.
    range_active_ = false;
    if (Active()) First();
  }

  std::vector<ColumnSpec> columns_;
  std::vector<int> offsets_;                          // column -> slot offset in the data area
  int data_size_ = 0;
  std::vector<Row> rows_;
  std::int32_t next_id_ = 1;
  int pos_ = -1;                                      // index into Visible(); -1 BOF, size EOF
  bool open_ = false;
  std::vector<std::unique_ptr<std::uint8_t[]>> owned_;
  TMasterDataLink master_link_{this};
  bool range_active_ = false;
  std::int32_t range_key_ = 0;
};

// A data link that writes down what it is told, one line per call.
class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> log;

 protected:
  // The state is read at the moment of the call, so the log shows what the link could see when it
  // was told.
  void ActiveChanged() override { log.push_back(Active() ? "ActiveChanged(on)" : "ActiveChanged(off)"); }
  void CheckBrowseMode() override { log.push_back("CheckBrowseMode"); }
  void DataSetChanged() override { log.push_back("DataSetChanged"); }
  void DataSetScrolled(int distance) override {
    log.push_back("DataSetScrolled(" + std::to_string(distance) + ")");
  }
  void EditingChanged() override { log.push_back(Editing() ? "EditingChanged(on)" : "EditingChanged(off)"); }
  void RecordChanged(TField* field) override {
    // A null field is logged as '*', which keeps it apart from a change of one named field.
    log.push_back("RecordChanged(" + (field ? field->FieldName() : std::string("*")) + ")");
  }
  void UpdateData() override { log.push_back("UpdateData"); }
};

}  // namespace host::testing
