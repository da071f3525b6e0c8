// TQBXAOJoin: a cross join, or an inner, left, right or full outer join on
// pairs of equal columns, produced by a nested loop over the outer input.
// A NULL join value matches a NULL.
//
// The inner side is searched for each outer row's key in one of two ways:
//   - an inner input of up to InnerRowsInMemoryLimit rows is read once into
//     memory (already seen through its own condition) with an index on its
//     join columns, and each outer key is one lookup there;
//   - a larger one is searched through a filter on the inner table's
//     cursor: one "column = constant" per pair ANDed with the condition the
//     table was filtered by before (a pushed-down WHERE or ON part), so that
//     the table's own search can use an index on the join column and the
//     inner side is never read without its own condition, which it gets
//     back when the join lets go of it. The record set is searched again
//     only when the outer key changes.
//
// The outer input is walked once. When each of its columns is a plain
// field of its table, the walk reads the table's cursor straight
// (join_outer_walk.h) and the outer columns are read from that walk's
// record; otherwise the table dataset is moved.
//
// The rest of an ON condition that refers to both sides, or to the outer
// side of an outer join, is the join test: an inner row whose pair fails it
// does not match, so the outer row of an outer join is still produced, with
// the inner side NULL (as SQL wants; moving it to WHERE would drop the row).
//
// Columns: the left input's columns, then the right input's, renamed
// Name_1, Name_2 ... where names clash.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/sql/operators/input_rows.h"
#include "engine/sql/operators/join_inner_filter.h"
#include "engine/sql/operators/join_outer_walk.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {

class TQBXExpression;
class TQBXFields;
class TQBXTable;
class TQBXVariant;

enum TQBXJoinKind : std::uint8_t {
  kJoinCross = 0,
  kJoinInner = 1,
  kJoinLeft = 2,
  kJoinRight = 3,
  kJoinFull = 4,
};

class TQBXAOJoin : public TQBXAOBase {
 public:
  // left_columns and right_columns pair item i with item i (null for a
  // cross or natural join). Takes ownership of both inputs. Raises 10330
  // for lists of different lengths, 10331 / 10332 for a join column that is
  // missing or ambiguous, 10333 without a pair (a natural join of inputs
  // without a common column) and 10334 for a pair from one input.
  TQBXAOJoin(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
             TQBXJoinKind kind, bool natural, const TQBXFields* left_columns,
             const TQBXFields* right_columns);
  ~TQBXAOJoin() override;

  // Places what is left of an ON condition once its join columns are out:
  // an inner join takes it as a condition of its rows (pushed as deep as it
  // goes); an outer join pushes the parts that read only the inner input
  // into it and keeps everything else as the join test. The expression is
  // empty afterwards.
  void PlaceOnCondition(TQBXExpression& on_condition);
  // Whether the equalities of a WHERE condition may become join columns:
  // only for inner and cross joins, where a WHERE equality means the same
  // as a join column; an outer join keeps them in WHERE, so that they still
  // drop the rows they fail (those padded with NULL included).
  static bool TakesJoinColumnsFromWhere(TQBXJoinKind kind);

  void SetSelectList(std::vector<TQBXSelectListItem>& items, std::int32_t high,
                     bool distinct) override;
  void Materialize() override;
  // Adds to the condition in force instead of replacing it.
  void SetCondition(std::unique_ptr<TQBXExpression> condition) override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  std::int32_t InternalRecordCount() override;

  // Inner columns read the row in memory while the inner input is held there.
  void GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                     TQBXHiddenAccess hidden) override;
  using TQBXAOBase::GetFieldValue;
  // Inner columns lend the row in memory; outer columns that read a table
  // field lend a copy made once for all the outer row's matches.
  bool WriteHeldColumn(std::int32_t column, TQBXResultRowWriter& writer, std::int32_t field_no) override;

  bool IsJoin() const override { return true; }
  std::uint8_t JoinType() const override { return JoinKind; }

  // --- state ---------------------------------------------------------------
  TQBXJoinKind JoinKind;
  bool IsCross;
  bool IsInner;
  bool IsOuter;
  std::vector<std::int32_t> LeftJoinColumns;   // this operator's column numbers, per pair
  std::vector<std::int32_t> RightJoinColumns;
  std::vector<std::string> LeftJoinNames;      // the join columns' names in the inputs
  std::vector<std::string> RightJoinNames;
  std::unique_ptr<TQBXExpression> JoinTest;    // rest of an outer join's ON condition
  bool LeftIsOuter = true;
  // Inner inputs of at most this many rows are read into memory once;
  // larger ones are searched through the filter for each outer key.
  std::int64_t InnerRowsInMemoryLimit = 1'000'000;
  // Whether an outer input of plain table fields is walked straight rather
  // than by moving its table dataset; both read the same rows.
  bool WalkOuterStraight = true;

 private:
  void PairNaturalColumns(std::int32_t left_count);
  void PairListedColumns(const TQBXFields& left_columns, const TQBXFields& right_columns);
  // Display names of renamed columns after the select list is set.
  void RestoreOriginalDisplayNames();

  // Outer and inner roles for this iteration.
  void ChooseOuter();
  // Whether both columns of every pair hold integers (keys hash by value).
  bool IntegerKeys() const;
  bool HasIndexForJoinColumns(TQBXTable& table, const std::vector<std::string>& names) const;
  // The input's rows, or more: a table filtered in place answers the rows
  // it had before its condition.
  static std::int64_t RowsAtMost(TQBXAOBase& input);
  static std::int64_t WeightedRecordCount(TQBXAOBase& input);

  // Starts at the current outer row and moves on until a row is produced;
  // false at the end of the outer table.
  bool SeekFromOuterRow();
  // Positions the inner side on the first row matching the current outer
  // row (and passing the join test); false when there is none.
  bool FindFirstMatch();
  // The held inner rows of the current outer row's integer key.
  std::span<const std::int32_t> HeldRowsOfIntegerKey();
  // Moves the inner side on to the next matching row; false at its end.
  bool FindNextMatch();
  // The next inner row with the outer key (no test); false at the end.
  bool NextCandidate();
  // Makes the candidate at CandidatePos the current inner row; false past the last.
  bool TakeCandidate();
  // From the candidate the inner side stands on (when on_candidate), skips
  // those whose pair fails the join test; false at the end.
  bool SkipFailingPairs(bool on_candidate);
  bool InnerPassAtEnd();
  void AdvanceInnerPass();
  void RecordMatch();
  void EndOuterPass();
  // Moves the inner table on to its next row that matched nothing.
  void SkipMatchedInnerRows();
  void ReleaseInnerTable();
  std::uint64_t CurrentInnerRecord() const;
  // Whether link reads the inner input's rows held in memory.
  bool ReadsHeldInnerRow(const TQBXFieldLink& link) const;
  // The value of the outer row's column (of link) read once per outer row;
  // null when that column is no plain table field.
  const TQBXVariant* OuterRowValue(std::int32_t column, const TQBXFieldLink& link);
  // The variant OuterRowValue lends column's value in.
  TQBXVariant& LentValue(std::int32_t column);
  // Moves the outer table to its first or next row.
  void MoveOuter(bool first);
  bool OuterAtEnd() const;
  // Into held, column's value on OuterWalk's row, when column reads the
  // outer input there and hidden allows it; false otherwise.
  bool ReadWalkedOuterColumn(std::int32_t column, TQBXHiddenAccess hidden, TQBXHeldValue& held) const;
  void EndInternalWalk() override { OuterWalk.reset(); }
  // Sets the padding of the side whose columns read NULL.
  void SetOuterNull(bool on);
  void SetInnerNull(bool on);

  TQBXTable* OuterTable = nullptr;  // borrowed: the inputs' result tables
  TQBXTable* InnerTable = nullptr;
  TQBXAOBase* InnerInput = nullptr;
  // One of the two ways of searching the inner side, while iterating:
  std::unique_ptr<TQBXInputRows> InnerRows;  // its rows held in memory
  std::unique_ptr<TQBXJoinInnerFilter> Filter;   // a filter on InnerTable
  // The outer rows, walked straight when they can be; null: OuterTable moves.
  std::unique_ptr<TQBXJoinOuterWalk> OuterWalk;
  std::span<const std::int32_t> Candidates;  // InnerRows' rows of the outer key
  std::size_t CandidatePos = 0;
  // Integer join columns on both sides: the outer key is read as integers
  // into ProbeIntegers, through ProbeValue, for every outer row.
  bool ProbeByIntegers = false;
  TQBXVariant ProbeValue;
  std::vector<TQBXInputRows::IntegerValue> ProbeIntegers;
  std::int32_t CurrentInnerRow = -1;  // in InnerRows; -1 on none
  bool InnerEmpty = false;
  bool InnerPass = false;   // the full join's pass over unmatched inner rows
  bool OnPair = false;      // the current row is a matched pair
  bool Done = true;
  TQBXVariant PaddedValue;  // NULL: what a padded side's columns lend
  // Outer values lent by OuterRowValue, per column, and the outer row
  // (counted by MoveOuter) each was read at.
  std::vector<std::unique_ptr<TQBXVariant>> LentValues;
  std::vector<std::uint64_t> OuterValueRow;
  std::uint64_t OuterRowNumber = 0;
  // Full join: the inner rows that matched (record IDs, or rows of InnerRows).
  std::unordered_set<std::uint64_t> MatchedInnerRows;
};

}  // namespace qbx
