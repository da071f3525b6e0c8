// TQBXAOUnion: UNION, INTERSECT and EXCEPT (MINUS) of two query results,
// each with or without ALL and CORRESPONDING [BY]. Both inputs are
// materialised when the operator is built; its columns then read their
// result tables directly. UNION gives the left rows, then the right rows.
// INTERSECT and EXCEPT walk one input (the driver) and look each row up in
// the rows of the other (the probe), held in memory with a count per row.
//
// Rows compare column by column with NULLs alike, as SQL's set operations
// want. With ALL the counts are kept: INTERSECT ALL keeps a row as often as
// it is in both inputs, EXCEPT ALL as often as the left has it more than
// the right. Without ALL the base DISTINCT removes the repeats and orders
// the result by its columns.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/values/variant.h"
#include "engine/sql/operators/dataset_row_walk.h"
#include "engine/sql/operators/distinct_keys.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {

class TQBXFields;
class TQBXTable;
class TQBXVariant;

enum TQBXSetKind : std::uint8_t { kSetUnion = 0, kSetIntersect = 1, kSetExcept = 2 };

class TQBXAOUnion : public TQBXAOBase {
 public:
  // corresponding: CORRESPONDING was given; distinct: ALL was not; columns:
  // the CORRESPONDING BY list or null. Takes ownership of both inputs and
  // prepares them. Raises 10337 for an empty BY list and 10339 when no pair
  // of columns with a common type is left; errors of preparing the inputs
  // pass through.
  TQBXAOUnion(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
              TQBXSetKind kind, bool corresponding, bool distinct, const TQBXFields* columns);
  ~TQBXAOUnion() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  std::int32_t InternalRecordCount() override;
  // While UNION walks its inputs itself, the row the walk stands on.
  void GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                     TQBXHiddenAccess hidden) override;
  bool WriteHeldColumn(std::int32_t column, TQBXResultRowWriter& writer,
                       std::int32_t field_no) override;
  bool HeldColumn(std::int32_t column, TQBXHeldValue& held) override;
  void EndInternalWalk() override { walk_.reset(); }
  // UNION without a condition or a top-row setting over inputs it can walk
  // copies each input's rows in one pass of its own; else as the base does.
  void Materialize() override;

  // --- state ---------------------------------------------------------------
  TQBXSetKind SetKind;
  bool KeepsDuplicates;                   // ALL
  std::vector<std::int32_t> LeftColumns;  // per output column: table field of the left result
  std::vector<std::int32_t> RightColumns;
  bool LeftPhase = true;                  // UNION still reads the left input
  TQBXAOBase* Probe = nullptr;            // INTERSECT and EXCEPT roles (borrowed)
  TQBXAOBase* Driver = nullptr;

 private:

  // One field of an input's result table as the pairing sees it.
  struct ResultField {
    std::string Name;
    AdvancedFieldType DataType;
    std::int32_t Size;
    std::int32_t TableFieldNo;
    std::uint8_t BlobCompressionAlgorithm;
    std::uint8_t BlobCompressionMode;
    std::int32_t BlobBlockSize;
  };
  static std::vector<ResultField> VisibleFields(TQBXTable& table);

  void PairColumns(bool corresponding, const TQBXFields* columns);
  void AddColumn(const ResultField& left, const ResultField& right);
  // Every column reads the given input's result table from now on.
  void ReadFrom(TQBXAOBase& input, const std::vector<std::int32_t>& fields);
  // The current row of input's result table as a key of its fields,
  // borrowing the row's bytes until the table moves.
  const TQBXDistinctKeys::Key& CurrentKey(TQBXAOBase& input, const std::vector<std::int32_t>& fields);
  void LoadProbe();
  // Whether UNION can walk each input's result table itself: every column
  // a field of it that is no BLOB.
  bool InputsWalkable() const;
  // UNION's walk over input's result table (its fields: fields) from its first row.
  void StartWalk(TQBXAOBase& input, const std::vector<std::int32_t>& fields);
  // Whether the walk stands on a row.
  bool OnWalkRow() const { return walk_ != nullptr && walk_row_; }
  // The table field the walk reads for column; -1 when the walk stands on
  // no row or column is none of its.
  std::int32_t WalkField(std::int32_t column) const;
  // Copies the left input's rows, then the right's, into the result
  // table, each input read in one pass.
  void FillThroughInputWalks();
  // Moves the driver on to its next row that belongs to the result.
  void SeekSetRow();

  // Probe rows and how many of each are left; rows compare with NULLs
  // alike, as set operations want. Made by LoadProbe.
  std::unique_ptr<TQBXDistinctKeys> ProbeRows;
  std::deque<TQBXVariant> key_reads_;  // CurrentKey's values, one per column
  TQBXDistinctKeys::Key key_;          // CurrentKey's key
  // UNION's rows read straight from the inputs' tables, not through their
  // datasets' moves and buffers: the walk over the input read now, its
  // fields per column, and whether it stands on a row. Null when the
  // inputs are read through their operators, and once the copy is made.
  std::unique_ptr<TQBXDatasetRowWalk> walk_;
  const std::vector<std::int32_t>* walk_fields_ = nullptr;
  bool walk_row_ = false;
};

}  // namespace qbx
