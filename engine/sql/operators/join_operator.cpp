// TQBXAOJoin: construction (columns and join pairs), the placing of an ON
// condition and the display names of renamed columns.
#include "engine/sql/operators/join_operator.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expression.h"

namespace qbx {
namespace {

constexpr const char* kInvalidJoinField =
    "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
    "FieldExists = %d";
constexpr const char* kDifferentLengths = "Error - different lists length. L1 = %d, L2 = %d";

// This operator's copy of input column n, read from the input.
TQBXFieldLink CopyInputColumn(TQBXAOBase& input, std::int32_t n) {
  const TQBXFieldLink& source = input.Links[static_cast<std::size_t>(n)];
  TQBXFieldLink link = TQBXAOBase::InputColumnLink(input, n);
  // Through nested joins a column keeps the name its table gave it.
  link.OriginalName = source.OriginalName.empty() ? source.Name : source.OriginalName;
  link.Hidden = source.Hidden;
  return link;
}

}  // namespace

TQBXAOJoin::TQBXAOJoin(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
                       TQBXJoinKind kind, bool natural, const TQBXFields* left_columns,
                       const TQBXFields* right_columns)
    : TQBXAOBase(std::move(left), std::move(right), std::string(), std::string()),
      JoinKind(kind),
      IsCross(kind == kJoinCross),
      IsInner(kind == kJoinInner),
      IsOuter(kind == kJoinLeft || kind == kJoinRight || kind == kJoinFull) {
  const auto left_count = static_cast<std::int32_t>(left_columns ? left_columns->Count() : 0);
  const auto right_count = static_cast<std::int32_t>(right_columns ? right_columns->Count() : 0);
  if (!IsCross && !natural && left_count != right_count) {
    throw EQBXException::CreateFmt(10330, kDifferentLengths, {left_count, right_count});
  }
  // Both sides are moved to their first row before they are read.
  Left->ReaderMovesFirst = true;
  Right->ReaderMovesFirst = true;
  for (std::int32_t i = 0; i < Left->LinkCount(); ++i) AddLink(CopyInputColumn(*Left, i));
  for (std::int32_t i = 0; i < Right->LinkCount(); ++i) AddLink(CopyInputColumn(*Right, i));
  if (natural) PairNaturalColumns(Left->LinkCount());
  if (!IsCross) {
    if (!natural && left_columns && right_columns) PairListedColumns(*left_columns, *right_columns);
    if (LeftJoinColumns.size() != RightJoinColumns.size()) {
      throw EQBXException::CreateFmt(10332, kDifferentLengths,
                                     {static_cast<std::int32_t>(LeftJoinColumns.size()),
                                      static_cast<std::int32_t>(RightJoinColumns.size())});
    }
    if (LeftJoinColumns.empty()) {
      throw EQBXException::CreateFmt(10333, "Empty field list, item count = %d", {0});
    }
    for (std::size_t i = 0; i < LeftJoinColumns.size(); ++i) {
      TQBXFieldLink& first = Links[static_cast<std::size_t>(LeftJoinColumns[i])];
      TQBXFieldLink& second = Links[static_cast<std::size_t>(RightJoinColumns[i])];
      if (first.SourceOperator == second.SourceOperator) {
        throw EQBXException::CreateFmt(
            10334,
            "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, "
            "No2 = %d.",
            {first.Name, second.Name, LeftJoinColumns[i], RightJoinColumns[i]});
      }
      if (first.SourceOperator == Right.get()) std::swap(LeftJoinColumns[i], RightJoinColumns[i]);
      const TQBXFieldLink& left_link = Links[static_cast<std::size_t>(LeftJoinColumns[i])];
      const TQBXFieldLink& right_link = Links[static_cast<std::size_t>(RightJoinColumns[i])];
      LeftJoinNames.push_back(Left->Links[static_cast<std::size_t>(left_link.SourceFieldNo)].Name);
      RightJoinNames.push_back(
          Right->Links[static_cast<std::size_t>(right_link.SourceFieldNo)].Name);
    }
  }
  MakeNamesUnique();
}

TQBXAOJoin::~TQBXAOJoin() {
  // The filter borrows a table of an input: it goes first.
  Filter.reset();
}

void TQBXAOJoin::PairNaturalColumns(std::int32_t left_count) {
  for (std::int32_t r = left_count; r < LinkCount(); ++r) {
    for (std::int32_t l = 0; l < left_count; ++l) {
      TQBXFieldLink& left_link = Links[static_cast<std::size_t>(l)];
      TQBXFieldLink& right_link = Links[static_cast<std::size_t>(r)];
      if (!SameName(left_link.Name, right_link.Name)) continue;
      LeftJoinColumns.push_back(l);
      RightJoinColumns.push_back(r);
      // The inputs give the pair's values; here they stay hidden (see
      // PairListedColumns).
      Left->FindFields(left_link.Name, std::string(), TQBXColumnSearch::kUnhide, nullptr,
                       TQBXUnhideScope::kIncludingThisOperator);
      Right->FindFields(right_link.Name, std::string(), TQBXColumnSearch::kUnhide, nullptr,
                        TQBXUnhideScope::kIncludingThisOperator);
    }
  }
}

void TQBXAOJoin::PairListedColumns(const TQBXFields& left_columns,
                                   const TQBXFields& right_columns) {
  // The inputs must give the join columns; this operator shows them only
  // when something above asks for them, so that its result table does not
  // store two copies of every key nobody reads.
  auto resolve = [this](const TQBXFields& list, std::vector<std::int32_t>& columns,
                        std::int32_t code) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
      const TQBXFieldRef& item = list[i];
      const std::int32_t found =
          FindFields(item.FieldName, item.TableName, TQBXColumnSearch::kUnhide, &columns,
                     TQBXUnhideScope::kInputsOnly);
      if (found != 1) {
        throw EQBXException::CreateFmt(
            code, kInvalidJoinField,
            {item.TableName, item.FieldName, static_cast<std::int32_t>(i), found});
      }
    }
  };
  resolve(left_columns, LeftJoinColumns, 10331);
  resolve(right_columns, RightJoinColumns, 10332);
}

bool TQBXAOJoin::TakesJoinColumnsFromWhere(TQBXJoinKind kind) {
  return kind == kJoinInner || kind == kJoinCross;
}

void TQBXAOJoin::PlaceOnCondition(TQBXExpression& on_condition) {
  if (on_condition.IsEmpty()) return;
  if (!IsOuter) {
    on_condition.PushDownConditions(this, false);
  } else {
    // Only the inner side of a one-sided outer join may be filtered before
    // the join: its rows that fail the condition simply do not match.
    if (JoinKind == kJoinLeft) on_condition.PushDownConditions(Right.get(), false);
    if (JoinKind == kJoinRight) on_condition.PushDownConditions(Left.get(), false);
  }
  if (on_condition.IsEmpty()) return;
  if (!JoinTest) JoinTest = std::make_unique<TQBXExpression>();
  JoinTest->AddCondition(on_condition.ReleaseRoot());
  // Bound now, so that the input columns it reads are carried up.
  JoinTest->BindToOperator(this);
}

void TQBXAOJoin::SetSelectList(std::vector<TQBXSelectListItem>& items, std::int32_t high,
                               bool distinct) {
  TQBXAOBase::SetSelectList(items, high, distinct);
  RestoreOriginalDisplayNames();
}

void TQBXAOJoin::RestoreOriginalDisplayNames() {
  for (TQBXFieldLink& link : Links) {
    if (link.Hidden || link.DisplayName.empty()) continue;
    if (SameName(link.Name, link.OriginalName) || link.DisplayName != link.Name) continue;
    bool clash = false;
    for (const TQBXFieldLink& other : Links) {
      if (&other == &link || other.Hidden || other.DisplayName.empty()) continue;
      clash = clash || SameName(other.OriginalName, link.OriginalName);
    }
    if (!clash) link.DisplayName = link.OriginalName;
  }
}

}  // namespace qbx
