// The fields a scan's conditions read and their test on stored rows.
#include "engine/core/tables/search/table_candidate_reads.h"

#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expression.h"

namespace qbx {
namespace {

// The fields (a nonzero byte per table field number) the conditions of a
// scan read from a candidate; false when that is not known.
bool FieldsReadByConditions(const TQBXSearchScan& scan, std::int32_t field_count,
                            std::vector<std::uint8_t>& needed) {
  if (scan.cursor->OnFilterRecord) return false;
  std::vector<std::int32_t> fields;
  for (std::int32_t n = 0; n < scan.conditions->Count(); ++n) {
    const TQBXScanSearchCondition& condition = (*scan.conditions)[n];
    if (condition.ConditionType != SearchCondition::kNone) return false;
    if (condition.Expression != nullptr && !condition.Expression->CollectTableFields(fields)) {
      return false;
    }
  }
  needed.assign(static_cast<std::size_t>(field_count), 0);
  for (const std::int32_t field : fields) {
    if (field < 0 || field >= field_count) return false;
    needed[static_cast<std::size_t>(field)] = 1;
  }
  return true;
}

// The expressions RecordMatchesConditions evaluates, in its order.
std::vector<TQBXExpression*> ResidualExpressions(const TQBXSearchScan& scan) {
  std::vector<TQBXExpression*> expressions;
  for (std::int32_t n = 0; n < scan.conditions->Count(); ++n) {
    if (n == scan.start || n == scan.end) continue;
    TQBXExpression* expression = (*scan.conditions)[n].Expression;
    if (expression != nullptr && !expression->IsEmpty()) expressions.push_back(expression);
  }
  return expressions;
}

}  // namespace

TQBXCandidateReads::TQBXCandidateReads(const TQBXSearchScan& scan, std::int32_t field_count,
                                       bool limited, const TQBXGetRecordRequest& request)
    : request_(request) {
  if (!limited || !FieldsReadByConditions(scan, field_count, fields_)) {
    fields_.clear();
    return;
  }
  // Conditions of the simple shapes turn rows down where they are stored,
  // before they are read; the rows they pass are tested whole as any.
  row_condition_ = TQBXStoredRowCondition::Prepare(ResidualExpressions(scan));
  if (row_condition_) {
    skip_test_.lead = row_condition_->Lead();
    skip_test_.test = [this](TQBXStoredRowFields& row) {
      const std::optional<bool> holds = row_condition_->Holds(row);
      held_at_.reset();
      if (holds == false) return TQBXStoredRowVerdict::kPassOver;
      if (!holds) return TQBXStoredRowVerdict::kRead;
      held_at_ = request_.Position();
      // The visits take a row the conditions hold for on its position.
      return TQBXStoredRowVerdict::kVisitUnread;
    };
  }
}

}  // namespace qbx
