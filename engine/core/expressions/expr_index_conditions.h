// Index scan conditions taken out of a search expression: a comparison of a
// field with a constant whose field leads an index becomes a key-buffer
// condition of the table search, is removed from the expression for the
// search and is put back afterwards; and the equality that can never hold
// (a text longer than its field) lets a search return nothing at once.
//
// A comparison is handed to an index only when the index range answers
// exactly what the comparison answers record by record:
//   - the constant is not NULL and is stored in the key unchanged (it
//     survives the conversion to the field's type and the cut to its size),
//     and the comparison compares in a type that keeps the field's order
//     (Int >= 5.5 or Int > '5' stay tested per record);
//   - a "<" or "<=" with the NULL-compare flag on also stays in the
//     expression (StaysInExpression) unless another comparison of the same
//     field that shuts NULL keys out became a scan condition too: NULL sorts
//     below every key, so the range alone would let NULL fields through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/expressions/expr_node.h"

namespace qbx {

class TQBXCursor;
class TQBXExprNodeComparison;
class TQBXExpression;
class TQBXIndexDef;
class TQBXIndexDefs;
class TQBXScanSearchConditionArray;
class TQBXVariant;

// One comparison turned into a scan condition.
struct TQBXUsedComparison {
  QBXMemPtr KeyBuffer;                   // the condition's key record buffer (owned)
  TQBXExprNode* Node = nullptr;          // the comparison, in or out of the tree
  TQBXExprNodePtr Comparison;            // owns Node once removed from the tree
  TQBXExpression* Expression = nullptr;  // the expression it came from (borrowed)
  bool StaysInExpression = false;        // also tested per record; never removed
};
using TQBXUsedComparisonList = std::vector<std::unique_ptr<TQBXUsedComparison>>;

// Runs ExtractIndexConditions on the expression of every condition the array
// holds when called, in order; the new index conditions are appended to it.
void BuildIndexConditions(TQBXScanSearchConditionArray& conditions,
                          const TQBXIndexDefs& indexes, TQBXUsedComparisonList& used);
// Puts every used comparison back into its expression and empties the list,
// freeing the key buffers; the array's conditions lose their pointers to
// those buffers. Raises 20060 / 20061 / 20062 for an entry without
// expression / comparison / key buffer (the entries before it are restored).
void RestoreExpressions(TQBXScanSearchConditionArray& conditions, TQBXUsedComparisonList& used);
// RestoreExpressions without an array to clean.
void RestoreUsedComparisons(TQBXUsedComparisonList& used);

// Turns each usable comparison of the root (or under a root AND) into a scan
// condition appended to conditions, then removes those comparisons from the
// expression into used.
void ExtractIndexConditions(TQBXExpression& expression, const TQBXIndexDefs& indexes,
                            TQBXScanSearchConditionArray& conditions,
                            TQBXUsedComparisonList& used);
// Whether ExtractIndexConditions would hand any comparison of expression to
// an index; the expression is left as it was.
bool HasIndexConditions(TQBXExpression& expression, const TQBXIndexDefs& indexes);
// Gives comparison to the first index it can use, if any.
void ExtractIndexConditionsFromComparison(TQBXExpression& expression,
                                          TQBXExprNodeComparison& comparison,
                                          const TQBXIndexDefs& indexes,
                                          TQBXUsedComparisonList& used,
                                          TQBXScanSearchConditionArray& conditions);
// Field-constant comparison on the index's first column, same case rule for
// texts, not partial, not "<>", and for a bound field a constant the key
// holds unchanged (ConstantFitsField).
bool IsIndexUsableForComparison(const TQBXExprNodeComparison& comparison,
                                const TQBXIndexDef& index);
// Whether the comparison's constant is not NULL, is written into the field
// without change and is compared in a type that keeps the field's order.
// False without a field bound to a cursor or without a constant operand.
bool ConstantFitsField(const TQBXExprNodeComparison& comparison);
// Writes value into table field n of key_buffer (a key buffer of the cursor)
// and tells whether the key holds it as ConstantFitsField requires, for a
// comparison with the field on the left when field_left. False for a NULL
// value, a BLOB field or a field number outside the table.
bool WriteFittingKeyValue(TQBXCursor& cursor, std::int32_t n, const TQBXVariant& value,
                          bool field_left, std::uint8_t* key_buffer);
// Builds the scan condition and its used entry; key, when given, is the
// cursor's key buffer already holding the constant in the field. Raises
// 20055 without a field and a constant operand, 20054 for an unbound field,
// 20057 for an index without columns; the cursor's conversion errors pass
// through.
void MakeIndexScanCondition(TQBXExprNodeComparison& comparison,
                            TQBXScanSearchConditionArray& conditions, const TQBXIndexDef& index,
                            TQBXExpression& expression, TQBXUsedComparisonList& used,
                            QBXMemPtr key = nullptr);
// Detaches this expression's used comparisons from its tree (except those
// that stay in it). Raises 20059 when one is not found there.
void RemoveUsedComparisons(TQBXExpression& expression, TQBXUsedComparisonList& used);

// The keys of an OR of equalities ("Name = 'a' OR Name = 'b' ...") whose
// every equality one index serves on its first column: a search answers it
// from one key range per equality instead of reading every record.
struct TQBXKeyDisjunction {
  std::int32_t IndexID = -1;     // the index that serves every equality
  std::vector<QBXMemPtr> Keys;   // one key record buffer per equality, in its order
};
// Whether the expression's root is such an OR (ORs under it count as part of
// it) of "=" comparisons of one bound field with constants, each usable on
// one index as IsIndexUsableForComparison requires; then fills disjunction.
// The expression is left as it was.
bool FindKeyDisjunction(const TQBXExpression& expression, const TQBXIndexDefs& indexes,
                        TQBXKeyDisjunction& disjunction);

// Whether the root comparison, or one directly under a root AND, can never hold.
bool HasImpossibleEquality(const TQBXExpression& expression);
// "=" without prefix matching of a text field with a non-NULL text constant
// of more characters than the field's declared size.
bool IsImpossibleEquality(const TQBXExprNodeComparison& comparison);

}  // namespace qbx
