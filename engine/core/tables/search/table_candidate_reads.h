// How a storage-order pass reads the candidates its conditions test, when
// what it keeps of a candidate is its position (or a read of its own): only
// the fields the conditions look at, and not at all the rows that conditions
// of the simple shapes turn down where they are stored. The table search's
// scan and the filtered walk read alike through this.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expr_stored_row_condition.h"
#include "engine/core/tables/search/table_search_scan.h"

namespace qbx {

class TQBXCandidateReads {
 public:
  // For the conditions of scan outside its driving ones, the candidates
  // read by request. Reads stay whole (Fields empty, no SkipTest) unless
  // limited, and with a key condition, an OnFilterRecord or a field the
  // table of field_count fields does not have. REQUIRES: the conditions
  // given their record buffer, unchanged while this is used; request
  // outlives this.
  TQBXCandidateReads(const TQBXSearchScan& scan, std::int32_t field_count, bool limited,
                     const TQBXGetRecordRequest& request);
  TQBXCandidateReads(const TQBXCandidateReads&) = delete;
  TQBXCandidateReads& operator=(const TQBXCandidateReads&) = delete;

  // A nonzero byte per table field number a candidate is read for; empty
  // when candidates are read whole (for TQBXFieldsToReadScope).
  const std::vector<std::uint8_t>& Fields() const { return fields_; }
  // The test for VisitRecordsForward; null when rows are not turned down
  // where they are stored.
  const TQBXStoredRowTest* SkipTest() const { return row_condition_ ? &skip_test_ : nullptr; }
  // Whether SkipTest found every condition True for the row the request is
  // at: the conditions then need no second test, and the row is not read
  // (the visit takes it on its position alone).
  bool HeldWhereStored() const { return held_at_ && *held_at_ == request_.Position(); }

 private:
  const TQBXGetRecordRequest& request_;
  std::vector<std::uint8_t> fields_;
  std::optional<TQBXStoredRowCondition> row_condition_;
  TQBXStoredRowTest skip_test_;  // asks row_condition_
  // The row SkipTest last found the conditions True for, where the request
  // was then: the disk manager places it at each row it tests. Were one not
  // to, no row would match a position left behind, and rows are tested anew.
  std::optional<TQBXRecordID> held_at_;
};

}  // namespace qbx
