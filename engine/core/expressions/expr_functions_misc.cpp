// CAST, ISNULL and TOBLOB nodes, and the field-list and SQL type-name helpers.
#include <algorithm>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/values/binary_text.h"

namespace qbx {

// --- LASTAUTOINC -------------------------------------------------------------------

TQBXExprNodeSystem::TQBXExprNodeSystem(const TQBXAutoIncTableFactory& factory,
                                       const TQBXAutoIncSetup& setup, std::string field_name)
    : TQBXExprNode(kOpLastAutoInc), setup_(setup), field_name_(std::move(field_name)) {
  // The table is opened while the node is built, so a missing field is reported then and not at
  // the first row. A factory that returns null ends in the same error 30337.
  table_ = factory(setup_);
  field_type_ = table_ ? table_->FieldType(field_name_) : AdvancedFieldType{kAdvNone};
  if (field_type_ == kAdvNone) {
    throw EQBXException::CreateFmt(30337, "Field '%s' not found", {field_name_});
  }
}

TQBXVariant& TQBXExprNodeSystem::Evaluate() {
  if (operator_ != kOpLastAutoInc) {
    throw EQBXException::CreateFmt(30338, "Unknown operator: '%s'",
                                   {OperatorCodeToText(operator_)});
  }
  result_.Clear(AdvancedToBaseType(field_type_));
  // The number is asked from the table at each evaluation; the node keeps no copy of it.
  result_.SetAsLargeInt(table_->LastAutoIncValue(field_name_));
  return result_;
}

// --- CAST ------------------------------------------------------------------------

TQBXExprNodeCast::TQBXExprNodeCast(TQBXExprNodePtr operand, AdvancedFieldType target)
    : TQBXExprNode(kOpCast), target_(target) {
  AddOperand(std::move(operand));
}

TQBXVariant& TQBXExprNodeCast::Evaluate() {
  const BaseFieldType type = AdvancedToBaseType(target_);
  const TQBXVariant& value = operands_[0]->Evaluate();
  // A NULL skips the conversion but still takes the target type, so the result has the type of the
  // cast either way.
  if (value.IsNull()) {
    result_.Clear(type);
    return result_;
  }
  // The conversion is done on result_, because the operand's own result must stay as it is.
  result_.Assign(value, true);
  result_.ConvertTo(type);
  return result_;
}

// --- ISNULL ----------------------------------------------------------------------

TQBXExprNodeIsNullFunction::TQBXExprNodeIsNullFunction(TQBXExprNodePtr operand)
    : TQBXExprNode(kOpIsNullFunction) {
  AddOperand(std::move(operand));
}

TQBXExprNodeIsNullFunction::TQBXExprNodeIsNullFunction(TQBXExprNodePtr operand,
                                                       TQBXExprNodePtr replacement)
    : TQBXExprNodeIsNullFunction(std::move(operand)) {
  // The number of operands is what tells the two forms apart later: one means the NULL test, two
  // mean the replacement.
  AddOperand(std::move(replacement));
}

TQBXVariant& TQBXExprNodeIsNullFunction::Evaluate() {
  const TQBXVariant& value = operands_[0]->Evaluate();
  if (operands_.size() == 1) {
    result_.Clear(kBaseLogical);
    result_.SetAsBoolean(value.IsNull());
    return result_;
  }
  // A value that is not NULL is returned in its own type, and the replacement is neither evaluated
  // nor checked for its type. A mismatch of types therefore shows only on the first row where x is
  // NULL.
  CopyExprValue(result_, value);
  if (!value.IsNull()) return result_;
  // The declared types are looked up at the first replacement and kept for later rows. Both being
  // kAdvNone means that they have not been found yet.
  if (first_type_ == kAdvNone && second_type_ == kAdvNone) {
    first_type_ = operands_[0]->GetDataType();
    second_type_ = operands_[1]->GetDataType();
  }
  // Equal types pass even when they are not scalar. Different types pass only when both are
  // scalar, because the replacement is then converted to the type of x.
  if (first_type_ != second_type_ &&
      !(IsScalarAdvancedType(first_type_) && IsScalarAdvancedType(second_type_))) {
    throw EQBXException::CreateFmt(11600, "Types mismatches in SQL function %s: %d, %d",
                                   {"ISNULL", static_cast<int>(first_type_),
                                    static_cast<int>(second_type_)});
  }
  const TQBXVariant& replacement = operands_[1]->Evaluate();
  // The type of x decides, not that of the replacement, so that a replaced row has the declared
  // type of x.
  const BaseFieldType type = AdvancedToBaseType(first_type_);
  if (replacement.IsNull()) {
    result_.Clear(type);
  } else {
    result_.Assign(replacement, true);
    result_.ConvertTo(type);
  }
  return result_;
}

AdvancedFieldType TQBXExprNodeIsNullFunction::GetDataType() {
  if (operands_.size() == 1) return kAdvBoolean;
  return TQBXExprNode::GetDataType();
}

std::int32_t TQBXExprNodeIsNullFunction::GetDataSize() {
  std::int32_t size = 0;
  // Either operand may supply the result, so the larger size counts: 20 and 50 give 50.
  for (auto& operand : operands_) size = std::max(size, operand->GetDataSize());
  return size;
}

// --- TOBLOB ----------------------------------------------------------------------

TQBXExprNodeBLOBFunction::TQBXExprNodeBLOBFunction(std::string_view text, bool hex)
    : TQBXExprNode(kOpToBlob) {
  // A null pointer stands for both an empty text and one that does not decode; the text itself
  // tells them apart below.
  QBXMemPtr bytes = hex ? DecodeHex(text) : DecodeBase64(text);
  if (bytes == nullptr) {
    // An empty text is an empty (NULL) BLOB; any other must yield bytes.
    if (!text.empty()) {
      throw EQBXException::CreateFmt(11344, "Error - cannot convert BLOB value \"%s\", format = %d",
                                     {text, hex ? 1 : 0});
    }
    result_.Clear(kBaseBlob);
    return;
  }
  // The pointer carries no length, so the size is asked from the memory manager that holds the
  // block. The block is released when the constructor ends, so result_ must not depend on it
  // afterwards.
  result_.SetData(bytes.get(), static_cast<std::int32_t>(MemoryManager().GetMemSize(bytes.get())), true, kBaseBlob);
}

TQBXVariant& TQBXExprNodeBLOBFunction::Evaluate() {
  if (operator_ != kOpToBlob) {
    throw EQBXException::CreateFmt(11343, "Unknown operator: '%s'",
                                   {OperatorCodeToText(operator_)});
  }
  // The constant was decoded once in the constructor and the same variant is returned each time. A
  // caller that changes it through the reference changes it for later evaluations too.
  return result_;
}

// --- helpers ---------------------------------------------------------------------

std::string ExtractFieldListItem(std::string_view text, std::size_t& position) {
  if (position >= text.size()) {
    // This is the same end position that reading the last item leaves, so a caller sees one end
    // value in both cases.
    position = text.size() + 1;
    return {};
  }
  std::size_t end = text.find(';', position);
  if (end == std::string_view::npos) end = text.size();
  std::string_view item = text.substr(position, end - position);
  position = end + 1;
  // Control characters count as blanks along with the space. The unsigned cast keeps UTF-8 bytes
  // from 0x80 up from turning negative and being trimmed away.
  const auto not_blank = [](char c) { return static_cast<unsigned char>(c) > 32; };
  while (!item.empty() && !not_blank(item.front())) item.remove_prefix(1);
  while (!item.empty() && !not_blank(item.back())) item.remove_suffix(1);
  return std::string(item);
}

void SplitFieldList(std::vector<std::string>& list, std::string_view text) {
  list.clear();
  std::size_t position = 0;
  // For "a; b" position goes 0, 2, 5 and the list becomes A, B. An empty item between two
  // separators is kept, as in "a;;b", but a ";" at the very end adds none, because position then
  // equals the size.
  while (position < text.size()) {
    list.push_back(UpperName(ExtractFieldListItem(text, position)));
  }
}

AdvancedFieldType FindAdvancedTypeBySQLName(std::string_view name) {
  const std::string upper = UpperName(name);
  // Several rows may share a name or a type, so the order of the table decides which one is found,
  // here and in GetSQLNameOfAdvancedType.
  for (const TSQLFieldType& row : SQLFieldTypes) {
    if (UpperName(row.name) == upper) return row.advanced;
  }
  return kAdvNone;
}

std::string_view GetSQLNameOfAdvancedType(AdvancedFieldType type) {
  for (const TSQLFieldType& row : SQLFieldTypes) {
    if (row.advanced == type) return row.name;
  }
  return {};
}

}  // namespace qbx
