// Index scan conditions taken out of search expressions and put back, and
// the text equality that can never hold.
#include "engine/core/expressions/expr_index_conditions.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {
namespace {

bool IsRootAnd(const TQBXExprNode* node) {
  return node != nullptr && node->Operator() == kOpAnd &&
         NodeAs<TQBXExprNodeBoolean>(node) != nullptr;
}

// The field operand (operand 1 first) and the constant operand (likewise).
TQBXExprNodeField* FieldOperand(const TQBXExprNodeComparison& comparison) {
  if (comparison.OperandCount() != 2) return nullptr;
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    if (auto* field = NodeAs<TQBXExprNodeField>(&comparison.Operand(i))) return field;
  }
  return nullptr;
}

TQBXExprNodeConst* ConstantOperand(const TQBXExprNodeComparison& comparison) {
  if (comparison.OperandCount() != 2) return nullptr;
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    if (auto* constant = NodeAs<TQBXExprNodeConst>(&comparison.Operand(i))) return constant;
  }
  return nullptr;
}

bool IsBound(const TQBXExprNodeField& field) {
  return field.Cursor() != nullptr || field.BoundOperator() != nullptr;
}

std::uint8_t Mirrored(std::uint8_t op) {
  switch (op) {
    case kOpGreater: return kOpLess;
    case kOpLess: return kOpGreater;
    case kOpGreaterOrEqual: return kOpLessOrEqual;
    case kOpLessOrEqual: return kOpGreaterOrEqual;
    default: return op;
  }
}

// The operator read as "field op constant".
std::uint8_t FieldFirstOperator(const TQBXExprNodeComparison& comparison) {
  const bool constant_left = &comparison.Operand(0) == ConstantOperand(comparison);
  return constant_left ? Mirrored(comparison.Operator()) : comparison.Operator();
}

// Scan-condition type of a field-first operator, for an ascending or
// descending first index column.
SearchCondition ConditionType(std::uint8_t op, bool descending) {
  using C = SearchCondition;
  switch (op) {
    case kOpEqual: return C::kEqual;
    case kOpGreater: return descending ? C::kLess : C::kGreater;
    case kOpLess: return descending ? C::kGreater : C::kLess;
    case kOpGreaterOrEqual: return descending ? C::kLessOrEqual : C::kGreaterOrEqual;
    case kOpLessOrEqual: return descending ? C::kGreaterOrEqual : C::kLessOrEqual;
    default: return C::kNone;
  }
}

// A field-first "<" or "<=" takes in NULL keys (NULL sorts below every
// value, in either index direction once mirrored), which a comparison with
// the NULL-compare flag on never accepts.
bool RangeTakesInNullKeys(const TQBXExprNodeComparison& comparison) {
  const std::uint8_t op = FieldFirstOperator(comparison);
  return comparison.NullCompare() && (op == kOpLess || op == kOpLessOrEqual);
}

bool ShutsOutNullKeys(const TQBXExprNodeComparison& comparison) {
  const std::uint8_t op = FieldFirstOperator(comparison);
  return op == kOpEqual || op == kOpGreater || op == kOpGreaterOrEqual;
}

// The type a comparison of left with right compares in, as the comparison
// node does it: integers as 64-bit integers, binary numbers meeting in a
// double as doubles, single-byte texts as texts, otherwise the common type
// (0 when there is none).
BaseFieldType ComparedType(BaseFieldType left, BaseFieldType right) {
  if (left == right) return left;
  if (IsIntegerBaseType(left) && IsIntegerBaseType(right)) return kBaseInt64;
  if (IsBinaryNumberBaseType(left) && IsBinaryNumberBaseType(right) && CommonType(left, right) == kBaseFloat) {
    return kBaseFloat;
  }
  if (IsCharOrStringType(left) && IsCharOrStringType(right)) return kBaseString;
  return CommonType(left, right);
}

// Whether field values of type field keep their key order, and stay apart,
// when they are converted into compared for a comparison.
bool KeepsFieldOrder(BaseFieldType field, BaseFieldType compared) {
  if (compared == kBaseNone) return false;
  if (field == compared) return true;
  if (IsIntegerBaseType(field)) {
    if (IsIntegerBaseType(compared) || compared == kBaseExtended) return true;
    // A double holds every integer of 32 bits, a single those of 16.
    if (compared == kBaseFloat) return field != kBaseInt64;
    if (compared == kBaseSingle) {
      return field == kBaseInt8 || field == kBaseInt16 || field == kBaseUInt8 ||
             field == kBaseUInt16;
    }
    return false;
  }
  if (field == kBaseSingle) return compared == kBaseFloat || compared == kBaseExtended;
  if (field == kBaseFloat) return compared == kBaseExtended;
  if (IsCharOrStringType(field)) return compared >= kBaseChar && compared <= kBaseWideString;
  if (IsWideStringBaseType(field)) return IsWideStringBaseType(compared);
  if (field == kBaseDate) return compared == kBaseDateTime;
  return false;
}

// Characters of a text value up to its terminator (UTF-8 or UTF-16).
std::int64_t CharacterCount(const TQBXVariant& text) {
  const std::uint8_t* data = text.Data();
  const std::int64_t size = text.DataSize();
  std::int64_t count = 0;
  if (IsWideBaseType(text.DataType())) {
    for (std::int64_t i = 0; i + 1 < size; i += 2) {
      std::uint16_t unit = 0;
      std::memcpy(&unit, data + i, 2);
      if (unit == 0) break;
      if (unit < 0xDC00 || unit > 0xDFFF) ++count;  // a low surrogate ends a pair
    }
  } else {
    for (std::int64_t i = 0; i < size && data[i] != 0; ++i) {
      if ((data[i] & 0xC0) != 0x80) ++count;  // continuation bytes end a character
    }
  }
  return count;
}

// The key write of an integer into an integer field that holds it, done in
// place: the bytes and null bit the general write leaves, and the value kept
// is the constant itself. False when the general write must decide (the
// field does not hold the value, or the sizes are not the types' own).
bool WriteFittingInteger(const TQBXFieldDef& definition, std::int32_t n, const TQBXVariant& value,
                         std::uint8_t* key_buffer) {
  const BaseFieldType field_type = definition.BaseType;
  const BaseFieldType value_type = value.DataType();
  if (!IsIntegerBaseType(field_type) || !IsIntegerBaseType(value_type)) return false;
  if (definition.DataSize != DataTypeSize(field_type, 0) ||
      value.DataSize() < DataTypeSize(value_type, 0)) {
    return false;
  }
  if (!StoreIntegerIfFits(LoadInteger(value.Data(), value_type), field_type,
                          key_buffer + definition.DataOffset)) {
    return false;
  }
  SetNullBit(false, n, key_buffer);
  return true;
}

}  // namespace

bool WriteFittingKeyValue(TQBXCursor& cursor, std::int32_t n, const TQBXVariant& value,
                          bool field_left, std::uint8_t* key_buffer) {
  if (!cursor.TableFieldDefs || value.IsNull()) return false;
  if (n < 0 || n >= cursor.TableFieldDefs->GetCount()) return false;
  const TQBXFieldDef& definition = cursor.TableFieldDefs->GetFieldDef(n);
  const BaseFieldType field_type = definition.BaseType;
  if (IsBlobBaseType(field_type)) return false;
  const BaseFieldType compared = field_left ? ComparedType(field_type, value.DataType())
                                            : ComparedType(value.DataType(), field_type);
  if (!KeepsFieldOrder(field_type, compared)) return false;
  // A filter's bound on an integer field is nearly always an integer it holds.
  if (WriteFittingInteger(definition, n, value, key_buffer)) return true;
  // The value goes through the very write that builds the key, and what
  // the key holds must compare equal to it the way the comparison compares.
  try {
    cursor.SetFieldValue(value, n, key_buffer, true);
    if (IsNullBit(n, key_buffer)) return false;
    TQBXVariant stored;
    stored.SetData(key_buffer + definition.DataOffset, definition.DataSize, false, field_type);
    const std::uint8_t code = field_left ? stored.Compare(value, {.raw_codes = true})
                                         : value.Compare(stored, {.raw_codes = true});
    return code == kCompareEqual;
  } catch (const EQBXException&) {
    return false;  // a value the field cannot take is left to the per-record test
  } catch (const EHostError&) {
    return false;
  }
}

namespace {

// The cursor's key buffer holding the constant in the bound field, when it
// holds it as ConstantFitsField requires; else null.
QBXMemPtr FittingKey(const TQBXExprNodeComparison& comparison, TQBXExprNodeField& field,
                     TQBXExprNodeConst& constant) {
  TQBXCursor* cursor = field.Cursor();
  if (cursor == nullptr || !cursor->TableFieldDefs || constant.Value().IsNull()) return nullptr;
  QBXMemPtr buffer = cursor->AllocRecordBuffer();
  cursor->InitKeyBuffer(buffer.get());
  const bool field_left = &comparison.Operand(0) == &field;
  if (!WriteFittingKeyValue(*cursor, field.FieldNo(), constant.Value(), field_left,
                            buffer.get())) {
    return nullptr;
  }
  return buffer;
}

// IsIndexUsableForComparison short of the constant's fit, which does not
// depend on the index.
bool IndexColumnServes(const TQBXExprNodeComparison& comparison, TQBXExprNodeField& field,
                       const TQBXIndexDef& index) {
  if (index.Columns.empty()) return false;
  const TQBXIndexColumn& first = index.Columns.front();
  if (!SameName(field.FieldName(), first.FieldName)) return false;
  if (field.Cursor() != nullptr && IsStringBaseType(AdvancedToBaseType(field.GetDataType())) &&
      first.CaseInsensitive != comparison.CaseInsensitive()) {
    return false;
  }
  if (comparison.Partial()) return false;
  const std::uint8_t op = comparison.Operator();
  return op == kOpEqual || op == kOpGreater || op == kOpLess || op == kOpGreaterOrEqual ||
         op == kOpLessOrEqual;
}

}  // namespace

bool ConstantFitsField(const TQBXExprNodeComparison& comparison) {
  TQBXExprNodeField* field = FieldOperand(comparison);
  TQBXExprNodeConst* constant = ConstantOperand(comparison);
  if (field == nullptr || constant == nullptr) return false;
  return FittingKey(comparison, *field, *constant) != nullptr;
}

bool IsIndexUsableForComparison(const TQBXExprNodeComparison& comparison,
                                const TQBXIndexDef& index) {
  TQBXExprNodeField* field = FieldOperand(comparison);
  if (field == nullptr || ConstantOperand(comparison) == nullptr) return false;
  if (!IndexColumnServes(comparison, *field, index)) return false;
  // An unbound field is left to MakeIndexScanCondition, which refuses it.
  return field->Cursor() == nullptr || ConstantFitsField(comparison);
}

void MakeIndexScanCondition(TQBXExprNodeComparison& comparison,
                            TQBXScanSearchConditionArray& conditions, const TQBXIndexDef& index,
                            TQBXExpression& expression, TQBXUsedComparisonList& used,
                            QBXMemPtr key) {
  TQBXExprNodeField* field = FieldOperand(comparison);
  TQBXExprNodeConst* constant = ConstantOperand(comparison);
  if (field == nullptr || constant == nullptr) {
    throw EQBXException::Create(20055, "Pointer is nil");
  }
  if (field->Cursor() == nullptr) throw EQBXException::Create(20054, "Pointer is nil");
  if (index.Columns.empty()) throw EQBXException::Create(20057, "Invalid index for search");

  TQBXCursor& cursor = *field->Cursor();
  auto entry = std::make_unique<TQBXUsedComparison>();
  if (key != nullptr) {
    entry->KeyBuffer = std::move(key);
  } else {
    entry->KeyBuffer = cursor.AllocRecordBuffer();
    cursor.InitKeyBuffer(entry->KeyBuffer.get());
    cursor.SetFieldValue(constant->Value(), field->FieldNo(), entry->KeyBuffer.get(), true);
  }

  TQBXScanSearchCondition condition;
  condition.ConditionType =
      ConditionType(FieldFirstOperator(comparison), index.Columns.front().Descending);
  condition.KeyRecordBuffer = entry->KeyBuffer.get();
  condition.KeyFieldCount = 1;
  condition.IndexID = index.ObjectID;
  condition.Expression = nullptr;
  conditions.AddCondition(condition);

  entry->Node = &comparison;
  entry->Expression = &expression;
  entry->StaysInExpression = RangeTakesInNullKeys(comparison);
  used.push_back(std::move(entry));
}

void ExtractIndexConditionsFromComparison(TQBXExpression& expression,
                                          TQBXExprNodeComparison& comparison,
                                          const TQBXIndexDefs& indexes,
                                          TQBXUsedComparisonList& used,
                                          TQBXScanSearchConditionArray& conditions) {
  TQBXExprNodeField* field = FieldOperand(comparison);
  TQBXExprNodeConst* constant = ConstantOperand(comparison);
  if (field == nullptr || constant == nullptr) return;
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
    const auto& index = static_cast<const TQBXIndexDef&>(indexes.GetItem(i));
    if (!IndexColumnServes(comparison, *field, index)) continue;
    // The constant fits the field, or does not, for every index alike; the
    // key written to find out is the condition's key.
    QBXMemPtr key;
    if (field->Cursor() != nullptr) {
      key = FittingKey(comparison, *field, *constant);
      if (key == nullptr) return;
    }
    MakeIndexScanCondition(comparison, conditions, index, expression, used, std::move(key));
    return;
  }
}

void ExtractIndexConditions(TQBXExpression& expression, const TQBXIndexDefs& indexes,
                            TQBXScanSearchConditionArray& conditions,
                            TQBXUsedComparisonList& used) {
  TQBXExprNode* root = expression.Root();
  if (IsRootAnd(root)) {
    for (std::size_t i = 0; i < root->OperandCount(); ++i) {
      if (auto* comparison = NodeAs<TQBXExprNodeComparison>(&root->Operand(i))) {
        ExtractIndexConditionsFromComparison(expression, *comparison, indexes, used, conditions);
      }
    }
  } else if (auto* comparison = NodeAs<TQBXExprNodeComparison>(root)) {
    ExtractIndexConditionsFromComparison(expression, *comparison, indexes, used, conditions);
  }
  // A range that takes in NULL keys may leave the expression after all when
  // a condition on the same field shuts them out (Age > 5 AND Age < 10).
  for (auto& kept : used) {
    if (kept->Expression != &expression || !kept->StaysInExpression) continue;
    const auto& kept_comparison = static_cast<const TQBXExprNodeComparison&>(*kept->Node);
    const TQBXExprNodeField* kept_field = FieldOperand(kept_comparison);
    for (const auto& other : used) {
      if (other->Expression != &expression || other.get() == kept.get()) continue;
      const auto& comparison = static_cast<const TQBXExprNodeComparison&>(*other->Node);
      const TQBXExprNodeField* field = FieldOperand(comparison);
      if (field->Cursor() == kept_field->Cursor() && field->FieldNo() == kept_field->FieldNo() &&
          ShutsOutNullKeys(comparison)) {
        kept->StaysInExpression = false;
        break;
      }
    }
  }
  RemoveUsedComparisons(expression, used);
}

void RemoveUsedComparisons(TQBXExpression& expression, TQBXUsedComparisonList& used) {
  for (auto& entry : used) {
    if (entry->Expression != &expression || entry->Comparison || entry->StaysInExpression) {
      continue;
    }
    TQBXExprNode* root = expression.Root();
    if (root == entry->Node) {
      entry->Comparison = expression.ReleaseRoot();
      continue;
    }
    std::size_t position = root != nullptr ? root->OperandCount() : 0;
    for (std::size_t i = 0; root != nullptr && i < root->OperandCount(); ++i) {
      if (&root->Operand(i) == entry->Node) position = i;
    }
    if (!IsRootAnd(root) || position == root->OperandCount()) {
      throw EQBXException::Create(20059, "Invalid index No (IndexOf)");
    }
    entry->Comparison = root->ReleaseOperand(position);
    if (root->OperandCount() == 0) expression.SetRoot(nullptr);
  }
}

bool HasIndexConditions(TQBXExpression& expression, const TQBXIndexDefs& indexes) {
  TQBXScanSearchConditionArray probe;
  TQBXUsedComparisonList used;
  try {
    ExtractIndexConditions(expression, indexes, probe, used);
  } catch (...) {
    // The comparisons taken out so far go back before the error passes on.
    RestoreExpressions(probe, used);
    throw;
  }
  const bool found = !used.empty();
  RestoreExpressions(probe, used);
  return found;
}

void BuildIndexConditions(TQBXScanSearchConditionArray& conditions,
                          const TQBXIndexDefs& indexes, TQBXUsedComparisonList& used) {
  const std::int32_t count = conditions.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    if (TQBXExpression* expression = conditions[i].Expression) {
      ExtractIndexConditions(*expression, indexes, conditions, used);
    }
  }
}

void RestoreUsedComparisons(TQBXUsedComparisonList& used) {
  // Each entry leaves the list as soon as it is done, so a raise leaves
  // only the entries not yet restored.
  while (!used.empty()) {
    TQBXUsedComparison& entry = *used.front();
    if (entry.Expression == nullptr) throw EQBXException::Create(20060, "Pointer is nil");
    if (entry.Node == nullptr) throw EQBXException::Create(20061, "Pointer is nil");
    if (!entry.KeyBuffer) throw EQBXException::Create(20062, "Pointer is nil");
    // A comparison still in its tree (kept there, or the extraction stopped
    // before taking it out) must not be added twice.
    if (entry.Comparison) entry.Expression->AddCondition(std::move(entry.Comparison));
    used.erase(used.begin());
  }
}

void RestoreExpressions(TQBXScanSearchConditionArray& conditions, TQBXUsedComparisonList& used) {
  // The key buffers are about to be freed: no condition may keep pointing at one.
  for (const auto& entry : used) {
    for (std::int32_t i = 0; i < conditions.Count(); ++i) {
      if (entry->KeyBuffer && conditions[i].KeyRecordBuffer == entry->KeyBuffer.get()) {
        conditions[i].KeyRecordBuffer = nullptr;
      }
    }
  }
  RestoreUsedComparisons(used);
}

namespace {

// The operands of node and of the ORs under it that are not ORs themselves.
void CollectDisjuncts(TQBXExprNode* node, std::vector<TQBXExprNode*>& disjuncts) {
  if (node != nullptr && node->Operator() == kOpOr && NodeAs<TQBXExprNodeBoolean>(node) != nullptr) {
    for (std::size_t i = 0; i < node->OperandCount(); ++i) CollectDisjuncts(&node->Operand(i), disjuncts);
    return;
  }
  disjuncts.push_back(node);
}

// The equalities of one bound field with constants that disjuncts consist
// of; empty when any disjunct is something else.
std::vector<TQBXExprNodeComparison*> SameFieldEqualities(const std::vector<TQBXExprNode*>& disjuncts) {
  std::vector<TQBXExprNodeComparison*> equalities;
  const TQBXExprNodeField* first_field = nullptr;
  for (TQBXExprNode* node : disjuncts) {
    auto* comparison = NodeAs<TQBXExprNodeComparison>(node);
    if (comparison == nullptr || comparison->Operator() != kOpEqual) return {};
    const TQBXExprNodeField* field = FieldOperand(*comparison);
    if (field == nullptr || ConstantOperand(*comparison) == nullptr || field->Cursor() == nullptr) return {};
    if (first_field == nullptr) first_field = field;
    if (field->Cursor() != first_field->Cursor() || field->FieldNo() != first_field->FieldNo()) return {};
    equalities.push_back(comparison);
  }
  return equalities;
}

}  // namespace

bool FindKeyDisjunction(const TQBXExpression& expression, const TQBXIndexDefs& indexes,
                        TQBXKeyDisjunction& disjunction) {
  TQBXExprNode* root = expression.Root();
  if (root == nullptr || root->Operator() != kOpOr || NodeAs<TQBXExprNodeBoolean>(root) == nullptr) {
    return false;
  }
  std::vector<TQBXExprNode*> disjuncts;
  CollectDisjuncts(root, disjuncts);
  const std::vector<TQBXExprNodeComparison*> equalities = SameFieldEqualities(disjuncts);
  if (equalities.empty()) return false;
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
    const auto& index = static_cast<const TQBXIndexDef&>(indexes.GetItem(i));
    bool serves_all = true;
    for (TQBXExprNodeComparison* equality : equalities) {
      serves_all = serves_all && IndexColumnServes(*equality, *FieldOperand(*equality), index);
    }
    if (!serves_all) continue;
    // A constant the key cannot hold unchanged is left to a scan that tests
    // every record, for every index alike.
    std::vector<QBXMemPtr> keys;
    for (TQBXExprNodeComparison* equality : equalities) {
      QBXMemPtr key = FittingKey(*equality, *FieldOperand(*equality), *ConstantOperand(*equality));
      if (key == nullptr) return false;
      keys.push_back(std::move(key));
    }
    disjunction.IndexID = index.ObjectID;
    disjunction.Keys = std::move(keys);
    return true;
  }
  return false;
}

bool IsImpossibleEquality(const TQBXExprNodeComparison& comparison) {
  if (comparison.Operator() != kOpEqual || comparison.Partial()) return false;
  TQBXExprNodeField* field = FieldOperand(comparison);
  TQBXExprNodeConst* constant = ConstantOperand(comparison);
  if (field == nullptr || constant == nullptr || !IsBound(*field)) return false;
  // Only a fixed-size text field has a declared size that bounds its values.
  const BaseFieldType field_type = AdvancedToBaseType(field->GetDataType());
  if (field_type < kBaseChar || field_type > kBaseWideString) return false;
  const std::int32_t size = field->GetDataSize();
  const TQBXVariant& value = constant->Value();
  if (size <= 0 || value.IsNull() || !IsStringBaseType(value.DataType())) return false;
  return CharacterCount(value) > size;
}

bool HasImpossibleEquality(const TQBXExpression& expression) {
  TQBXExprNode* root = expression.Root();
  if (auto* comparison = NodeAs<TQBXExprNodeComparison>(root)) {
    return IsImpossibleEquality(*comparison);
  }
  if (!IsRootAnd(root)) return false;
  for (std::size_t i = 0; i < root->OperandCount(); ++i) {
    auto* comparison = NodeAs<TQBXExprNodeComparison>(&root->Operand(i));
    if (comparison != nullptr && IsImpossibleEquality(*comparison)) return true;
  }
  return false;
}

}  // namespace qbx
