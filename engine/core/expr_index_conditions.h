// Index scan conditions taken out of a search expression: a comparison of a
// field with a constant whose field leads an index becomes a key-buffer
// condition of the table search, is removed from the expression for the
// search and is put back afterwards; and the equality that can never hold
// (a text longer than its field) lets a search return nothing at once.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/expr_node.h"
#include "engine/core/memory_manager.h"

namespace qbx {

class TQBXExprNodeComparison;
class TQBXExpression;
class TQBXIndexDef;
class TQBXIndexDefs;
class TQBXScanSearchConditionArray;

// One comparison turned into a scan condition.
struct TQBXUsedComparison {
  QBXMemPtr KeyBuffer;                 // the condition's key record buffer (owned)
  TQBXExprNode* Node = nullptr;        // the comparison, in or out of the tree
  TQBXExprNodePtr Comparison;          // owns Node once removed from the tree
  TQBXExpression* Expression = nullptr;  // the expression it came from (borrowed)
};
using TQBXUsedComparisonList = std::vector<std::unique_ptr<TQBXUsedComparison>>;

// Turns each usable comparison of the root (or under a root AND) into a scan
// condition appended to conditions, then removes those comparisons from the
// expression into used.
void ExtractIndexConditions(TQBXExpression& expression, const TQBXIndexDefs& indexes,
                            TQBXScanSearchConditionArray& conditions,
                            TQBXUsedComparisonList& used);
// Gives comparison to the first index it can use, if any.
void ExtractIndexConditionsFromComparison(TQBXExpression& expression,
                                          TQBXExprNodeComparison& comparison,
                                          const TQBXIndexDefs& indexes,
                                          TQBXUsedComparisonList& used,
                                          TQBXScanSearchConditionArray& conditions);
// Field-constant comparison on the index's first column, same case rule for
// texts, not partial, not "<>".
bool IsIndexUsableForComparison(const TQBXExprNodeComparison& comparison,
                                const TQBXIndexDef& index);
// Builds the scan condition and its used entry. Raises 20055 without a field
// and a constant operand, 20054 for an unbound field, 20057 for an index
// without columns.
void MakeIndexScanCondition(TQBXExprNodeComparison& comparison,
                            TQBXScanSearchConditionArray& conditions, const TQBXIndexDef& index,
                            TQBXExpression& expression, TQBXUsedComparisonList& used);
// Detaches this expression's used comparisons from its tree. Raises 20059
// when one is not found there.
void RemoveUsedComparisons(TQBXExpression& expression, TQBXUsedComparisonList& used);
// Puts every used comparison back into its expression (AddCondition) and
// empties the list, freeing the key buffers.
void RestoreUsedComparisons(TQBXUsedComparisonList& used);

// Whether the root comparison, or one directly under a root AND, can never hold.
bool HasImpossibleEquality(const TQBXExpression& expression);
// "=" of a text field with a non-NULL text constant longer than the field.
bool IsImpossibleEquality(const TQBXExprNodeComparison& comparison);

}  // namespace qbx
