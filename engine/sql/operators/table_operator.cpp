// TQBXAOTable: opening the base table and presenting it in place or as a copy.
#include "engine/sql/operators/table_operator.h"

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/dataset_row_walk.h"
#include "engine/sql/operators/distinct_keys.h"
#include "engine/sql/operators/result_row_writer.h"
#include "engine/sql/operators/walked_rows_copy.h"

namespace qbx {

TQBXAOTable::TQBXAOTable(const std::string& database_name, const std::string& session_name,
                         const std::string& table_name, const std::string& alias, bool in_memory,
                         bool live, const std::string& /*password*/)
    : TQBXAOBase(nullptr, nullptr, table_name, alias) {
  Source = ResultTable.get();
  Live = live;
  IsTableOperator = true;
  Source->SetDatabaseName(database_name);
  Source->SetSessionName(session_name);
  Source->SetTableName(table_name);
  if (in_memory) Source->SetInMemory(true);
  if (in_memory && !Source->Exists()) {
    throw EQBXException::CreateFmt(11505, "Table '%s' does not exist", {table_name});
  }
  try {
    // The read a query takes on its tables begins with the open: the first
    // record the open reads needs no read of its own.
    if (SourceNeedsRead()) {
      ReadHeld = Source->OpenReading();
    } else {
      Source->Open();
    }
  } catch (...) {
    throw EQBXException::CreateFmt(10303, "Cannot open table %s, InMemory = %d",
                                   {table_name, in_memory ? 1 : 0});
  }
  const TQBXAdvFieldDefs& fields = std::as_const(*Source).AdvFieldDefs();
  Links.reserve(static_cast<std::size_t>(fields.GetCount()));
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TQBXAdvFieldDef& field = fields.GetItem(i);
    TQBXFieldLink link;
    link.SourceDataSet = Source;
    link.SourceFieldNo = i;
    link.Name = field.Name;
    link.TableName = TableName;
    link.TableAlias = TableAlias;
    link.DataType = field.DataType;
    link.Size = field.Size;
    link.BlobCompressionAlgorithm = EngineIdOfCompressionAlgorithm(field.BlobCompressionAlgorithm);
    link.BlobCompressionMode = field.BlobCompressionMode;
    link.BlobBlockSize = field.BlobBlockSize;
    AddLink(std::move(link));
  }
}

TQBXAOTable::~TQBXAOTable() {
  if (!ReadHeld || !ResultTable) return;
  try {
    ResultTable->EndRead();
  } catch (...) {
    // The table closes with the operator; its read ends with it.
  }
}

bool TQBXAOTable::SourceNeedsRead() const {
  return Source != nullptr && !Source->InMemory() && !Source->Temporary();
}

void TQBXAOTable::BeginRead() {
  if (ReadHeld || !SourceNeedsRead()) return;
  Source->BeginRead();
  ReadHeld = true;
}

void TQBXAOTable::EndRead() {
  if (!ReadHeld || !SourceNeedsRead()) return;
  Source->EndRead();
  ReadHeld = false;
}

bool TQBXAOTable::ConditionCanUseIndex() {
  if (!Condition || Source == nullptr || Source->Cursor() == nullptr) return false;
  TQBXCursor& cursor = *Source->Cursor();
  if (!cursor.CursorIndexDefs || cursor.CursorIndexDefs->GetCount() == 0) return false;
  try {
    // Binding is by field name; whoever evaluates the condition binds it again.
    Condition->BindToCursor(&cursor);
  } catch (const EQBXException&) {
    // Not a condition of this table alone: the table's search decides later.
    return true;
  }
  return HasIndexConditions(*Condition, *cursor.CursorIndexDefs);
}

std::string TQBXAOTable::IndexGivingSort() {
  // Sort lists without columns (ORDER BY INDEX alone) ask for no order.
  if (!SortFields || SortFields->empty()) return std::string();
  return Source->FindIndexForFields(*SortFields, *SortDirections, *SortCases);
}

void TQBXAOTable::Materialize() {
  if (Materialized) return;
  struct MarkMaterialized {
    bool& flag;
    ~MarkMaterialized() { flag = true; }
  } mark{Materialized};
  const std::int32_t field_count = std::as_const(*Source).AdvFieldDefs().GetCount();
  bool copy = (IsRoot && !Live) || field_count < LinkCount() || Distinct;
  const bool has_sort = SortFields && !SortFields->empty();
  const std::string index = IndexGivingSort();
  if (has_sort && index.empty()) copy = true;
  const bool ordered = !index.empty() && (!copy || WalkIndexForCopy());
  Source->SetIndexName(ordered ? index : std::string());
  if (copy) {
    CopyRows(ordered);
  } else {
    PresentInPlace();
  }
}

bool TQBXAOTable::WalkIndexForCopy() const {
  // Walking a disk table by an index fetches every record on a page read of
  // its own: several times the cost of reading the table in place and letting
  // the copy's sort index order it. A memory table's walk costs no more than
  // that sort.
  return Source->InMemory();
}

void TQBXAOTable::HandConditionToSource() {
  // The table's own filtered search finds the rows the condition keeps: it
  // can use an index and reads fields straight from the record.
  Source->SetFilterExpression(std::shared_ptr<TQBXExpression>(std::move(Condition)));
}

void TQBXAOTable::PresentInPlace() {
  if (!SelectList.empty()) {
    std::vector<std::string> names;
    std::vector<std::string> display_names;
    CollectProjection(names, display_names, 11498, 11500);
    // Opening again over the projection reads from where the cursor stands:
    // put it before the first row without reading one to be thrown away.
    if (TQBXCursor* cursor = Source->Cursor()) cursor->SetBOF();
    if (!Source->SetProjection(names, display_names)) Source->First();
  }
  if (Condition) {
    // A reader that moves first is a join, which weighs its sides by this
    // count; any other reader would pay a table read for nothing.
    if (ReaderMovesFirst) RowsBeforeCondition = Source->Cursor()->GetRecordCount();
    HandConditionToSource();
    if (!ReaderMovesFirst) Source->First();
  }
  for (TQBXFieldLink& link : Links) {
    link.SourceOperator = nullptr;
    link.SourceDataSet = Source;
    link.Expression.reset();
    link.IsExpression = false;
    link.IsAggregated = false;
  }
}

void TQBXAOTable::CopyRows(bool ordered) {
  Live = false;
  std::unique_ptr<TQBXTable> source = std::move(ResultTable);
  ResultTable = std::make_unique<TQBXTable>();
  try {
    TQBXTable& copy = *ResultTable;
    std::vector<std::string> names;
    std::vector<std::string> display_names;
    NameTemporaryTable(copy);
    DefineResultFields(copy, names, display_names);
    copy.IndexDefs().Clear();
    const std::string sort_index = ordered ? std::string() : AddSortIndex(copy);
    copy.CreateTable();
    // The copy takes its order before its rows, and opens in it: it is not
    // switched to it and read again once filled.
    const bool ordered_now = !ordered && (Distinct || ReadInSortIndexOrder());
    if (ordered_now && !sort_index.empty()) copy.SetIndexName(sort_index);
    copy.Open();
    if (ordered_now) UseOnlyIndex(copy, 11386);
    if (Condition) HandConditionToSource();
    FillCopy(copy, ordered);
    if (!SelectList.empty()) copy.SetProjection(names, display_names);
    RelinkToTable(copy);
    if (ReadHeld) {
      ReadHeld = false;
      Source->EndRead();
    }
  } catch (...) {
    ResultTable = std::move(source);
    throw;
  }
  Source = nullptr;
  Condition.reset();
}

void TQBXAOTable::FillCopy(TQBXTable& copy, bool ordered) {
  std::vector<std::int32_t> key_columns;
  std::vector<bool> key_case_insensitive;
  if (Distinct) DistinctKeyColumns(key_columns, key_case_insensitive, ordered ? 10323 : 11387);
  // Over a source ordered by the sort, equal keys are neighbours.
  TQBXDistinctKeys keys(std::move(key_case_insensitive),
                        ordered ? TQBXKeyArrival::kKeyOrder : TQBXKeyArrival::kAnyOrder);
  TQBXResultRowWriter writer(copy);
  TQBXVariant value;
  if (TQBXDatasetRowWalk::ReadsVisibleColumns(Links, *Source)) {
    // Plain fields copied as they are: the rows need not pass through the
    // dataset's buffers, and a DISTINCT key is told by the stored bytes of
    // its fields alone.
    TQBXDatasetRowWalk walk(*Source);
    std::vector<std::int32_t> fields_read;
    for (const TQBXFieldLink& link : Links) {
      if (!link.Hidden) fields_read.push_back(link.SourceFieldNo);
    }
    std::vector<std::int32_t> key_fields;
    for (const std::int32_t column : key_columns) {
      key_fields.push_back(Links[static_cast<std::size_t>(column)].SourceFieldNo);
    }
    CopyWalkedRows(walk, fields_read, Distinct ? &keys : nullptr, key_fields, writer);
  } else {
    std::deque<TQBXVariant> key_reads(key_columns.size());
    TQBXDistinctKeys::Key key(key_columns.size());
    for (Source->First(); !Source->Eof(); Source->Next()) {
      if (Distinct) {
        ReadKey(key_columns, key_reads, key);
        if (!keys.AddIfNew(key)) continue;
      }
      AppendRow(writer, value);
    }
  }
  writer.Finish();
}

}  // namespace qbx
