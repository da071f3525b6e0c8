// Subquery nodes: a scalar subquery (one row, one value), IN over a
// subquery's first column, and EXISTS. Each runs a query the SQL processor
// creates through the expression's subquery factory.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "engine/core/expressions/expr_node.h"
#include "engine/core/expressions/expr_sql_interfaces.h"

namespace qbx {

class TQBXExprNodeSubQuery : public TQBXExprNode {
 public:
  // Creates and prepares the query through factory; tested (IN only) also
  // becomes the node's operand.
  TQBXExprNodeSubQuery(const TQBXSubQueryFactory& factory, const TQBXSubQuerySetup& setup,
                       TQBXExprNodePtr tested, bool negated);
  ~TQBXExprNodeSubQuery() override;

  // Scalar: the query's one value, kept from its run. Raises 10848 for no
  // row and 10849 for more than one.
  TQBXVariant& Evaluate() override;
  // Runs the query now. A subquery that read its table while the outer
  // statement walks the same table would share that table's search state
  // with the walk; run first, it reads the table as the statement began.
  // An error is kept and raised by the first evaluation, as if the query
  // had run then: a statement over no rows never sees it.
  void RunSubQueries() override;

  bool Negated() const { return negated_; }
  // A scalar or EXISTS subquery has no type before it runs: raises 30283,
  // saying that its value as a computed column is not supported. IN: the
  // base rule over its tested operand.
  AdvancedFieldType GetDataType() override;

 protected:
  // Runs action on the query; an error frees the query and passes on.
  template <typename Action>
  auto Guarded(Action action) -> decltype(action());
  // Runs the query unless it ran: raises the error of a run that failed.
  void RunOnce();
  // Runs the query and fixes what evaluations read; sets done_.
  virtual void Run();

  std::unique_ptr<TQBXSubQueryQuery> query_;  // null once done with
  TQBXExprNode* tested_ = nullptr;            // IN's tested operand (in operands_)
  bool negated_ = false;                      // NOT IN, NOT EXISTS
  bool done_ = false;                         // result fixed
  std::exception_ptr error_;                  // of a run ahead of evaluation
};

class TQBXExprNodeSubQueryIN : public TQBXExprNodeSubQuery {
 public:
  using TQBXExprNodeSubQuery::TQBXExprNodeSubQuery;

  // Whether the tested value is in the first column (NULL when it is NULL);
  // the query stays open between evaluations. Raises 10850 without a tested
  // operand.
  TQBXVariant& Evaluate() override;

 private:
  void Run() override;
};

class TQBXExprNodeSubQueryExists : public TQBXExprNodeSubQuery {
 public:
  using TQBXExprNodeSubQuery::TQBXExprNodeSubQuery;

  // Whether the query has a row; run once.
  TQBXVariant& Evaluate() override;

 private:
  void Run() override;
};

}  // namespace qbx
