/*
 * Passes values between callers and the dataset, which holds the record: reads end in GetData and
 * writes in SetData. Most typed accessors here just refuse with AccessError, so a subclass
 * overrides those its type supports, while the 64-bit integer accessors and SetAsVariant route to
 * the others. A field starts without a dataset, and until it has one it reads as NULL and throws
 * on a write. Changes of its shape draw a fresh revision number.
 */
#include "dataset_base/field.h"

#include <atomic>

#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"
#include "platform/format_settings.h"

namespace host {

TField::TField(TFieldType data_type, int size) : data_type_(data_type), size_(size) { Reshaped(); }

void TField::Reshaped() {
  // Process-wide, so that a field made where another stood never takes its
  // number: fields of datasets on several threads draw from it.
  static std::atomic<std::uint64_t> next_revision{1};
  // Relaxed order is enough, as only the uniqueness of the number matters. Counting starts at 1,
  // so 0 is never drawn.
  shape_revision_ = next_revision.fetch_add(1, std::memory_order_relaxed);
}

void TField::SetFieldName(const std::string& name) {
  // A field in a dataset leaves the rename to the Fields list; one without, such as CreateField
  // has just made, stores the name itself.
  if (dataset_ != nullptr) {
    dataset_->Fields().Rename(this, name);
  } else {
    field_name_ = name;
  }
}

const std::string& TField::DisplayName() const {
  return display_label_.empty() ? field_name_ : display_label_;
}

int TField::DataSize() const { return 0; }

bool TField::GetData(void* buffer, bool native) const {
  if (dataset_ == nullptr) return false;
  return dataset_->GetFieldData(const_cast<TField*>(this), buffer, native);
}

void TField::SetData(const void* buffer, bool native) {
  if (dataset_ == nullptr) AccessError("a field without dataset");
  // ReadOnly stops Clear as well as other writes, except for calculated fields and in the dsSetKey
  // and dsFilter states. Lookup fields get no such exception.
  if (ReadOnly && field_kind_ != fkCalculated && dataset_->State() != dsSetKey &&
      dataset_->State() != dsFilter) {
    throw DatabaseError(FormatText("Field '%s' cannot be modified", {DisplayName()}), dataset_);
  }
  dataset_->SetFieldData(this, buffer, native);
}

void TField::Validate(const void* buffer) {
  if (OnValidate) OnValidate(*this);
}

bool TField::IsIndexField() const {
  return dataset_ != nullptr && field_kind_ == fkData &&
         dataset_->GetIsIndexField(const_cast<TField*>(this));
}

bool TField::IsNull() const { return !GetData(nullptr); }

std::string TField::AsString() const { AccessError("String"); }

std::string TField::DisplayText() const {
  std::string text = AsString();
  // The handler edits a copy of the text, so the stored value stays as it is.
  if (OnGetText) OnGetText(*this, text);
  return text;
}
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
std::int64_t TField::AsLargeInt() const { return AsInteger(); }
double TField::AsFloat() const { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
Variant TField::AsVariant() const { AccessError("Variant"); }

void TField::SetAsString(const std::string&) { AccessError("String"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
void TField::SetAsLargeInt(std::int64_t value) {
  // Tested before the cast, which would lose the high bits: 2147483648 raises RangeError instead
  // of arriving as another number.
  if (value < INT32_MIN || value > INT32_MAX) {
    RangeError(static_cast<double>(value), INT32_MIN, INT32_MAX);
  }
  SetAsInteger(static_cast<std::int32_t>(value));
}
void TField::SetAsFloat(double) { AccessError("Float"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

void TField::SetAsVariant(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::Boolean:
      SetAsBoolean(value.AsBoolean());
      break;
    case Variant::Kind::Integer:
      // Goes through the 64-bit setter for its range check, which narrowing straight to
      // SetAsInteger would skip.
      SetAsLargeInt(value.AsInt64());
      break;
    case Variant::Kind::Float:
      SetAsFloat(value.AsDouble());
      break;
    case Variant::Kind::DateTime:
      SetAsDateTime(value.AsDouble());
      break;
    case Variant::Kind::String:
      SetAsString(value.AsString());
      break;
    default:
      AccessError("Variant");
  }
}

void TField::FocusControl() {
  // Without an open dataset the call does nothing, and no error is raised.
  if (dataset_ != nullptr && dataset_->Active()) {
    DataEventInfo info;
    info.field = this;
    dataset_->DataEvent(deFocusControl, info);
  }
}

void TField::AccessError(std::string_view type_name) const {
  // dataset_ can be null here, since SetData on a field without dataset also ends in this throw.
  throw DatabaseError(
      FormatText("Cannot access field '%s' as type %s", {DisplayName(), type_name}), dataset_);
}

void TField::ConvertError(const std::string& text) const {
  throw DatabaseError(FormatText("'%s' is not a valid value for field '%s'", {text, DisplayName()}),
                      dataset_);
}

void TField::RangeError(double value, double min, double max) const {
  const char sep = platform::CurrentFormatSettings().decimal_separator;
  throw DatabaseError(
      FormatText("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                 {platform::FormatFloatGeneral(value, 15, sep), DisplayName(),
                  platform::FormatFloatGeneral(min, 15, sep),
                  platform::FormatFloatGeneral(max, 15, sep)}),
      dataset_);
}

}  // namespace host
