// The early tests of a scan's conditions.
#include "engine/core/tables/scan_early_test.h"

#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/table_search_scan.h"

namespace qbx {

namespace {

// Whether node reads a field marked in marks, or a field whose number is
// not a table field's.
bool ReadsMarkedField(const TQBXExprNode& node, const std::vector<std::uint8_t>& marks) {
  if (const auto* field = dynamic_cast<const TQBXExprNodeField*>(&node)) {
    const std::int32_t n = field->FieldNo();
    if (n < 0 || static_cast<std::size_t>(n) >= marks.size() || marks[n] != 0) return true;
  }
  for (std::size_t n = 0; n < node.OperandCount(); ++n) {
    if (ReadsMarkedField(node.Operand(n), marks)) return true;
  }
  return false;
}

bool IsAnd(TQBXExprNode& node) {
  return node.Operator() == kOpAnd && dynamic_cast<TQBXExprNodeBoolean*>(&node) != nullptr;
}

}  // namespace

std::vector<std::uint8_t> StoredApartFields(const TQBXFieldDefs& fields,
                                            const std::vector<std::uint8_t>& needed) {
  std::vector<std::uint8_t> apart(needed.size(), 0);
  bool any = false;
  for (std::size_t n = 0; n < needed.size(); ++n) {
    if (needed[n] == 0 ||
        !IsVarStringBaseType(fields.GetFieldDef(static_cast<std::int32_t>(n)).BaseType)) {
      continue;
    }
    apart[n] = 1;
    any = true;
  }
  if (!any) apart.clear();
  return apart;
}

TQBXScanEarlyTest::TQBXScanEarlyTest(const TQBXSearchScan& scan,
                                     const std::vector<std::uint8_t>& late) {
  for (std::int32_t n = 0; n < scan.conditions->Count(); ++n) {
    if (n == scan.start || n == scan.end) continue;
    const TQBXExpression* expression = (*scan.conditions)[n].Expression;
    if (expression == nullptr || expression->IsEmpty()) continue;
    TQBXExprNode& root = *expression->Root();
    Group group;
    if (IsAnd(root)) {
      for (std::size_t i = 0; i < root.OperandCount(); ++i) {
        if (ReadsMarkedField(root.Operand(i), late)) break;
        group.tests.push_back(&root.Operand(i));
      }
      group.whole = group.tests.size() == root.OperandCount();
    } else if (!ReadsMarkedField(root, late)) {
      group.tests.push_back(&root);
      group.whole = true;
    }
    const bool whole = group.whole;
    if (!group.tests.empty()) groups_.push_back(std::move(group));
    if (!whole) break;  // the conditions after it wait for the late fields
  }
}

bool TQBXScanEarlyTest::Fails() const {
  for (const Group& group : groups_) {
    bool null = false;
    for (TQBXExprNode* test : group.tests) {
      const TQBXTruth truth = test->EvaluateTruth();
      // AND stops at a False: the condition, and so the row, fails.
      if (truth == TQBXTruth::kFalse) return true;
      if (truth == TQBXTruth::kNull) null = true;
    }
    if (!group.whole) return false;
    // A condition that is not True fails the row before the next is tested.
    if (null) return true;
  }
  return false;
}

}  // namespace qbx
