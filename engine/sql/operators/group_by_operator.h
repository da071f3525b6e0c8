// TQBXAOGroupBy: GROUP BY and aggregate functions. One ordered pass over
// the input's rows in ascending order of the GROUP BY columns produces a row
// per run of equal GROUP BY values (NULLs form one group), with the
// aggregates of the select list and of the HAVING condition (its Condition)
// accumulated over the run. A base table with an index on the GROUP BY
// columns gives that order itself; any other input is read into memory and
// ordered there, rather than copied into a sorted table first. The base
// materialisation applies HAVING, the top-row setting and the sort.
//
// Over an input without rows a select list with aggregates gives one row,
// with or without GROUP BY columns: the aggregates of nothing, the other
// columns NULL. Without aggregates it gives none, as there is no group.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/operators/input_rows.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {

class TQBXExpression;
class TQBXFields;
class TQBXVariant;

class TQBXAOGroupBy : public TQBXAOBase {
 public:
  // group_columns: the GROUP BY list, null or empty for one group over all
  // rows. Takes ownership of input and gives it its sort. Raises 10343 for
  // a GROUP BY column that is missing or ambiguous.
  TQBXAOGroupBy(std::unique_ptr<TQBXAOBase> input, const TQBXFields* group_columns);
  ~TQBXAOGroupBy() override;

  // DISTINCT drops the groups whose shown values repeat. Raises 10341 for a column
  // item naming no column and 10342 for one that is not a GROUP BY column.
  void SetSelectList(std::vector<TQBXSelectListItem>& items, std::int32_t high,
                     bool distinct) override;
  // The HAVING condition; bound at once, so that the input columns it reads
  // travel up through the input's preparation.
  void SetCondition(std::unique_ptr<TQBXExpression> condition) override;
  // With CountOnly every column reads the input's record count. A value of
  // an input row held in memory borrows its bytes, copy_data or not: they
  // stay until the result table is filled.
  void GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                     TQBXHiddenAccess hidden) override;

  // Frees the rows held in memory once they are in the result table.
  void Materialize() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  std::int32_t InternalRecordCount() override;

  // --- state ---------------------------------------------------------------
  bool NoGroups = true;                    // one group over all rows
  std::vector<std::int32_t> GroupColumns;  // this operator's column numbers, in GROUP BY order
  std::vector<std::unique_ptr<TQBXVariant>> PreviousKey;  // key of the row last examined
  bool GroupEof = true;
  // The only select item is a bare COUNT(*) without GROUP BY: answered from
  // the input's record count without reading a row (not while a HAVING
  // condition needs the rows).
  bool CountOnly = false;
  // The input does not come in GROUP BY order: its rows are ordered in memory.
  bool OrdersInMemory = false;

 private:
  // Whether the input is a base table with an index in GROUP BY order.
  bool InputIndexGivesOrder(const std::vector<std::string>& names) const;
  // The in-memory walk: first group, next group.
  void FirstGroupInMemory();
  void ScanGroupInMemory();
  bool AnswersFromRecordCount() const;
  // Whether the input's current row starts a new group; records its key.
  bool KeyChanged();
  void ResetAggregates();
  void AccumulateAggregates();
  // Accumulates the group the input stands on; leaves the input on its last row.
  void ScanGroup();

  std::unique_ptr<TQBXInputRows> InputRows;  // while iterating, with OrdersInMemory
  using GroupIterator = decltype(std::declval<const TQBXInputRows&>().OrderedIndex().begin());
  GroupIterator CurrentGroup;
  std::int32_t CurrentRow = -1;  // in InputRows
};

}  // namespace qbx
