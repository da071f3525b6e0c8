// A pass over the records a cursor shows in storage order (all of them, or
// those its filter keeps), for a reader that takes each one once: the
// cursor's own steps take the table and its page again for every record,
// and the record set a filtered cursor reads
// through would cost a scan to build and a second read of every member,
// fetching again the fixed part the scan had read and placing each read
// anew; this pass reads every member once, while the scan holds its pages.
#include <memory>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/search/table_candidate_reads.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/table_read_scope.h"
#include "engine/core/tables/search/table_search_scan.h"

namespace qbx {

namespace {

// Whether an index could drive a search for the conditions, or serve an OR
// of equalities among them: then the table search, which uses it, is the
// cheaper way to the members.
bool IndexCouldDrive(const TQBXScanSearchConditionArray& conditions, const TQBXIndexDefs& indexes) {
  for (std::int32_t n = 0; n < conditions.Count(); ++n) {
    TQBXExpression* expression = conditions[n].Expression;
    if (expression == nullptr) continue;
    TQBXKeyDisjunction disjunction;
    if (HasIndexConditions(*expression, indexes) || FindKeyDisjunction(*expression, indexes, disjunction)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void TQBXTableData::VisitEveryRecord(TQBXCursor& cursor, std::uint8_t* record,
                                     const std::function<void()>& visit) {
  const std::int32_t session = CursorSessionID(cursor);
  TQBXTableReadScope bracket(*this, session);
  if (GetTableRecordCount() > 0) {
    TQBXGetRecordRequest request;
    request.SessionID = session;
    request.Direction = kGetNext;
    request.AtBOF = 1;
    request.RecordBuffer = record;
    // Each record is read straight into record, off the page the walk keeps,
    // instead of by a cursor step of its own that takes the table, its
    // record manager and the page again.
    TQBXScanPagesScope keep(RecordManager(), session);
    const auto take = [&] {
      visit();
      return true;
    };
    if (RecordManager() != nullptr && IndexManager() != nullptr) {
      RecordManager()->VisitRecordsForward(request, take);
    } else {
      for (;;) {
        ReadRecord(session, request);
        if (request.Result != kGetRecordOk || !take()) break;
      }
    }
  }
  bracket.End();
}

bool TQBXTableData::VisitFilteredRecords(TQBXCursor& cursor, std::uint8_t* record,
                                         const std::function<void()>& visit) {
  if (record == nullptr) throw EQBXException::Create(10016, "Nil pointer occured");
  const bool filtered = cursor.FilterTextExpression != nullptr || cursor.FilterExpression != nullptr;
  // A record set already built is the cheaper way: its members are known.
  const bool built = cursor.RecordSet != nullptr && cursor.RecordSet->IsValid();
  if (built || cursor.OnFilterRecord || cursor.HasIndex() || cursor.HasRange() ||
      cursor.HasKeyPosition() || cursor.Repairing) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!filtered) {
    VisitEveryRecord(cursor, record, visit);
    return true;
  }
  TQBXScanSearchConditionArray conditions;
  CollectConditions(cursor, nullptr, nullptr, conditions);
  if (IndexCouldDrive(conditions, IndexDefs())) return false;
  const std::int32_t session = CursorSessionID(cursor);
  TQBXTableReadScope bracket(*this, session);
  bool can_match = GetTableRecordCount() > 0;
  for (std::int32_t n = 0; n < conditions.Count(); ++n) {
    TQBXExpression* expression = conditions[n].Expression;
    if (expression == nullptr) continue;
    can_match = can_match && !HasImpossibleEquality(*expression);
    expression->SetRecordBuffer(SharedRecordBuffer());
  }
  if (can_match) {
    TQBXSearchScan scan;
    scan.cursor = &cursor;
    scan.conditions = &conditions;
    scan.session = session;
    TQBXGetRecordRequest candidate;
    candidate.SessionID = session;
    candidate.Direction = kGetNext;
    candidate.AtBOF = 1;
    candidate.RecordBuffer = SharedRecordBuffer();
    TQBXGetRecordRequest member;
    member.SessionID = session;
    member.Direction = kGetCurrent;
    member.RecordBuffer = record;
    // A candidate is read as far as the filter looks, or not at all when the
    // filter turns it down where it is stored; a member is read whole below.
    const TQBXCandidateReads reads(scan, FieldDefs().GetCount(), true, candidate);
    TQBXFieldsToReadScope partial(RecordManager(), candidate.RecordBuffer, reads.Fields());
    // Under the table lock and the read bracket nothing changes the table;
    // visit reads only the record handed to it.
    TQBXScanPagesScope keep(RecordManager(), session);
    auto take = [&] {
      if (!reads.HeldWhereStored() && !RecordMatchesConditions(scan)) return true;
      member.SetPosition(candidate.Position());
      ReadRecord(session, member);
      if (member.Result != kGetRecordOk) {
        throw EQBXException::CreateFmt(10026, "Cannot retreive record %d %d",
                                       {member.PageNo, static_cast<std::int32_t>(member.PageItemNo)});
      }
      visit();
      return true;
    };
    if (RecordManager() != nullptr && IndexManager() != nullptr) {
      // The manager hands the candidates over a page at a time; a member is
      // read off the page the walk keeps.
      RecordManager()->VisitRecordsForward(candidate, take, reads.SkipTest());
    } else {
      // Without managers ReadRecord refuses, as before.
      for (;;) {
        ReadRecord(session, candidate);
        if (candidate.Result != kGetRecordOk || !take()) break;
      }
    }
  }
  bracket.End();
  return true;
}

}  // namespace qbx
