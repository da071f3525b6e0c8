// Subquery nodes: scalar, IN and EXISTS over a query of the SQL processor.
#include "engine/core/expressions/expr_subquery.h"

#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/nesting_limits.h"

namespace qbx {

namespace {

// The subqueries being parsed on this thread, one inside the other.
thread_local std::int32_t subquery_nesting = 0;

}  // namespace

TQBXExprNodeSubQuery::TQBXExprNodeSubQuery(const TQBXSubQueryFactory& factory,
                                           const TQBXSubQuerySetup& setup, TQBXExprNodePtr tested,
                                           bool negated)
    : TQBXExprNode(kOpNone), negated_(negated) {
  {
    // The factory parses the subquery, and through it the subqueries inside.
    static_assert(kMaxSubQueryNesting == 32, "the message names the limit");
    const TQBXNestingLevel level(subquery_nesting, kMaxSubQueryNesting, 30401,
                                 "Subqueries are nested too deeply: more than 32 levels");
    query_ = factory(setup);
  }
  if (tested) {
    tested_ = tested.get();
    AddOperand(std::move(tested));
  }
}

TQBXExprNodeSubQuery::~TQBXExprNodeSubQuery() {
  if (!query_) return;
  try {
    query_->Close();
  } catch (...) {
    // Closing while the node goes away has nobody left to report to.
  }
}

template <typename Action>
auto TQBXExprNodeSubQuery::Guarded(Action action) -> decltype(action()) {
  try {
    return action();
  } catch (...) {
    query_.reset();
    throw;
  }
}

void TQBXExprNodeSubQuery::RunOnce() {
  if (error_) std::rethrow_exception(error_);
  if (done_ || !query_) return;
  Guarded([&] { Run(); });
}

void TQBXExprNodeSubQuery::RunSubQueries() {
  TQBXExprNode::RunSubQueries();
  try {
    RunOnce();
  } catch (...) {
    error_ = std::current_exception();
  }
}

AdvancedFieldType TQBXExprNodeSubQuery::GetDataType() {
  if (tested_ != nullptr) return TQBXExprNode::GetDataType();
  throw EQBXException::Create(
      30283, "Cannot determine expression type: a subquery as a computed column is not supported");
}

void TQBXExprNodeSubQuery::Run() {
  query_->Open();
  if (query_->Eof()) throw EQBXException::Create(10848, "Subquery returns no rows");
  query_->GetFieldValue(0, result_);
  query_->Next();
  if (!query_->Eof()) throw EQBXException::Create(10849, "Subquery returns multiple rows");
  query_->Close();
  query_.reset();
  done_ = true;
}

TQBXVariant& TQBXExprNodeSubQuery::Evaluate() {
  RunOnce();
  return result_;
}

void TQBXExprNodeSubQueryIN::Run() {
  query_->Open();
  query_->LoadColumn(query_->FieldName(0));
  done_ = true;
}

TQBXVariant& TQBXExprNodeSubQueryIN::Evaluate() {
  result_.Clear(kBaseLogical);
  if (tested_ == nullptr) {
    throw EQBXException::Create(10850, "Error parsing subquery with IN - no argumnet passed");
  }
  RunOnce();
  if (!query_) return result_;
  const TQBXVariant& value = tested_->Evaluate();
  // A NULL is in no set and out of none: the result is unknown.
  if (value.IsNull()) return result_;
  const bool found = Guarded([&] { return query_->Locate(query_->FieldName(0), value); });
  result_.SetAsBoolean(found != negated_);
  return result_;
}

void TQBXExprNodeSubQueryExists::Run() {
  query_->Open();
  const bool has_row = !query_->Eof();
  query_->Close();
  query_.reset();
  result_.Clear(kBaseLogical);
  result_.SetAsBoolean(has_row != negated_);
  done_ = true;
}

TQBXVariant& TQBXExprNodeSubQueryExists::Evaluate() {
  RunOnce();
  return result_;
}

}  // namespace qbx
