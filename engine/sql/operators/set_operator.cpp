// TQBXAOUnion: pairing the columns of the two results, and the walks of
// UNION (left, then right) and of INTERSECT and EXCEPT (the driver's rows
// looked up among the probe's).
#include "engine/sql/operators/set_operator.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/values/value_conversion.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/result_row_writer.h"
#include "engine/sql/operators/walked_rows_copy.h"

namespace qbx {

// Both inputs are materialised here, in the constructor, because the columns can be paired only
// once the two result tables exist. A finished operator therefore has one link per paired column,
// each with a field number in either input, and its walks read the inputs through their result
// tables.
TQBXAOUnion::TQBXAOUnion(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
                         TQBXSetKind kind, bool corresponding, bool distinct,
                         const TQBXFields* columns)
    : TQBXAOBase(std::move(left), std::move(right), std::string(), std::string()),
      SetKind(kind),
      KeepsDuplicates(!distinct) {
  // EXCEPT fixes the roles: its result is made of left rows, so the left input drives and the
  // right one is searched. INTERSECT gives the same rows either way round and may swap them. The
  // walks of UNION use neither pointer.
  if (kind == kSetExcept || (kind == kSetIntersect && Left->IsTableOperator)) {
    Probe = Right.get();
    Driver = Left.get();
  } else if (kind == kSetIntersect) {
    // The copy to search is made of a query result rather than a base table.
    Probe = Left.get();
    Driver = Right.get();
  }
  Left->BeginRead();
  Left->Prepare(false);
  Right->BeginRead();
  Right->Prepare(false);
  PairColumns(corresponding, columns);
  // Pairing leaves out columns without a partner or with types that don't go together, so two
  // non-empty inputs can still end here with no column at all.
  if (Links.empty()) {
    throw EQBXException::CreateFmt(10339, "Empty field list, item count = %d", {0});
  }
  // Without ALL a row is a repeat only when every paired column matches, so all link names go into
  // the DISTINCT list, for example "ID;NAME".
  if (distinct) {
    std::string names;
    for (const TQBXFieldLink& link : Links) {
      if (!names.empty()) names += ';';
      names += link.Name;
    }
    SetDistinct(names);
  }
}

TQBXAOUnion::~TQBXAOUnion() = default;

// --- columns ----------------------------------------------------------------------------

std::vector<TQBXAOUnion::ResultField> TQBXAOUnion::VisibleFields(TQBXTable& table) {
  std::vector<ResultField> fields;
  // These are the fields the cursor shows, in its order. TableFieldNo is kept beside them because
  // later reads use the table's own numbering, which can differ from the position in this list.
  const TQBXFieldDefs& defs = *table.Cursor()->CursorFieldDefs;
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) {
    const TQBXFieldDef& def = defs.GetFieldDef(i);
    fields.push_back({def.Name, def.AdvancedType, def.Size, def.TableFieldNo,
                      def.BlobCompressionAlgorithm, def.BlobCompressionMode, def.BlobBlockSize});
  }
  return fields;
}

// Without a column list, fields pair by name when corresponding is set, otherwise by position:
// three left and two right fields give two pairs, and the third left field is left out. A column
// list overrides corresponding, and a name that either side lacks is passed over.
void TQBXAOUnion::PairColumns(bool corresponding, const TQBXFields* columns) {
  const std::vector<ResultField> left = VisibleFields(*Left->ResultTable);
  const std::vector<ResultField> right = VisibleFields(*Right->ResultTable);
  auto named = [](const std::vector<ResultField>& fields,
                  const std::string& name) -> const ResultField* {
    for (const ResultField& field : fields) {
      if (SameName(field.Name, name)) return &field;
    }
    return nullptr;
  };
  if (columns == nullptr) {
    for (std::size_t i = 0; i < left.size(); ++i) {
      const ResultField* partner =
          corresponding ? named(right, left[i].Name) : (i < right.size() ? &right[i] : nullptr);
      if (partner != nullptr) AddColumn(left[i], *partner);
    }
    return;
  }
  if (columns->Count() == 0) {
    throw EQBXException::CreateFmt(10337, "Empty field list, item count = %d", {0});
  }
  for (std::size_t i = 0; i < columns->Count(); ++i) {
    const ResultField* l = named(left, (*columns)[i].FieldName);
    const ResultField* r = named(right, (*columns)[i].FieldName);
    if (l != nullptr && r != nullptr) AddColumn(*l, *r);
  }
}

// Adds one output column, described by the left field. A pair with no common type adds nothing.
void TQBXAOUnion::AddColumn(const ResultField& left, const ResultField& right) {
  if (CommonAdvancedType(left.DataType, right.DataType) == kAdvNone) return;
  // Everything but UNION ALL compares rows by their column values, so a column that is not scalar
  // cannot take part there.
  if ((SetKind != kSetUnion || !KeepsDuplicates) && !IsScalarAdvancedType(left.DataType)) return;
  TQBXFieldLink link;
  link.Name = left.Name;
  link.DisplayName = left.Name;
  link.OriginalName = left.Name;
  const std::int32_t source = Left->FindVisibleColumn(left.Name);
  if (source >= 0) {
    link.TableName = Left->Links[static_cast<std::size_t>(source)].TableName;
    link.TableAlias = Left->Links[static_cast<std::size_t>(source)].TableAlias;
  }
  link.DataType = left.DataType;
  // The larger size wins so that values of both sides fit: sizes 10 and 30 give a result column of
  // 30.
  link.Size = std::max(left.Size, right.Size);
  link.BlobCompressionAlgorithm = left.BlobCompressionAlgorithm;
  link.BlobCompressionMode = left.BlobCompressionMode;
  link.BlobBlockSize = std::max(left.BlobBlockSize, right.BlobBlockSize);
  link.SourceDataSet = Left->ResultTable.get();
  link.SourceFieldNo = left.TableFieldNo;
  link.Hidden = false;
  AddLink(std::move(link));
  // Entry i of both lists belongs to link i. The walks index them by column number, so a link and
  // its two entries have to be added together.
  LeftColumns.push_back(left.TableFieldNo);
  RightColumns.push_back(right.TableFieldNo);
}

// Points the links at the given input's result table, so that reads through the base class take
// the row that input stands on.
void TQBXAOUnion::ReadFrom(TQBXAOBase& input, const std::vector<std::int32_t>& fields) {
  for (std::size_t i = 0; i < Links.size(); ++i) {
    Links[i].SourceDataSet = input.ResultTable.get();
    Links[i].SourceFieldNo = fields[i];
  }
}

// --- the walks ----------------------------------------------------------------------------

const TQBXDistinctKeys::Key& TQBXAOUnion::CurrentKey(TQBXAOBase& input,
                                                     const std::vector<std::int32_t>& fields) {
  // The key returned is a member that the next call overwrites, and its entries borrow from the
  // input's current row. It has to be used before that input moves.
  key_reads_.resize(fields.size());
  key_.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The row stays while its key is looked up: its bytes need no copy.
    input.ResultTable->GetFieldValue(key_reads_[i], fields[i], TQBXFieldNumbering::kTableFields,
                                     TQBXValueCopy::kBorrow);
    key_[i] = held_row::Of(key_reads_[i]);
  }
  return key_;
}

// Counts how often each key occurs among the probe's rows: a, a, b gives a = 2 and b = 1. Every
// new walk needs a fresh count, because the ALL forms use the counts up. Texts are compared with
// case.
void TQBXAOUnion::LoadProbe() {
  const std::vector<std::int32_t>& fields = Probe == Left.get() ? LeftColumns : RightColumns;
  ProbeRows = std::make_unique<TQBXDistinctKeys>(std::vector<bool>(fields.size(), false),
                                                 TQBXKeyArrival::kAnyOrder);
  for (Probe->First(); !Probe->Eof(); Probe->Next()) ++ProbeRows->CountOf(CurrentKey(*Probe, fields));
}

// Moves the driver forward, starting with the row it stands on, to the next row of the result or
// to the end. Under ALL a call spends counts, so it must run once per driver move. With driver
// rows a, a, a and probe rows a, a, INTERSECT ALL keeps two rows and EXCEPT ALL keeps one. Without
// ALL the counts stay as they are, and repeated driver rows pass through to DISTINCT.
void TQBXAOUnion::SeekSetRow() {
  const std::vector<std::int32_t>& fields = Driver == Left.get() ? LeftColumns : RightColumns;
  for (; !Driver->Eof(); Driver->Next()) {
    std::int64_t* left = ProbeRows->Find(CurrentKey(*Driver, fields));
    const bool found = left != nullptr && *left > 0;
    if (SetKind == kSetIntersect ? !found : found) {
      // EXCEPT ALL: each probe row takes away one equal driver row.
      if (SetKind == kSetExcept && KeepsDuplicates) --*left;
      continue;
    }
    // INTERSECT ALL: each probe row pairs with one equal driver row.
    if (SetKind == kSetIntersect && KeepsDuplicates) --*left;
    return;
  }
}

// The answer holds for both inputs together: a single BLOB among the paired fields of either one
// sends the whole union through the datasets.
bool TQBXAOUnion::InputsWalkable() const {
  for (const TQBXAOBase* input : {Left.get(), Right.get()}) {
    const std::vector<std::int32_t>& fields = input == Left.get() ? LeftColumns : RightColumns;
    const TQBXCursor* cursor = input->ResultTable ? input->ResultTable->Cursor() : nullptr;
    if (cursor == nullptr || !cursor->TableFieldDefs) return false;
    for (const std::int32_t field : fields) {
      if (field < 0 || field >= cursor->TableFieldDefs->GetCount() ||
          IsBlobAdvancedType(cursor->TableFieldDefs->GetFieldDef(field).AdvancedType)) {
        return false;
      }
    }
  }
  return true;
}

void TQBXAOUnion::Materialize() {
  if (Materialized) return;
  // Columns of the select list's own (expressions) are read through the operator.
  const bool paired_columns_only =
      Links.size() == LeftColumns.size() &&
      std::none_of(Links.begin(), Links.end(), [](const TQBXFieldLink& link) { return link.IsExpression; });
  // A condition, a top-row setting or a computed column needs the operator's row-by-row walk,
  // which the base class runs. The link count matters too, since the direct fill uses link numbers
  // as indexes into LeftColumns and RightColumns.
  if (SetKind != kSetUnion || Condition || TopCount >= 0 || FirstRow >= 0 || !paired_columns_only ||
      !InputsWalkable()) {
    TQBXAOBase::Materialize();
    return;
  }
  std::vector<std::string> projection_names;
  std::vector<std::string> display_names;
  CreateResultTable(projection_names, display_names);
  // The fill has to come before the finish, which frees the inputs being read.
  FillThroughInputWalks();
  FinishResultTable(projection_names, display_names);
}

void TQBXAOUnion::FillThroughInputWalks() {
  std::vector<std::int32_t> key_columns;
  std::vector<bool> key_case_insensitive;
  if (Distinct) DistinctKeyColumns(key_columns, key_case_insensitive, 10323);
  // One set of keys over both inputs: a right row equal to a left one is a repeat.
  TQBXDistinctKeys keys(std::move(key_case_insensitive), TQBXKeyArrival::kAnyOrder);
  TQBXResultRowWriter writer(*ResultTable);
  for (TQBXAOBase* input : {Left.get(), Right.get()}) {
    const std::vector<std::int32_t>& columns = input == Left.get() ? LeftColumns : RightColumns;
    std::vector<std::int32_t> fields;
    for (std::size_t i = 0; i < Links.size(); ++i) {
      // The result table has fields for visible columns only, so hidden ones are skipped to keep
      // entry n in step with result field n.
      if (!Links[i].Hidden) fields.push_back(columns[i]);
    }
    std::vector<std::int32_t> key_fields;
    // Key columns are numbered as this operator's columns and translated for each input: column 1
    // may be field 1 on the left and field 4 on the right.
    for (const std::int32_t column : key_columns) key_fields.push_back(columns[static_cast<std::size_t>(column)]);
    TQBXDatasetRowWalk walk(*input->ResultTable);
    CopyWalkedRows(walk, fields, Distinct ? &keys : nullptr, key_fields, writer);
  }
  // Called once, after both inputs, because the writer may still be holding rows in memory that
  // reach the table only here.
  writer.Finish();
}

void TQBXAOUnion::StartWalk(TQBXAOBase& input, const std::vector<std::int32_t>& fields) {
  // The old walk is destroyed before the new one is built; the assignment alone would let the two
  // overlap.
  walk_.reset();
  walk_ = std::make_unique<TQBXDatasetRowWalk>(*input.ResultTable);
  // Only the address is kept, so fields must outlive the walk, as the member lists LeftColumns and
  // RightColumns do.
  walk_fields_ = &fields;
  walk_->ReadOnlyFields(fields);
  // The walk already stands on its first row afterwards, and walk_row_ is false when the input is
  // empty.
  walk_row_ = walk_->Next();
}

void TQBXAOUnion::GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                                TQBXHiddenAccess hidden) {
  const std::int32_t field = WalkField(column);
  // Columns beyond the paired ones, such as select-list expressions, and reads without a current
  // walk row are left to the base class.
  if (field < 0) {
    TQBXAOBase::GetFieldValue(value, column, copy_data, hidden);
    return;
  }
  held_row::Assign(walk_->Held(field), value, copy_data);
}

// Translates a column of this operator into the field of the input being walked. The answer -1
// tells the callers that the walk holds no such value and that they must take the ordinary way.
std::int32_t TQBXAOUnion::WalkField(std::int32_t column) const {
  if (!OnWalkRow() || column < 0 || static_cast<std::size_t>(column) >= walk_fields_->size()) {
    return -1;
  }
  return (*walk_fields_)[static_cast<std::size_t>(column)];
}

bool TQBXAOUnion::HeldColumn(std::int32_t column, TQBXHeldValue& held) {
  const std::int32_t field = WalkField(column);
  if (field < 0) return false;
  held_row::Store(walk_->Held(field), held);
  return true;
}

bool TQBXAOUnion::WriteHeldColumn(std::int32_t column, TQBXResultRowWriter& writer,
                                  std::int32_t field_no) {
  const std::int32_t field = WalkField(column);
  if (field < 0) return false;
  // Handed on as returned: a copy through a value of our own would stall
  // (held_row::Store).
  writer.SetHeldValue(walk_->Held(field), field_no);
  return true;
}

void TQBXAOUnion::InternalFirst() {
  LeftPhase = true;
  if (SetKind == kSetUnion && InputsWalkable()) {
    StartWalk(*Left, LeftColumns);
    // An empty left input is passed over at once, so a false walk_row_ after this means that both
    // inputs are empty.
    if (!walk_row_) {
      LeftPhase = false;
      StartWalk(*Right, RightColumns);
    }
    return;
  }
  Left->First();
  // The right input is placed on its first row now, because the later change from left to right
  // only relinks the columns and does not move it.
  Right->First();
  ReadFrom(*Left, LeftColumns);
  if (SetKind != kSetUnion) {
    LoadProbe();
    Driver->First();
    // The driver's values are the probe's too: equal rows compare equal.
    if (Driver == Right.get()) ReadFrom(*Right, RightColumns);
    SeekSetRow();
    return;
  }
  if (Left->Eof()) {
    ReadFrom(*Right, RightColumns);
    LeftPhase = false;
  }
}

void TQBXAOUnion::InternalNext() {
  if (walk_ != nullptr) {
    if (!walk_row_) return;
    walk_row_ = walk_->Next();
    // Starting the right walk also reads its first row, so no further step is taken here; a second
    // one would lose that row.
    if (!walk_row_ && LeftPhase) {
      LeftPhase = false;
      StartWalk(*Right, RightColumns);
    }
    return;
  }
  if (InternalEof()) return;
  if (SetKind != kSetUnion) {
    Driver->Next();
    SeekSetRow();
    return;
  }
  if (!LeftPhase) {
    Right->Next();
    return;
  }
  Left->Next();
  if (Left->Eof()) {
    ReadFrom(*Right, RightColumns);
    LeftPhase = false;
  }
}

bool TQBXAOUnion::InternalEof() {
  if (walk_ != nullptr) return !walk_row_;
  if (SetKind != kSetUnion) return Driver->Eof();
  // While left rows remain, the right input waits on its first row, so the union ends only when
  // both are at their end.
  return Left->Eof() && Right->Eof();
}

std::int32_t TQBXAOUnion::InternalRecordCount() {
  // Zero before materialisation means that nothing has been counted yet, not that the result is
  // empty.
  return Materialized ? TQBXAOBase::InternalRecordCount() : 0;
}

}  // namespace qbx
