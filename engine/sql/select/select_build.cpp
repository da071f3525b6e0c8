// Turning a parsed SELECT into relational operators.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/sql/operators/group_by_operator.h"
#include "engine/sql/operators/join_operator.h"
#include "engine/sql/operators/table_operator.h"
#include "engine/sql/operators/top_row_count.h"
#include "engine/sql/select/select_statement.h"

namespace qbx {

namespace {

// The name a join side's columns are qualified by.
const std::string& QualifierOf(const TQBXTableReference& reference) {
  return reference.Alias.empty() ? reference.TableName : reference.Alias;
}

bool HasConditionLeft(const std::unique_ptr<TQBXExpression>& condition) {
  return condition && !condition->IsEmpty();
}

bool NameTaken(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& taken : names) {
    if (SameName(taken, name)) return true;
  }
  return false;
}

// A result shows its columns under their display names, and a dataset holds
// no two fields of one name: SELECT a, a shows a and a_1.
void MakeDisplayNamesUnique(TQBXAOBase& root) {
  std::vector<std::string> names;
  for (const std::int32_t column : root.SelectList) {
    TQBXFieldLink& link = root.Links[static_cast<std::size_t>(column)];
    std::string name = link.DisplayName;
    for (int n = 1; NameTaken(names, name); ++n) name = link.DisplayName + "_" + std::to_string(n);
    link.DisplayName = name;
    names.push_back(std::move(name));
  }
}

// A grouping that reads only the count of its input's rows still needs the
// input to materialise a column: a cross join without one would make a
// table without fields.
void KeepOneColumnVisible(TQBXAOBase& source) {
  if (source.IsTableOperator || source.Links.empty()) return;
  for (const TQBXFieldLink& link : source.Links) {
    if (!link.Hidden) return;
  }
  const TQBXFieldLink& first = source.Links.front();
  source.FindFields(first.Name, first.TableAlias.empty() ? first.TableName : first.TableAlias,
                    TQBXColumnSearch::kUnhide, nullptr, TQBXUnhideScope::kIncludingThisOperator);
}

void RunSubQueriesOfJoins(const TQBXTableReference& reference) {
  if (!reference.IsJoin) return;
  if (reference.OnCondition) reference.OnCondition->RunSubQueries();
  RunSubQueriesOfJoins(*reference.Left);
  RunSubQueriesOfJoins(*reference.Right);
}

// The first column the condition names that no column of root answers to,
// or null when each is found.
const TQBXExprNodeField* UnknownColumn(const TQBXExprNode& node, TQBXAOBase& root) {
  if (const auto* field = NodeAs<TQBXExprNodeField>(&node)) {
    std::vector<std::int32_t> columns;
    if (root.FindFields(field->FieldName(), field->TableName(), columns) == 0) return field;
  }
  for (std::size_t i = 0; i < node.OperandCount(); ++i) {
    if (const TQBXExprNodeField* unknown = UnknownColumn(node.Operand(i), root)) return unknown;
  }
  return nullptr;
}

// A condition no operator could take: most often it names a column that is
// not there (misspelt, or of an outer statement's table), which is said.
[[noreturn]] void RaiseConditionNotApplicable(const TQBXExpression& condition, TQBXAOBase& root) {
  const TQBXExprNodeField* unknown =
      condition.Root() == nullptr ? nullptr : UnknownColumn(*condition.Root(), root);
  if (unknown == nullptr) throw EQBXException::Create(30144, "Search condition is not applicable");
  const std::string name = unknown->TableName().empty()
                               ? unknown->FieldName()
                               : unknown->TableName() + "." + unknown->FieldName();
  throw EQBXException::CreateFmt(
      30144, "Search condition is not applicable: no table of the FROM list has column '%s'",
      {name});
}

}  // namespace

void TQBXSQLSelect::RunSubQueries() {
  if (WhereCondition) WhereCondition->RunSubQueries();
  if (HavingCondition) HavingCondition->RunSubQueries();
  for (const std::unique_ptr<TQBXTableReference>& item : FromItems) RunSubQueriesOfJoins(*item);
  for (const TQBXSelectListItem& item : SelectItems) {
    if (item.Expression) item.Expression->RunSubQueries();
  }
}

bool TQBXSQLSelect::IsGrouped() const {
  if (GroupByColumns.Count() > 0) return true;
  // A HAVING over aggregates makes the whole source one group.
  if (HavingCondition && HavingCondition->IsAggregated()) return true;
  if (AllColumns) return false;
  for (const TQBXSelectListItem& item : SelectItems) {
    if (item.IsExpression && item.Expression && item.Expression->IsAggregated()) return true;
  }
  return false;
}

std::unique_ptr<TQBXAOBase> TQBXSQLSelect::BuildOperatorTree(const TQBXSQLContext& query) {
  BuildQuery = query;
  // Before any table of the statement opens: a subquery never reads a table
  // while the statement walks it, and sees it as the statement began, also
  // when the statement deletes or changes its rows.
  RunSubQueries();
  const bool grouped = IsGrouped();
  std::unique_ptr<TQBXAOBase> root = BuildSource();
  if (WhereCondition) WhereCondition->PushDownConditions(root.get(), false);
  if (grouped) {
    KeepOneColumnVisible(*root);
    root = std::make_unique<TQBXAOGroupBy>(std::move(root), &GroupByColumns);
  }
  if (TopCount >= 0) {
    if (root->IsTableOperator) root = std::make_unique<TQBXAOSQLTopRowCount>(std::move(root));
    root->SetTopRowCount(TopFirstRow, TopCount);
  }
  root->SetSelectList(
      SelectItems, AllColumns ? -1 : static_cast<std::int32_t>(SelectItems.size()) - 1, Distinct);
  MakeDisplayNamesUnique(*root);
  // Without grouping HAVING still filters the rows it is given: dropping it
  // would return rows the statement excludes.
  if (HavingCondition) root->SetCondition(std::move(HavingCondition));
  ApplySort(*root);
  if (WhereCondition) {
    WhereCondition->PushDownConditions(root.get(), false);
    if (!WhereCondition->IsEmpty()) RaiseConditionNotApplicable(*WhereCondition, *root);
  }
  return root;
}

std::unique_ptr<TQBXAOBase> TQBXSQLSelect::BuildSource() {
  std::vector<std::unique_ptr<TQBXAOBase>> items;
  for (const std::unique_ptr<TQBXTableReference>& item : FromItems) {
    items.push_back(BuildReference(*item));
  }
  // Each table joins the ones before it on the WHERE's equalities where it
  // can: FROM a, c, b WHERE a.k = b.k AND b.k = c.k joins b before c rather
  // than pairing every row of a with every row of c. "*" shows the columns
  // in FROM order, so its tables keep that order.
  const bool keep_order = AllColumns || !WhereCondition;
  std::unique_ptr<TQBXAOBase> source = std::move(items.front());
  items.erase(items.begin());
  while (!items.empty()) {
    TQBXFields source_columns;
    TQBXFields next_columns;
    std::int32_t pairs = 0;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < items.size() && WhereCondition; ++i) {
      pairs = WhereCondition->ExtractJoinConditions(source.get(), items[i].get(), source_columns,
                                                    next_columns);
      if (pairs > 0 || keep_order) {
        chosen = i;
        break;
      }
    }
    std::unique_ptr<TQBXAOBase> next = std::move(items[chosen]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(chosen));
    if (pairs > 0) {
      source = std::make_unique<TQBXAOJoin>(std::move(source), std::move(next), kJoinInner, false,
                                            &source_columns, &next_columns);
    } else {
      source = std::make_unique<TQBXAOJoin>(std::move(source), std::move(next), kJoinCross, false,
                                            nullptr, nullptr);
    }
  }
  return source;
}

std::unique_ptr<TQBXAOBase> TQBXSQLSelect::BuildReference(TQBXTableReference& reference) {
  if (reference.IsJoin) return BuildJoin(reference);
  const std::string& database_name =
      reference.DatabaseName.empty() ? BuildQuery.DatabaseName : reference.DatabaseName;
  return std::make_unique<TQBXAOTable>(database_name, reference.SessionName, reference.TableName,
                                       reference.Alias, reference.InMemory, RequestLive,
                                       reference.Password);
}

std::unique_ptr<TQBXAOBase> TQBXSQLSelect::BuildJoin(TQBXTableReference& reference) {
  std::unique_ptr<TQBXAOBase> left = BuildReference(*reference.Left);
  std::unique_ptr<TQBXAOBase> right = BuildReference(*reference.Right);
  auto kind = static_cast<TQBXJoinKind>(reference.JoinType);
  TQBXFields left_columns;
  TQBXFields right_columns;
  if (!reference.Natural && kind != kJoinCross) {
    if (reference.UsingColumns) {
      for (const std::string& column : *reference.UsingColumns) {
        left_columns.Add(TQBXFieldRef{QualifierOf(*reference.Left), column});
        right_columns.Add(TQBXFieldRef{QualifierOf(*reference.Right), column});
      }
    } else {
      if (reference.OnCondition) {
        reference.OnCondition->ExtractJoinConditions(left.get(), right.get(), left_columns,
                                                     right_columns);
      }
      // A WHERE equality means the same as a join column only where the join
      // drops unmatched rows anyway.
      if (WhereCondition && TQBXAOJoin::TakesJoinColumnsFromWhere(kind)) {
        WhereCondition->ExtractJoinConditions(left.get(), right.get(), left_columns, right_columns);
      }
    }
    // An inner join on a condition without an equality pairs every row with
    // every row and keeps the pairs the condition holds for. An outer join
    // would also have to keep the rows no pair holds for, which the join
    // operator can only find through paired columns.
    if (kind == kJoinInner && left_columns.Count() == 0) kind = kJoinCross;
    const bool outer = kind == kJoinLeft || kind == kJoinRight || kind == kJoinFull;
    if (outer && left_columns.Count() == 0) {
      throw EQBXException::Create(10333,
                                  "An outer join whose ON condition holds no equality of columns "
                                  "is not supported");
    }
  }
  const bool listed = !reference.Natural && kind != kJoinCross;
  auto join = std::make_unique<TQBXAOJoin>(std::move(left), std::move(right), kind,
                                           reference.Natural, listed ? &left_columns : nullptr,
                                           listed ? &right_columns : nullptr);
  if (HasConditionLeft(reference.OnCondition)) join->PlaceOnCondition(*reference.OnCondition);
  return join;
}

void TQBXSQLSelect::ApplySort(TQBXAOBase& root) {
  if (SortSpecifications.empty() && OrderByIndexName.empty()) return;
  // A grouped result has only the columns it computed: nothing can be
  // brought up from its input.
  const TQBXColumnSearch search = dynamic_cast<TQBXAOGroupBy*>(&root) != nullptr
                                      ? TQBXColumnSearch::kLookup
                                      : TQBXColumnSearch::kUnhide;
  std::string fields;
  std::string descending;
  std::string case_insensitive;
  const auto append = [](std::string& list, const std::string& name) {
    if (!list.empty()) list += ';';
    list += name;
  };
  for (const TQBXSortSpecification& sort : SortSpecifications) {
    std::int32_t sorted = -1;
    if (sort.ColumnNumber >= 0) {
      // A number is a place in the select list, whatever names the columns
      // there share with others.
      root.GetOrderByColumnName(sort.ColumnNumber);
      sorted = root.SelectList[static_cast<std::size_t>(sort.ColumnNumber - 1)];
    } else {
      std::vector<std::int32_t> found;
      if (root.FindFields(sort.ColumnName, sort.TableName, search, &found,
                          TQBXUnhideScope::kIncludingThisOperator) < 1 ||
          found.empty()) {
        throw EQBXException::CreateFmt(30195, "Column '%s' from ORDER BY clause not found",
                                       {sort.ColumnName});
      }
      sorted = found.front();
    }
    const std::string column = root.NameColumnAlone(sorted);
    append(fields, column);
    if (sort.Descending) append(descending, column);
    if (sort.CaseInsensitive) append(case_insensitive, column);
  }
  root.SetSort(fields, descending, case_insensitive, OrderByIndexName, true);
}

}  // namespace qbx
