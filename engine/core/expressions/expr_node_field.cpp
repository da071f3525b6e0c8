// Field-reference nodes: binding a column name to a cursor's table and
// reading the column's value from a record buffer without copying it.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/bounded_text.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_sql_interfaces.h"

namespace qbx {
namespace {

// Puts a record buffer into the cursor for one field read and always gives
// the cursor's own buffer back.
class RecordBufferSwap {
 public:
  RecordBufferSwap(TQBXCursor& cursor, const std::uint8_t* buffer)
      : cursor_(cursor), saved_(cursor.RecordBuffer) {
    // The cursor only reads through RecordBuffer while the value is taken.
    cursor_.RecordBuffer = const_cast<std::uint8_t*>(buffer);
  }
  ~RecordBufferSwap() { cursor_.RecordBuffer = saved_; }
  RecordBufferSwap(const RecordBufferSwap&) = delete;
  RecordBufferSwap& operator=(const RecordBufferSwap&) = delete;

 private:
  TQBXCursor& cursor_;
  std::uint8_t* saved_;
};

// A text field is read as its whole field; its value is made to end at the
// text's terminator, so that a text's length (which prefix comparisons take
// the shorter of) is the text's and not the field's.
void FitTextToTerminator(TQBXVariant& value) {
  const BaseFieldType type = value.DataType();
  if (value.IsNull() || type < kBaseChar || type > kBaseWideString) return;
  const std::uint8_t* data = value.Data();
  if (value.DataSize() <= 0) return;
  const auto size = static_cast<std::size_t>(value.DataSize());
  // The text with its terminator; a text that fills the block has none.
  const std::size_t end = IsWideBaseType(type) ? (BoundedWideUnits(data, size) + 1) * 2
                                               : BoundedNarrowLength(data, size) + 1;
  if (end < size && value.IsBorrowed()) {
    value.SetData(data, static_cast<std::int32_t>(end), false, type);
  }
}

}  // namespace

TQBXExprNodeField::TQBXExprNodeField(TQBXCursor* cursor, std::string table_name,
                                     std::string field_name)
    : table_name_(std::move(table_name)), field_name_(std::move(field_name)) {
  kind_ = kKind;
  if (cursor != nullptr) BindToCursor(cursor);
}

void TQBXExprNodeField::BindToCursor(TQBXCursor* cursor) {
  if (cursor == nullptr || !cursor->TableFieldDefs) {
    throw EQBXException::Create(30202, "Value is Null");
  }
  operator_binding_ = nullptr;
  std::int32_t n = cursor->TableFieldDefs->IndexOfName(field_name_);
  if (n < 0 && cursor->CursorFieldDefs) {
    const std::int32_t visible = cursor->CursorFieldDefs->IndexOfName(field_name_);
    if (visible >= 0) n = cursor->CursorFieldDefs->GetFieldDef(visible).TableFieldNo;
  }
  if (n < 0 || n >= cursor->TableFieldDefs->GetCount()) {
    throw EQBXException::CreateFmt(30115, "Field '%s' not found", {field_name_});
  }
  const TQBXFieldDef& field = cursor->TableFieldDefs->GetFieldDef(n);
  cursor_ = cursor;
  field_no_ = n;
  offset_ = field.DataOffset;
  advanced_type_ = field.AdvancedType;
  base_type_ = field.BaseType;
  size_ = field.Size;
  data_size_ = field.DataSize;
  precision_ = 0;
  record_buffer_ = cursor->RecordBuffer;
}

void TQBXExprNodeField::BindToOperator(TQBXAO* relational_operator) {
  cursor_ = nullptr;
  record_buffer_ = nullptr;
  operator_binding_ = relational_operator;
  std::vector<std::int32_t> columns;
  const std::int32_t found =
      relational_operator != nullptr
          ? relational_operator->FindFields(field_name_, table_name_, columns)
          : 0;
  if (found != 1 || columns.empty()) {
    throw EQBXException::CreateFmt(30197, "Field '%s' not found",
                                   {table_name_ + "." + field_name_});
  }
  field_no_ = columns.front();
  advanced_type_ = relational_operator->GetFieldType(field_no_);
  base_type_ = AdvancedToBaseType(advanced_type_);
  size_ = relational_operator->GetFieldSize(field_no_);
  precision_ = relational_operator->GetFieldPrecision(field_no_);
  offset_ = 0;
}

bool TQBXExprNodeField::RefersOnlyTo(TQBXAO* relational_operator) {
  if (relational_operator == nullptr) return false;
  std::vector<std::int32_t> columns;
  return relational_operator->FindFields(field_name_, table_name_, columns) == 1;
}

void TQBXExprNodeField::BindSelectListAliases(const std::vector<TQBXSelectListItem>& items,
                                              std::int32_t high_index) {
  if (!table_name_.empty()) return;
  for (std::int32_t i = 0; i <= high_index && i < static_cast<std::int32_t>(items.size()); ++i) {
    const TQBXSelectListItem& item = items[static_cast<std::size_t>(i)];
    if (!item.IsExpression && SameName(item.Alias, field_name_)) {
      table_name_ = item.TableName;
      field_name_ = item.FieldName;
      return;
    }
  }
}

TQBXVariant& TQBXExprNodeField::Evaluate() {
  result_.Clear(base_type_);
  if (record_buffer_ == nullptr) {
    if (operator_binding_ == nullptr || field_no_ == -1) {
      throw EQBXException::Create(30196, "Dataset and AO not assigned");
    }
    operator_binding_->GetFieldValue(result_, field_no_);
    return result_;
  }
  if (field_no_ >= 0 && IsNullBit(field_no_, record_buffer_)) return result_;
  if (cursor_ == nullptr) throw EQBXException::Create(11300, "Nil pointer occured");
  if (IsBlobBaseType(base_type_)) {
    // A BLOB is read through the cursor's stream of the record in the buffer.
    RecordBufferSwap swap(*cursor_, record_buffer_);
    cursor_->GetFieldValue(result_, field_no_, false, true);
  } else {
    // Conditions read a field for every row searched: the value is borrowed
    // straight from the buffer, where the binding found the field.
    result_.SetData(record_buffer_ + offset_, data_size_, false, base_type_);
  }
  FitTextToTerminator(result_);
  return result_;
}

bool TQBXExprNodeField::ValueInPlace(TQBXValueView& view) {
  // As Evaluate reads it: a NULL by the record's NULL bit, else the bytes
  // where the binding found the field.
  if (record_buffer_ == nullptr || cursor_ == nullptr || field_no_ < 0 ||
      !(IsPlainFixedType(base_type_) || IsCharOrStringType(base_type_))) {
    return false;
  }
  view.type = base_type_;
  view.null = IsNullBit(field_no_, record_buffer_);
  view.data = record_buffer_ + offset_;
  view.size = data_size_;
  return true;
}

AdvancedFieldType TQBXExprNodeField::GetDataType() {
  if (cursor_ == nullptr && operator_binding_ == nullptr) {
    throw EQBXException::Create(30284, "Cannot determine expression type");
  }
  return advanced_type_;
}

}  // namespace qbx
