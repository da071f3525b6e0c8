// A field of a dataset: one column of the current record, read and written
// in its record ("native") form through the dataset's GetFieldData and
// SetFieldData, and through typed accessors that convert.
//
// Native forms: strings zero-terminated (Size + 1 bytes), wide strings
// zero-terminated UTF-16, Smallint int16, Word uint16, Integer and AutoInc
// int32, Largeint int64, Boolean int16 (0 false), Float and Currency double,
// Date int32 day number, Time int32 milliseconds, DateTime double
// milliseconds since day 0, TimeStamp TSQLTimeStamp, Bytes Size bytes,
// VarBytes a uint16 length then Size bytes; BLOBs keep no data in the record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dataset_base/data_types.h"
#include "dataset_base/date_time.h"
#include "dataset_base/variant.h"

namespace host {

class TDataSet;

class TField {
 public:
  using FieldNotifyEvent = std::function<void(TField&)>;

  TField(TFieldType data_type, int size);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  virtual ~TField() = default;

  TDataSet* DataSet() const { return dataset_; }
  const std::string& FieldName() const { return field_name_; }
  // REQUIRES: no other field of the dataset has the name (case-insensitive).
  void SetFieldName(const std::string& name);
  // DisplayLabel when set, else FieldName.
  const std::string& DisplayName() const;
  void SetDisplayLabel(const std::string& label) { display_label_ = label; }
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  void SetSize(int size) {
    size_ = size;
    Reshaped();
  }
  // Number of the record column (1-based); negative for calculated fields.
  int FieldNo() const { return field_no_; }
  void SetFieldNo(int number) {
    field_no_ = number;
    Reshaped();
  }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind) {
    field_kind_ = kind;
    Reshaped();
  }
  bool Calculated() const { return field_kind_ == fkCalculated || field_kind_ == fkLookup; }
  // Position in the dataset's Fields.
  int Index() const { return index_; }
  // Offset of a calculated field's slot in the calculated area.
  int Offset() const { return offset_; }
  // A number no other field, and no other shape of this one, ever had: it
  // changes with the data type, size, field number, kind or offset. A
  // reader that worked out how to read the field checks this alone.
  std::uint64_t ShapeRevision() const { return shape_revision_; }
  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  // Set when a BLOB stream wrote the field.
  bool Modified = false;

  // Bytes of the native form.
  virtual int DataSize() const;
  virtual bool IsBlob() const { return false; }

  // Copies the native (or, with native false, the field's own) form into
  // buffer, which may be null to test only. Returns whether the value is not NULL.
  bool GetData(void* buffer, bool native = true) const;
  // Writes the value (null buffer: NULL) through the dataset.
  void SetData(const void* buffer, bool native = true);
  // Runs OnValidate on a value about to be written; datasets call it from
  // their SetFieldData.
  void Validate(const void* buffer);
  // Whether the field is a column of the dataset's current index.
  bool IsIndexField() const;
  bool IsNull() const;
  void Clear() { SetData(nullptr); }

  // Typed reads; a NULL value reads as 0, False, empty text.
  virtual std::string AsString() const;
  virtual std::int32_t AsInteger() const;
  virtual std::int64_t AsLargeInt() const;
  virtual double AsFloat() const;
  virtual double AsCurrency() const { return AsFloat(); }
  virtual bool AsBoolean() const;
  virtual TDateTime AsDateTime() const;
  // Null for a NULL value.
  virtual Variant AsVariant() const;
  // The text data-aware controls show: what OnGetText makes of AsString,
  // or AsString itself without a handler.
  std::string DisplayText() const;

  // Typed writes; a type the field cannot hold raises DatabaseError.
  virtual void SetAsString(const std::string& value);
  virtual void SetAsInteger(std::int32_t value);
  virtual void SetAsLargeInt(std::int64_t value);
  virtual void SetAsFloat(double value);
  virtual void SetAsCurrency(double value) { SetAsFloat(value); }
  virtual void SetAsBoolean(bool value);
  virtual void SetAsDateTime(TDateTime value);
  // A Null or empty variant clears the field.
  virtual void SetAsVariant(const Variant& value);

  // Moves the focus of data-aware controls to the field.
  void FocusControl();

  // Rewrites the shown text in place (a password field shows asterisks).
  using GetTextEvent = std::function<void(const TField& field, std::string& text)>;

  FieldNotifyEvent OnChange;    // after the value changed
  GetTextEvent OnGetText;       // what controls show instead of the value
  FieldNotifyEvent OnValidate;  // before a value is written; raising refuses it

 protected:
  // Raises DatabaseError: the field cannot be read or written as type_name.
  [[noreturn]] void AccessError(std::string_view type_name) const;
  // Raises DatabaseError: text is no valid value of the field.
  [[noreturn]] void ConvertError(const std::string& text) const;
  // Raises DatabaseError: value is outside min .. max.
  [[noreturn]] void RangeError(double value, double min, double max) const;

 private:
  friend class TFields;
  friend class TDataSet;

  // Draws a new ShapeRevision; called by every change of the shape.
  void Reshaped();
  // Places a calculated field's slot (TDataSet lays out the area).
  void SetOffset(int offset) {
    offset_ = offset;
    Reshaped();
  }

  TDataSet* dataset_ = nullptr;           // set when added to a dataset's Fields
  std::string field_name_;
  std::string display_label_;
  TFieldType data_type_;
  int size_;
  int field_no_ = 0;
  TFieldKind field_kind_ = fkData;
  int index_ = -1;
  int offset_ = 0;
  std::uint64_t shape_revision_ = 0;  // see ShapeRevision; drawn by the constructor
};

}  // namespace host
