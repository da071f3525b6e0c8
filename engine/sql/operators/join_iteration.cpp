// TQBXAOJoin: the nested loop. The outer table is walked once; for each of
// its rows the inner table is searched through the join's filter. A full
// join then walks the inner rows that matched nothing, with the outer side
// NULL.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expression.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/join_operator.h"
#include "engine/sql/operators/result_row_writer.h"

namespace qbx {
namespace {

// How many times a disk table with variable-length texts counts: its rows
// cost more to read, so it is rather the side searched than the side walked.
constexpr std::int64_t kVariableTextWeight = 5;

bool IsStringType(AdvancedFieldType type) { return type >= kAdvChar && type <= kAdvWideVarchar; }

// Without a semicolon find returns npos, and substr then takes the whole string.
std::string FirstIndexField(const std::string& fields) { return fields.substr(0, fields.find(';')); }

// Walks a semicolon-separated list. For "A;B" the items start at 0 and 2, and the next start, 4,
// is past the size of 3 and ends the loop. The min turns npos into the list's end, so the last
// item needs no semicolon after it.
bool ListHas(const std::string& list, const std::string& name) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (SameName(list.substr(start, end - start), name)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// An empty condition is dropped here, so it neither replaces one set before nor reaches the base
// class.
void TQBXAOJoin::SetCondition(std::unique_ptr<TQBXExpression> condition) {
  if (!condition || condition->IsEmpty()) return;
  // Bound at once, so that the input columns it reads travel up through
  // the inputs' preparation.
  condition->BindToOperator(this);
  TQBXAOBase::SetCondition(std::move(condition));
}

// --- roles ----------------------------------------------------------------------------------

bool TQBXAOJoin::HasIndexForJoinColumns(TQBXTable& table,
                                        const std::vector<std::string>& names) const {
  // True when the first field of some index is one of the join's columns. Later fields of an index
  // do not count, since a search by the join key alone cannot start from them.
  host::TIndexDefs& indexes = table.IndexDefs();
  indexes.Update();
  for (int i = 0; i < indexes.Count(); ++i) {
    const host::TIndexDef& index = indexes[i];
    const std::string first = FirstIndexField(index.Fields);
    for (const std::string& name : names) {
      if (!SameName(first, name)) continue;
      const TQBXFieldDefs& fields = *table.Cursor()->TableFieldDefs;
      const std::int32_t field = fields.IndexOfName(name);
      const bool text = field >= 0 && IsStringType(fields.GetFieldDef(field).AdvancedType);
      // Join keys compare case-sensitively, so a text index that ignores case, as a whole or for
      // this field, is passed over as a way to search by them.
      if (text && ((index.Options & host::ixCaseInsensitive) != 0 ||
                   ListHas(index.CaseInsFields, name))) {
        continue;
      }
      return true;
    }
  }
  return false;
}

// An upper bound on the input's rows. With scan conditions in force the count from before them is
// taken when it is known (not negative), which spares counting the rows that pass; otherwise the
// cursor is asked.
std::int64_t TQBXAOJoin::RowsAtMost(TQBXAOBase& input) {
  TQBXTable& table = *input.ResultTable;
  if (input.RowsBeforeCondition >= 0 && table.Cursor()->HasScanConditions()) {
    return input.RowsBeforeCondition;
  }
  return table.Cursor()->GetRecordCount();
}

std::int64_t TQBXAOJoin::WeightedRecordCount(TQBXAOBase& input) {
  // A side filtered in place weighs as its whole table: counting the rows
  // its condition keeps would read the table once more than the join does.
  const std::int64_t count = RowsAtMost(input);
  const TQBXTable& table = *input.ResultTable;
  if (table.InMemory() || table.Temporary()) return count;
  return table.AdvFieldDefs().HasVarStringField() ? count * kVariableTextWeight : count;
}

// Sets the roles that the walk, the NULL padding and the key lookup follow. Left and right joins
// have no choice, because the preserved side must be the one walked; inner and full joins may take
// the cheaper order.
void TQBXAOJoin::ChooseOuter() {
  if (JoinKind == kJoinLeft || JoinKind == kJoinRight) {
    LeftIsOuter = JoinKind == kJoinLeft;
  } else {
    const bool left_indexed = HasIndexForJoinColumns(*Left->ResultTable, LeftJoinNames);
    const bool right_indexed = HasIndexForJoinColumns(*Right->ResultTable, RightJoinNames);
    if (left_indexed != right_indexed) {
      LeftIsOuter = right_indexed;  // the indexed side is searched
    } else {
      // The heavier side is searched and the lighter one walked; a tie walks the left. Left in
      // memory with 3000 rows against a right disk table of 1000 rows with variable texts gives
      // 5000 >= 3000, so the left is walked although it has more rows.
      LeftIsOuter = WeightedRecordCount(*Right) >= WeightedRecordCount(*Left);
    }
  }
  OuterTable = LeftIsOuter ? Left->ResultTable.get() : Right->ResultTable.get();
  InnerTable = LeftIsOuter ? Right->ResultTable.get() : Left->ResultTable.get();
}

// Both columns of a pair must be integers, as one text or float key could not be looked up by its
// integer value. With no pairs the answer is true: the key is then empty, all held rows share it,
// and JoinTest alone decides.
bool TQBXAOJoin::IntegerKeys() const {
  auto integer = [](AdvancedFieldType type) { return type >= kAdvShortInt && type <= kAdvAutoIncCardinal; };
  for (std::size_t i = 0; i < LeftJoinColumns.size(); ++i) {
    if (!integer(Links[static_cast<std::size_t>(LeftJoinColumns[i])].DataType) ||
        !integer(Links[static_cast<std::size_t>(RightJoinColumns[i])].DataType)) {
      return false;
    }
  }
  return true;
}

// NullLeft and NullRight are kept by side, while the walk thinks in outer and inner; these two
// setters translate, so they are valid only after ChooseOuter.
void TQBXAOJoin::SetOuterNull(bool on) { (LeftIsOuter ? NullLeft : NullRight) = on; }
void TQBXAOJoin::SetInnerNull(bool on) { (LeftIsOuter ? NullRight : NullLeft) = on; }

// An identity for the current inner row, used to remember matches: the row number when the rows
// are held, else the eight bytes of the record ID packed unchanged. The packed number has no
// meaningful order. The two forms do not mix, since InternalFirst clears the set before it picks
// one.
std::uint64_t TQBXAOJoin::CurrentInnerRecord() const {
  if (InnerRows) return static_cast<std::uint64_t>(CurrentInnerRow);
  const std::array<std::uint8_t, 8> id = InnerTable->GetCurrentRecordID();
  std::uint64_t packed = 0;
  std::memcpy(&packed, id.data(), sizeof packed);
  return packed;
}

// --- the walk ---------------------------------------------------------------------------------

void TQBXAOJoin::Materialize() {
  if (Materialized) return;
  if (JoinTest) JoinTest->BindToOperator(this);
  try {
    TQBXAOBase::Materialize();
  } catch (...) {
    // The filter is not abandoned on this path, so its destructor still gives the inner table its
    // own condition back.
    OuterWalk.reset();
    ReleaseInnerTable();
    throw;
  }
  // A top-row limit can end the walk early; the inputs are freed by now.
  if (Filter) Filter->Abandon();
  Filter.reset();
  InnerRows.reset();
}

// Candidates is a span into the lists owned by InnerRows, so it is emptied before they are freed.
void TQBXAOJoin::ReleaseInnerTable() {
  Filter.reset();
  Candidates = {};
  InnerRows.reset();
}

// True when the link is a plain column of the inner input that InnerRows holds. It says nothing
// about padding or the current row, which the callers check before they read.
bool TQBXAOJoin::ReadsHeldInnerRow(const TQBXFieldLink& link) const {
  return InnerRows && link.SourceOperator == InnerInput && link.SourceDataSet == nullptr &&
         InnerRows->Holds(link.SourceFieldNo);
}

// Answers from the straight walk's current row, without going through the outer operator. False
// means that this route does not apply, not that the value is NULL; the caller then tries its
// other ways. A padded outer side is refused too, since the walk's row would show real values.
bool TQBXAOJoin::ReadWalkedOuterColumn(std::int32_t column, TQBXHiddenAccess hidden,
                                       TQBXHeldValue& held) const {
  if (!OuterWalk || AggregatesOnly || (LeftIsOuter ? NullLeft : NullRight) || !OuterWalk->OnRow() ||
      column < 0 || column >= LinkCount()) {
    return false;
  }
  const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
  const TQBXAOBase* outer = LeftIsOuter ? Left.get() : Right.get();
  if (link.SourceOperator != outer || link.SourceDataSet != nullptr || link.IsExpression ||
      link.SourceFieldNo < 0 || link.SourceFieldNo >= outer->LinkCount()) {
    return false;
  }
  // A hidden column that may not be read is left to the read that refuses it.
  const bool refused = hidden == TQBXHiddenAccess::kRefuse &&
                       (link.Hidden || outer->Links[static_cast<std::size_t>(link.SourceFieldNo)].Hidden);
  if (refused) return false;
  held = OuterWalk->Held(link.SourceFieldNo);
  return true;
}

// Tries three sources in turn: the walked outer row, the held inner row, then the outer value
// cached for this row. On false nothing has been written and the column is still to be filled.
bool TQBXAOJoin::WriteHeldColumn(std::int32_t column, TQBXResultRowWriter& writer, std::int32_t field_no) {
  if (column < 0 || column >= LinkCount()) return false;
  TQBXHeldValue outer_held;
  if (ReadWalkedOuterColumn(column, TQBXHiddenAccess::kAllow, outer_held)) {
    writer.SetHeldValue(outer_held, field_no);
    return true;
  }
  if (!InnerRows) return false;
  const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
  if (ReadsHeldInnerRow(link)) {
    // The padding is tested first because CurrentInnerRow is -1 when no candidate is left and must
    // not index the held rows.
    if ((LeftIsOuter ? NullRight : NullLeft) || CurrentInnerRow < 0) {
      writer.SetValue(PaddedValue, field_no);
    } else {
      writer.SetHeldValue(InnerRows->Held(CurrentInnerRow, link.SourceFieldNo), field_no);
    }
    return true;
  }
  const TQBXVariant* outer = OuterRowValue(column, link);
  if (outer == nullptr) return false;
  writer.SetValue(*outer, field_no);
  return true;
}

// Values are made on first use and held by pointer, so a value lent for one column stays in place
// while others are added.
TQBXVariant& TQBXAOJoin::LentValue(std::int32_t column) {
  const auto at = static_cast<std::size_t>(column);
  if (LentValues.size() <= at) {
    LentValues.resize(static_cast<std::size_t>(LinkCount()));
    OuterValueRow.resize(static_cast<std::size_t>(LinkCount()), 0);
  }
  if (!LentValues[at]) LentValues[at] = std::make_unique<TQBXVariant>();
  return *LentValues[at];
}

// An outer row with several matches is read once per column. If row 7 has three matches, the first
// read stores 7 in OuterValueRow and the other two return the stored value. The result is good
// until the column is read for a later outer row; null means that the column cannot be cached.
const TQBXVariant* TQBXAOJoin::OuterRowValue(std::int32_t column, const TQBXFieldLink& link) {
  TQBXAOBase* outer = LeftIsOuter ? Left.get() : Right.get();
  if (AggregatesOnly || link.SourceOperator != outer || link.SourceDataSet != nullptr ||
      link.IsExpression || link.SourceFieldNo < 0 || link.SourceFieldNo >= outer->LinkCount()) {
    return nullptr;
  }
  // Only a stored field reads the same for every match of the outer row.
  const TQBXFieldLink& source = outer->Links[static_cast<std::size_t>(link.SourceFieldNo)];
  if (source.SourceDataSet == nullptr || source.IsExpression) return nullptr;
  if (LeftIsOuter ? NullLeft : NullRight) return &PaddedValue;
  TQBXVariant& value = LentValue(column);
  const auto at = static_cast<std::size_t>(column);
  if (OuterValueRow[at] != OuterRowNumber) {
    outer->GetFieldValue(value, link.SourceFieldNo, true, TQBXHiddenAccess::kAllow);
    OuterValueRow[at] = OuterRowNumber;
  }
  return &value;
}

bool TQBXAOJoin::OuterAtEnd() const { return OuterWalk ? !OuterWalk->OnRow() : OuterTable->Eof(); }

void TQBXAOJoin::MoveOuter(bool first) {
  // Row numbers start at 1: a value never read is at row 0.
  ++OuterRowNumber;
  if (first) {
    // The walk before gives the table's cursor back first.
    OuterWalk.reset();
    if (WalkOuterStraight) OuterWalk = TQBXJoinOuterWalk::Over(LeftIsOuter ? *Left : *Right);
  }
  if (OuterWalk) {
    // A new walk stands before its first row, so the first move and the later ones are the same
    // call.
    OuterWalk->Next();
  } else if (first) {
    OuterTable->First();
  } else {
    OuterTable->Next();
  }
}

void TQBXAOJoin::GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                               TQBXHiddenAccess hidden) {
  TQBXHeldValue outer_held;
  if (ReadWalkedOuterColumn(column, hidden, outer_held)) {
    held_row::Assign(outer_held, value, copy_data);
    return;
  }
  if (InnerRows && column >= 0 && column < LinkCount()) {
    const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
    // A hidden column asked for with kRefuse falls through to the base class instead of being
    // answered from the held rows.
    if ((!link.Hidden || hidden == TQBXHiddenAccess::kAllow) && ReadsHeldInnerRow(link)) {
      if ((LeftIsOuter ? NullRight : NullLeft) || CurrentInnerRow < 0) {
        value.SetNull();
      } else {
        InnerRows->Read(CurrentInnerRow, link.SourceFieldNo, value, copy_data);
      }
      return;
    }
  }
  TQBXAOBase::GetFieldValue(value, column, copy_data, hidden);
}

// Restarts the join from nothing, so it may be called again after a partial walk. It picks the
// roles, loads or filters the inner side, then stops on the first result row or sets Done.
void TQBXAOJoin::InternalFirst() {
  if (IsCross) {
    Left->First();
    Right->First();
    return;
  }
  NullLeft = NullRight = false;
  OnPair = false;
  InnerPass = false;
  Done = false;
  MatchedInnerRows.clear();
  // Comes before ChooseOuter, so that the old filter is off its table before the row counts that
  // choose the roles are taken.
  ReleaseInnerTable();
  ChooseOuter();
  InnerInput = LeftIsOuter ? Right.get() : Left.get();
  CurrentInnerRow = -1;
  // The cheap bound is tried first, the real count only when the bound is too high. With a limit
  // of, say, 1000, a table of 5000 rows whose condition keeps 200 fails the first test and passes
  // the second.
  if (RowsAtMost(*InnerInput) <= InnerRowsInMemoryLimit ||
      InnerTable->Cursor()->GetRecordCount() <= InnerRowsInMemoryLimit) {
    std::vector<std::int32_t> key_columns;
    for (const std::int32_t column : LeftIsOuter ? RightJoinColumns : LeftJoinColumns) {
      // The join columns number this operator's Links; the held rows are keyed by the inner
      // input's own column numbers, so each is translated through its link.
      key_columns.push_back(Links[static_cast<std::size_t>(column)].SourceFieldNo);
    }
    ProbeByIntegers = IntegerKeys();
    InnerRows = std::make_unique<TQBXInputRows>(*InnerInput, key_columns, ProbeByIntegers);
    InnerEmpty = InnerRows->RowCount() == 0;
  } else {
    Filter = std::make_unique<TQBXJoinInnerFilter>(*InnerTable,
                                                   LeftIsOuter ? RightJoinNames : LeftJoinNames);
    // The filter is not installed until the first SetKey, so this tests for emptiness under the
    // table's own condition alone.
    InnerTable->First();
    InnerEmpty = InnerTable->Eof();
  }
  // With no inner rows an inner join has no result. The other kinds go on, as their outer rows
  // still come out padded.
  if (InnerEmpty && IsInner) {
    Done = true;
    return;
  }
  MoveOuter(true);
  if (OuterAtEnd() || !SeekFromOuterRow()) EndOuterPass();
}

void TQBXAOJoin::InternalNext() {
  if (IsCross) {
    Right->Next();
    if (Right->Eof()) {
      Left->Next();
      // The right side is rewound only while a left row remains; once the left is at its end
      // InternalEof is already true.
      if (!Left->Eof()) Right->First();
    }
    return;
  }
  if (Done) return;
  if (InnerPass) {
    AdvanceInnerPass();
    SkipMatchedInnerRows();
    return;
  }
  // A padded row has OnPair false, so it is not asked for further matches and the walk goes
  // straight to the next outer row.
  if (OnPair && FindNextMatch()) return;
  OnPair = false;
  // Cleared before the next search: JoinTest reads its columns through this operator and would see
  // NULLs for the inner side if the padding stayed on.
  SetInnerNull(false);
  MoveOuter(false);
  if (OuterAtEnd() || !SeekFromOuterRow()) EndOuterPass();
}

bool TQBXAOJoin::InternalEof() {
  if (IsCross) return Left->Eof() || Right->Eof();
  return Done;
}

std::int32_t TQBXAOJoin::InternalRecordCount() {
  if (Materialized) return TQBXAOBase::InternalRecordCount();
  // Before the rows are materialised only a cross join knows its count, the product of the two
  // sides. The others report 0, which does not mean that they are empty.
  if (IsCross) return Left->GetRecordCount() * Right->GetRecordCount();
  return 0;
}

// Starts at the current outer row and moves on until one gives a result row. A row without a match
// is padded when the outer side is preserved, with OnPair left false, and skipped otherwise. False
// means that the outer side has run out.
bool TQBXAOJoin::SeekFromOuterRow() {
  const bool outer_kept = IsOuter;  // left, right or full: the outer side is preserved
  while (!OuterAtEnd()) {
    if (FindFirstMatch()) {
      OnPair = true;
      RecordMatch();
      return true;
    }
    if (outer_kept) {
      SetInnerNull(true);
      return true;
    }
    MoveOuter(false);
  }
  return false;
}

std::span<const std::int32_t> TQBXAOJoin::HeldRowsOfIntegerKey() {
  const std::vector<std::int32_t>& columns = LeftIsOuter ? LeftJoinColumns : RightJoinColumns;
  ProbeIntegers.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Borrowed, and taken as an integer before the next column is read.
    GetFieldValue(ProbeValue, columns[i], false, TQBXHiddenAccess::kAllow);
    ProbeIntegers[i] = TQBXInputRows::IntegerValueOf(ProbeValue);
  }
  // Drops the borrowed bytes, so that ProbeValue does not point into an outer row that has been
  // left.
  ProbeValue.SetNull();
  return InnerRows->FindIntegers(ProbeIntegers);
}

bool TQBXAOJoin::FindFirstMatch() {
  if (InnerEmpty) return false;
  if (InnerRows && ProbeByIntegers) {
    Candidates = HeldRowsOfIntegerKey();
    CandidatePos = 0;
    return SkipFailingPairs(TakeCandidate());
  }
  TQBXInputRows::Key key;
  for (const std::int32_t column : LeftIsOuter ? LeftJoinColumns : RightJoinColumns) {
    // These values are copies, so the key stays whole while the next column is read.
    key.push_back(std::make_unique<TQBXVariant>());
    // Join columns are hidden here unless asked for above.
    GetFieldValue(*key.back(), column, true, TQBXHiddenAccess::kAllow);
  }
  if (InnerRows) {
    Candidates = InnerRows->Find(key);
    CandidatePos = 0;
    return SkipFailingPairs(TakeCandidate());
  }
  // For a key equal to the last one SetKey leaves the searched record set as it is, and First
  // merely rewinds it; outer rows that follow each other with the same key share one search.
  Filter->SetKey(key);
  InnerTable->First();
  return SkipFailingPairs(!InnerTable->Eof());
}

bool TQBXAOJoin::TakeCandidate() {
  if (CandidatePos >= Candidates.size()) {
    CurrentInnerRow = -1;
    return false;
  }
  CurrentInnerRow = Candidates[CandidatePos];
  // A key's rows lie apart in memory: the row a few matches on is on its way
  // while this one is written.
  constexpr std::size_t kPrefetchAhead = 4;
  // With six candidates, positions 0 and 1 ask for the rows at 4 and 5; from position 2 on there
  // is nothing that far ahead.
  if (InnerRows && CandidatePos + kPrefetchAhead < Candidates.size()) {
    InnerRows->Prefetch(Candidates[CandidatePos + kPrefetchAhead]);
  }
  return true;
}

bool TQBXAOJoin::NextCandidate() {
  if (InnerRows) {
    ++CandidatePos;
    return TakeCandidate();
  }
  InnerTable->Next();
  return !InnerTable->Eof();
}

bool TQBXAOJoin::FindNextMatch() {
  if (!SkipFailingPairs(NextCandidate())) return false;
  RecordMatch();
  return true;
}

// Key equality alone does not make a match: the rest of the join condition is evaluated on the
// current pair, so the inner row must already be in place. Returns true on the first pair that
// passes, at once when there is no JoinTest.
bool TQBXAOJoin::SkipFailingPairs(bool on_candidate) {
  for (; on_candidate; on_candidate = NextCandidate()) {
    if (!JoinTest || JoinTest->EvaluateBoolean()) return true;
  }
  return false;
}

void TQBXAOJoin::RecordMatch() {
  // Only a full join later asks which inner rows were matched, so the other kinds do not pay for
  // the set.
  if (JoinKind == kJoinFull) MatchedInnerRows.insert(CurrentInnerRecord());
}

// Reached once the outer side has run out. A full join goes on to the inner rows that no outer row
// matched; any other kind is finished.
void TQBXAOJoin::EndOuterPass() {
  OnPair = false;
  // The inner pass must see all rows that the table's own condition keeps, not those of the last
  // key searched.
  if (Filter) Filter->Remove();
  if (JoinKind != kJoinFull) {
    Done = true;
    return;
  }
  InnerPass = true;
  SetInnerNull(false);
  // The padding changes sides: outer columns now read as NULL and inner ones as stored.
  SetOuterNull(true);
  if (InnerRows) {
    CurrentInnerRow = 0;
  } else {
    InnerTable->First();
  }
  // The first inner row may itself have been matched, so the skip runs before a row is shown. If
  // inner rows 0 and 2 of four were matched, the pass gives rows 1 and 3.
  SkipMatchedInnerRows();
}

bool TQBXAOJoin::InnerPassAtEnd() {
  return InnerRows ? CurrentInnerRow >= InnerRows->RowCount() : InnerTable->Eof();
}

void TQBXAOJoin::AdvanceInnerPass() {
  if (InnerRows) {
    ++CurrentInnerRow;
  } else {
    InnerTable->Next();
  }
}

void TQBXAOJoin::SkipMatchedInnerRows() {
  while (!InnerPassAtEnd() && MatchedInnerRows.count(CurrentInnerRecord()) > 0) AdvanceInnerPass();
  // Sets Done also when the inner side was empty or fully matched, in which case the pass adds no
  // row.
  if (InnerPassAtEnd()) Done = true;
}

}  // namespace qbx
