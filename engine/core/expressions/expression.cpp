// TQBXExpression: parsing entry points, the locate-condition builder, AND
// assembly and the operations that bind and evaluate the tree.
#include "engine/core/expressions/expression.h"

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_parser.h"

namespace qbx {
namespace {

// A null node answers false, so callers can pass an empty root. The operator code and the node
// class must both match before a caller treats the node as an AND whose operands may be moved.
bool IsAndNode(const TQBXExprNode* node) {
  return node != nullptr && node->Operator() == kOpAnd &&
         NodeAs<TQBXExprNodeBoolean>(node) != nullptr;
}

}  // namespace

TQBXExpression::TQBXExpression() = default;

TQBXExpression::TQBXExpression(TQBXExprNodePtr root) : root_(std::move(root)) {}

TQBXExpression::~TQBXExpression() = default;

void TQBXExpression::Clear() { root_.reset(); }

// --- parsing ---------------------------------------------------------------------

void TQBXExpression::ParseFilter(TQBXCursor* cursor, const std::string& text,
                                 bool case_insensitive, bool partial) {
  // The cursor and both settings are stored before parsing because the parser works on this
  // expression and reads them from it. Clear frees only the tree, so they stay in force after a
  // parse error.
  Clear();
  cursor_ = cursor;
  CaseInsensitive = case_insensitive;
  Partial = partial;
  TQBXLexer lexer(text, nullptr);
  if (!lexer.NextStatement()) throw EQBXException::Create(30119, "Blank SQL command");
  // What follows the condition (and any later statement) is not looked at.
  ParseSearchCondition(lexer);
}

void TQBXExpression::ParseSearchCondition(TQBXLexer& lexer) {
  Clear();
  TQBXExpressionParser parser(*this, lexer);
  if (parser.AtEnd()) {
    throw EQBXException::CreateFmt(30118,
                                   "Unexpected end of SQL command found at line %d, column %d",
                                   {parser.Token().line, parser.Token().column});
  }
  TQBXExprNodePtr root = parser.SearchCondition();
  root_ = std::move(root);
  // Flattening comes before Prepare, so the nodes are prepared in their final places. Without a
  // cursor nothing is prepared here; BindToCursor, BindToOperator and SetRecordBuffer each do it
  // later.
  FlattenAndOperands();
  if (cursor_ != nullptr) {
    try {
      root_->Prepare();
    } catch (...) {
      Clear();
      throw;
    }
  }
}

// Unlike a search condition, the value tree is neither flattened nor prepared here, even when a
// cursor is set; one of the binding calls has to follow.
void TQBXExpression::ParseValueExpression(TQBXLexer& lexer) {
  Clear();
  TQBXExpressionParser parser(*this, lexer);
  if (parser.AtEnd()) {
    throw EQBXException::CreateFmt(30136,
                                   "Unexpected end of SQL command found at line %d, column %d",
                                   {parser.Token().line, parser.Token().column});
  }
  root_ = parser.ValueExpression();
}

// --- builders --------------------------------------------------------------------

void TQBXExpression::BuildLocateCondition(TQBXCursor* cursor, const std::string& field_names,
                                          const std::vector<const TQBXVariant*>& values,
                                          bool case_insensitive, bool partial) {
  Clear();
  cursor_ = cursor;
  std::vector<std::string> names;
  SplitFieldList(names, field_names);
  if (names.size() != values.size()) {
    throw EQBXException::CreateFmt(
        30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
        {static_cast<int>(names.size()), static_cast<int>(values.size())});
  }
  std::vector<TQBXExprNodePtr> comparisons;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto field = std::make_unique<TQBXExprNodeField>(cursor, "", names[i]);
    auto constant = std::make_unique<TQBXExprNodeConst>();
    // A null pointer in values leaves the constant as its constructor made it, and the comparison
    // is still built, so each name keeps its place in the condition.
    if (values[i] != nullptr) constant->Value().Assign(*values[i], true);
    comparisons.push_back(std::make_unique<TQBXExprNodeComparison>(
        kOpEqual, std::move(field), std::move(constant),
        TQBXComparisonOptions{.case_insensitive = case_insensitive, .partial = partial}));
  }
  // One name gives a bare comparison as the root, "a;b" gives one AND with two operands, and an
  // empty list leaves no root.
  if (comparisons.size() == 1) {
    root_ = std::move(comparisons.front());
  } else if (!comparisons.empty()) {
    auto conjunction = std::make_unique<TQBXExprNodeBoolean>(kOpAnd);
    for (auto& comparison : comparisons) conjunction->AddOperand(std::move(comparison));
    root_ = std::move(conjunction);
  }
  if (cursor_ != nullptr && root_) root_->Prepare();
}

// Starting from empty, adding a, b and c gives a, then AND(a, b), then AND(a, b, c). A condition
// that is itself an AND goes in as one nested operand until FlattenAndOperands runs. Nothing is
// prepared here.
void TQBXExpression::AddCondition(TQBXExprNodePtr condition) {
  if (!root_) {
    root_ = std::move(condition);
  } else if (IsAndNode(root_.get())) {
    root_->AddOperand(std::move(condition));
  } else {
    auto conjunction = std::make_unique<TQBXExprNodeBoolean>(kOpAnd, std::move(root_),
                                                             std::move(condition));
    root_ = std::move(conjunction);
  }
}

// Operands can change order: AND(AND(a, b), c) becomes AND(c, a, b), because the inner AND is
// taken out and its operands go to the end. ANDs below an OR or a NOT stay as they are.
void TQBXExpression::FlattenAndOperands() {
  if (!IsAndNode(root_.get())) return;
  // Operands appended at the end are visited in turn, so nested ANDs
  // flatten all the way down.
  std::size_t i = 0;
  while (i < root_->OperandCount()) {
    if (!IsAndNode(&root_->Operand(i))) {
      ++i;
      continue;
    }
    // The index stays put after a release, since the next operand has moved into this position and
    // must be tested too.
    TQBXExprNodePtr inner = root_->ReleaseOperand(i);
    while (inner->OperandCount() > 0) root_->AddOperand(inner->ReleaseOperand(0));
  }
}

// --- evaluation and binding --------------------------------------------------------

TQBXVariant& TQBXExpression::Evaluate(bool keep_null) {
  if (!root_) {
    // Cleared on every call, because an earlier NULL result may have left a False in this shared
    // value.
    empty_result_.Clear();
    return empty_result_;
  }
  TQBXVariant& result = root_->Evaluate();
  if (!result.IsNull() || keep_null) return result;
  // The False stands in a value of the expression's own: turning the root's
  // result into it would change a constant root for good.
  if (empty_result_.DataType() != kBaseLogical) empty_result_.Clear(kBaseLogical);
  empty_result_.SetAsBoolean(false);
  return empty_result_;
}

// Unknown counts as false just as False does, so a NULL comparison turns a row down. This path
// leaves empty_result_ untouched.
bool TQBXExpression::EvaluateBoolean() {
  if (!root_) throw EQBXException::Create(30110, "Value is Null");
  return root_->EvaluateTruth() == TQBXTruth::kTrue;
}

void TQBXExpression::BindToCursor(TQBXCursor* cursor) {
  // The cursor is kept even without a root, so a condition parsed later is prepared at once.
  cursor_ = cursor;
  if (!root_) return;
  root_->BindToCursor(cursor);
  root_->Prepare();
}

void TQBXExpression::BindToOperator(TQBXAO* relational_operator) {
  if (!root_) return;
  root_->BindToOperator(relational_operator);
  root_->Prepare();
}

void TQBXExpression::SetRecordBuffer(const std::uint8_t* buffer) {
  if (!root_) return;
  root_->SetRecordBuffer(buffer);
  // Prepare runs again for each new buffer, so this call costs a pass over the tree and not just a
  // pointer store.
  root_->Prepare();
}

void TQBXExpression::RunSubQueries() {
  // A subquery that fails here raises nothing yet: its node keeps the exception and rethrows it
  // when first evaluated.
  if (root_) root_->RunSubQueries();
}

bool TQBXExpression::IsAggregated() const { return root_ && root_->IsAggregated(); }
bool TQBXExpression::HasCountAll() const { return root_ && root_->HasCountAll(); }

void TQBXExpression::ResetAggregates() {
  if (root_) root_->ResetAggregates();
}

void TQBXExpression::AccumulateAggregates() {
  if (root_) root_->AccumulateAggregates();
}

AdvancedFieldType TQBXExpression::GetDataType() {
  if (!root_) return kAdvNone;
  // This can raise: a scalar or EXISTS subquery as the root has no type and throws 30283.
  return root_->GetDataType();
}

std::int32_t TQBXExpression::GetDataSize() { return root_ ? root_->GetDataSize() : 0; }
std::int32_t TQBXExpression::GetPrecision() { return root_ ? root_->GetPrecision() : 0; }

bool TQBXExpression::IsFieldReference() const {
  return NodeAs<TQBXExprNodeField>(root_.get()) != nullptr;
}

// Only the root's class is looked at, so an operator node over two constants answers false.
bool TQBXExpression::IsConstant() const {
  return NodeAs<TQBXExprNodeConst>(root_.get()) != nullptr;
}

namespace {

// Walks depth first and keeps duplicates: a = 1 OR a = 2 adds the number of a twice. On false, the
// numbers found so far remain in fields, so the caller must not use the list.
bool CollectNodeFields(const TQBXExprNode& node, std::vector<std::int32_t>& fields) {
  // Field nodes are the only nodes that read a record buffer.
  if (const auto* field = NodeAs<TQBXExprNodeField>(&node)) {
    if (field->FieldNo() < 0) return false;
    fields.push_back(field->FieldNo());
  }
  // A subquery node contributes only its tested operand, since its query is not among the
  // operands.
  for (std::size_t n = 0; n < node.OperandCount(); ++n) {
    if (!CollectNodeFields(node.Operand(n), fields)) return false;
  }
  return true;
}

}  // namespace

bool TQBXExpression::CollectTableFields(std::vector<std::int32_t>& fields) const {
  return root_ == nullptr || CollectNodeFields(*root_, fields);
}

std::pair<std::string, std::string> TQBXExpression::GetFieldName() const {
  const auto* field = NodeAs<TQBXExprNodeField>(root_.get());
  if (field == nullptr) throw EQBXException::Create(30198, "Node is not field");
  return {field->TableName(), field->FieldName()};
}

}  // namespace qbx
