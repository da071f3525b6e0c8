// Index scan conditions taken out of search expressions and put back.
#include "engine/core/expr_index_conditions.h"

#include <cstring>

#include "engine/core/cursor.h"
#include "engine/core/exception.h"
#include "engine/core/expr_nodes.h"
#include "engine/core/expression.h"
#include "engine/core/index_defs.h"
#include "engine/core/name_case.h"
#include "engine/core/scan_search_condition.h"

namespace qbx {
namespace {

// Moves field-constant comparisons out of a search expression into key-buffer conditions and back
// again. ExtractIndexConditions visits the root, or the operands of a root AND, gives each
// comparison to the first index that fits, and detaches the taken ones only after the walk, so
// that operand positions hold still during it. The used list ties the steps together: it owns the
// key buffers the conditions point to and the detached nodes, so it must outlive the search, and
// the expression must outlive the list's restoring. HasImpossibleEquality looks at the same places
// without changing the tree.
bool IsRootAnd(const TQBXExprNode* node) {
  return node != nullptr && node->Operator() == kOpAnd &&
         dynamic_cast<const TQBXExprNodeBoolean*>(node) != nullptr;
}

// The field operand (operand 1 first) and the constant operand (likewise).
TQBXExprNodeField* FieldOperand(const TQBXExprNodeComparison& comparison) {
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    if (auto* field = dynamic_cast<TQBXExprNodeField*>(&comparison.Operand(i))) return field;
  }
  return nullptr;
}

TQBXExprNodeConst* ConstantOperand(const TQBXExprNodeComparison& comparison) {
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    if (auto* constant = dynamic_cast<TQBXExprNodeConst*>(&comparison.Operand(i))) return constant;
  }
  return nullptr;
}

BaseFieldType FieldStorageType(TQBXExprNodeField& field) {
  return AdvancedToBaseType(field.GetDataType());
}

// Scan-condition type of an operator written field-first, for an ascending
// or descending first index column.
std::uint8_t ConditionType(std::uint8_t op, bool descending) {
  // On a descending column larger values come first, so inequalities turn round: field > 5 gives 3
  // (kGreater) on an ascending column but 2 (kLess) on a descending one. Equality is the same for
  // both.
  switch (op) {
    case kOpEqual: return 1;
    case kOpGreater: return descending ? 2 : 3;
    case kOpLess: return descending ? 3 : 2;
    case kOpGreaterOrEqual: return descending ? 4 : 5;
    case kOpLessOrEqual: return descending ? 5 : 4;
    default: return 0;
  }
}

// Rewrites an operator for swapped sides, so that the field comes first: 5 < field becomes field >
// 5. Equality passes unchanged.
std::uint8_t Mirrored(std::uint8_t op) {
  switch (op) {
    case kOpGreater: return kOpLess;
    case kOpLess: return kOpGreater;
    case kOpGreaterOrEqual: return kOpLessOrEqual;
    case kOpLessOrEqual: return kOpGreaterOrEqual;
    default: return op;
  }
}

}  // namespace

bool IsIndexUsableForComparison(const TQBXExprNodeComparison& comparison,
                                const TQBXIndexDef& index) {
  TQBXExprNodeField* field = FieldOperand(comparison);
  if (field == nullptr || ConstantOperand(comparison) == nullptr) return false;
  if (index.Columns.empty()) return false;
  const TQBXIndexColumn& first = index.Columns.front();
  if (UpperName(field->FieldName()) != UpperName(first.FieldName)) return false;
  // An index ordered under another case rule would find other texts than the comparison accepts,
  // so the rules must agree; for other types the flag does not matter. An unbound field skips this
  // test and is refused with 20054 by MakeIndexScanCondition.
  if (field->Cursor() != nullptr && IsStringBaseType(FieldStorageType(*field)) &&
      first.CaseInsensitive != comparison.CaseInsensitive()) {
    return false;
  }
  if (comparison.Partial()) return false;
  const std::uint8_t op = comparison.Operator();
  return op == kOpEqual || op == kOpGreater || op == kOpLess || op == kOpGreaterOrEqual ||
         op == kOpLessOrEqual;
}

void MakeIndexScanCondition(TQBXExprNodeComparison& comparison,
                            TQBXScanSearchConditionArray& conditions, const TQBXIndexDef& index,
                            TQBXExpression& expression, TQBXUsedComparisonList& used) {
  TQBXExprNodeField* field = FieldOperand(comparison);
  TQBXExprNodeConst* constant = ConstantOperand(comparison);
  if (field == nullptr || constant == nullptr) {
    throw EQBXException::Create(20055, "Pointer is nil");
  }
  if (field->Cursor() == nullptr) throw EQBXException::Create(20054, "Pointer is nil");
  if (index.Columns.empty()) throw EQBXException::Create(20057, "Invalid index for search");

  // ConditionType expects the field first. For 10 >= F the constant is operand 0, the operator
  // becomes <=, and the type is 4 on an ascending column.
  const bool constant_left = &comparison.Operand(0) == constant;
  const std::uint8_t op = constant_left ? Mirrored(comparison.Operator()) : comparison.Operator();
  TQBXCursor& cursor = *field->Cursor();
  auto entry = std::make_unique<TQBXUsedComparison>();
  // The key is a whole record buffer in which the constant is stored at the field's own place. The
  // entry owns it; the condition below only borrows the pointer.
  entry->KeyBuffer = cursor.AllocRecordBuffer();
  cursor.SetFieldValue(constant->Value(), field->FieldNo(), entry->KeyBuffer.get(), true);

  TQBXScanSearchCondition condition;
  condition.ConditionType = ConditionType(op, index.Columns.front().Descending);
  condition.KeyRecordBuffer = entry->KeyBuffer.get();
  condition.KeyFieldCount = 1;
  condition.IndexID = index.ObjectID;
  condition.Expression = nullptr;
  conditions.AddCondition(condition);

  // The node is still in the tree here. Comparison stays empty, which RemoveUsedComparisons reads
  // as not yet detached.
  entry->Node = &comparison;
  entry->Expression = &expression;
  used.push_back(std::move(entry));
}

void ExtractIndexConditionsFromComparison(TQBXExpression& expression,
                                          TQBXExprNodeComparison& comparison,
                                          const TQBXIndexDefs& indexes,
                                          TQBXUsedComparisonList& used,
                                          TQBXScanSearchConditionArray& conditions) {
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
    const auto& index = static_cast<const TQBXIndexDef&>(indexes.GetItem(i));
    if (IsIndexUsableForComparison(comparison, index)) {
      MakeIndexScanCondition(comparison, conditions, index, expression, used);
      // Stopping at the first match keeps one entry per comparison; a second entry for the same
      // node would not be found in the tree on removal and would raise 20059.
      return;
    }
  }
}

void ExtractIndexConditions(TQBXExpression& expression, const TQBXIndexDefs& indexes,
                            TQBXScanSearchConditionArray& conditions,
                            TQBXUsedComparisonList& used) {
  TQBXExprNode* root = expression.Root();
  // Only operands of an AND can be taken out, because each of them must hold for a record to
  // match. Comparisons nested deeper, or under an OR, stay in the expression.
  if (IsRootAnd(root)) {
    for (std::size_t i = 0; i < root->OperandCount(); ++i) {
      if (auto* comparison = dynamic_cast<TQBXExprNodeComparison*>(&root->Operand(i))) {
        ExtractIndexConditionsFromComparison(expression, *comparison, indexes, used, conditions);
      }
    }
  } else if (auto* comparison = dynamic_cast<TQBXExprNodeComparison*>(root)) {
    ExtractIndexConditionsFromComparison(expression, *comparison, indexes, used, conditions);
  }
  RemoveUsedComparisons(expression, used);
}

void RemoveUsedComparisons(TQBXExpression& expression, TQBXUsedComparisonList& used) {
  for (auto& entry : used) {
    // Entries of other expressions and entries already detached are skipped, so one list can serve
    // several expressions and repeated calls.
    if (entry->Expression != &expression || entry->Comparison) continue;
    TQBXExprNode* root = expression.Root();
    if (root == entry->Node) {
      entry->Comparison = expression.ReleaseRoot();
      continue;
    }
    // The operand count serves as the mark for not found. With a null root the IsRootAnd test
    // below fails first, so the root is not dereferenced.
    std::size_t position = root != nullptr ? root->OperandCount() : 0;
    for (std::size_t i = 0; root != nullptr && i < root->OperandCount(); ++i) {
      if (&root->Operand(i) == entry->Node) position = i;
    }
    if (!IsRootAnd(root) || position == root->OperandCount()) {
      throw EQBXException::Create(20059, "Invalid index No (IndexOf)");
    }
    entry->Comparison = root->ReleaseOperand(position);
    // An AND that has lost its last operand is dropped: with A = 1 AND B = 2 both taken, the
    // second release leaves no root. An AND with one operand left stays.
    if (root->OperandCount() == 0) expression.SetRoot(nullptr);
  }
}

void RestoreUsedComparisons(TQBXUsedComparisonList& used) {
  for (auto& entry : used) {
    // An empty Comparison means the node never left the tree, so there is nothing to put back.
    if (entry->Comparison) entry->Expression->AddCondition(std::move(entry->Comparison));
  }
  // This frees the key buffers, so scan conditions built from these entries must no longer be
  // used.
  used.clear();
}

bool IsImpossibleEquality(const TQBXExprNodeComparison& comparison) {
  // Only equality is ruled out by length; a text longer than the field can still be greater or
  // less than the stored one.
  if (comparison.Operator() != kOpEqual) return false;
  TQBXExprNodeField* field = FieldOperand(comparison);
  TQBXExprNodeConst* constant = ConstantOperand(comparison);
  if (field == nullptr || constant == nullptr || field->Cursor() == nullptr) return false;
  const BaseFieldType field_type = FieldStorageType(*field);
  if (!IsStringBaseType(field_type)) return false;
  const TQBXVariant& value = constant->Value();
  // Only a text constant has a length to measure; texts are measured in the
  // units the field stores: bytes for UTF-8 fields, UTF-16 units for wide ones.
  if (value.IsNull() || !value.IsString()) return false;
  std::size_t length = 0;
  if (IsWideBaseType(field_type)) {
    length = value.GetAsWideString().size();
  } else if (value.IsWide()) {
    length = value.GetAsString().size();
  } else {
    // The text ends at the first zero byte, if there is one: the five bytes of abc and two zeros
    // count as 3. Without a zero the full data size counts.
    const void* zero = std::memchr(value.Data(), 0, static_cast<std::size_t>(value.DataSize()));
    length = zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) -
                                                        value.Data())
                             : static_cast<std::size_t>(value.DataSize());
  }
  // A text that exactly fills the field can still match: with a field size of 10, length 10 is
  // searched for and length 11 is impossible.
  return length > static_cast<std::size_t>(field->GetDataSize());
}

bool HasImpossibleEquality(const TQBXExpression& expression) {
  TQBXExprNode* root = expression.Root();
  if (auto* comparison = dynamic_cast<TQBXExprNodeComparison*>(root)) {
    return IsImpossibleEquality(*comparison);
  }
  // A null root fails both the cast above and this test, so an empty expression gives false.
  if (!IsRootAnd(root)) return false;
  for (std::size_t i = 0; i < root->OperandCount(); ++i) {
    auto* comparison = dynamic_cast<TQBXExprNodeComparison*>(&root->Operand(i));
    // Under an AND one operand that cannot hold settles the whole expression.
    if (comparison != nullptr && IsImpossibleEquality(*comparison)) return true;
  }
  return false;
}

}  // namespace qbx
