// Subquery nodes: scalar, IN and EXISTS over a query of the SQL processor.
#include "engine/core/expressions/expr_subquery.h"

#include <string>

#include "engine/core/base/exception.h"

namespace qbx {

TQBXExprNodeSubQuery::TQBXExprNodeSubQuery(const TQBXSubQueryFactory& factory,
                                           const TQBXSubQuerySetup& setup, TQBXExprNodePtr tested,
                                           bool negated)
    : TQBXExprNode(kOpNone, false, false), negated_(negated) {
  query_ = factory(setup);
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

AdvancedFieldType TQBXExprNodeSubQuery::GetDataType() {
  if (tested_ != nullptr) return TQBXExprNode::GetDataType();
  throw EQBXException::Create(
      30283, "Cannot determine expression type: a subquery as a computed column is not supported");
}

TQBXVariant& TQBXExprNodeSubQuery::Evaluate() {
  if (done_ || !query_) return result_;
  Guarded([&] {
    query_->Open();
    if (query_->Eof()) throw EQBXException::Create(10848, "Subquery returns no rows");
    query_->GetFieldValue(0, result_);
    query_->Next();
    if (!query_->Eof()) throw EQBXException::Create(10849, "Subquery returns multiple rows");
    query_->Close();
  });
  query_.reset();
  done_ = true;
  return result_;
}

TQBXVariant& TQBXExprNodeSubQueryIN::Evaluate() {
  result_.Clear(kBaseLogical);
  if (tested_ == nullptr) {
    throw EQBXException::Create(10850, "Error parsing subquery with IN - no argumnet passed");
  }
  if (!query_) return result_;
  const TQBXVariant& value = tested_->Evaluate();
  // A NULL is in no set and out of none: the result is unknown.
  if (value.IsNull()) return result_;
  const bool found = Guarded([&] {
    if (!done_) {
      query_->Open();
      done_ = true;
    }
    return query_->Locate(query_->FieldName(0), value);
  });
  result_.SetAsBoolean(found != negated_);
  return result_;
}

TQBXVariant& TQBXExprNodeSubQueryExists::Evaluate() {
  if (done_ || !query_) return result_;
  const bool has_row = Guarded([&] {
    query_->Open();
    const bool row = !query_->Eof();
    query_->Close();
    return row;
  });
  query_.reset();
  result_.Clear(kBaseLogical);
  result_.SetAsBoolean(has_row != negated_);
  done_ = true;
  return result_;
}

}  // namespace qbx
