// TQBXAOBase: materialisation. The operator's rows are copied into its
// result table: the visible columns become the table's fields, the sort
// setting its one index, the select list its projection.
//
// The top-row setting keeps rows of the operator's own order: FirstRow and
// TopCount count the rows that pass the condition and, with DISTINCT, are
// not duplicates; the sort index orders only the rows that were kept.
#include <algorithm>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/distinct_keys.h"
#include "engine/sql/operators/relational_operator.h"
#include "engine/sql/operators/result_row_writer.h"

namespace qbx {
namespace {

constexpr const char* kTemporaryTablePrefix = "TEMPORARY_TABLE_";
constexpr const char* kSortIndexPrefix = "TEMPORARY_TABLE_INDEX_";
constexpr const char* kHiddenFieldMessage =
    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, "
    "FieldNo = %d";
constexpr const char* kEmptyDisplayNameMessage =
    "Error - empty field display name, table name = %s, field name = %s, field no = %d";

std::string JoinMarked(const std::vector<std::string>& names, const std::vector<std::string>* marks,
                       const char* mark) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (marks != nullptr && (*marks)[i] != mark) continue;
    if (!joined.empty()) joined += ';';
    joined += names[i];
  }
  return joined;
}

bool NameTaken(const TQBXAdvFieldDefs& defs, const std::string& name) {
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) {
    if (SameName(defs.GetItem(i).Name, name)) return true;
  }
  return false;
}

void AddFieldDef(TQBXAdvFieldDefs& defs, const TQBXFieldLink& link, AdvancedFieldType type) {
  TQBXAdvFieldDef& def = defs.Add();
  def.Name = link.Name;
  def.DataType = type;
  def.Size = link.Size;
  def.BlobCompressionAlgorithm = CompressionAlgorithmOfEngineId(link.BlobCompressionAlgorithm);
  def.BlobCompressionMode = link.BlobCompressionMode;
  // Columns that are no BLOB carry no block size; the definition's default stands.
  if (link.BlobBlockSize > 0) def.BlobBlockSize = link.BlobBlockSize;
}

// A copy holds plain values: an AutoInc column becomes its base integer type.
AdvancedFieldType PlainType(AdvancedFieldType type) {
  return IsAutoIncAdvancedType(type) ? BaseToAdvancedType(AdvancedToBaseType(type)) : type;
}

}  // namespace

// --- building blocks shared with the table access operator ----------------------------

void TQBXAOBase::CollectProjection(std::vector<std::string>& projection_names,
                                   std::vector<std::string>& display_names,
                                   std::int32_t hidden_code, std::int32_t empty_name_code) {
  for (const std::int32_t column : SelectList) {
    const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
    if (link.Hidden) {
      throw EQBXException::CreateFmt(hidden_code, kHiddenFieldMessage,
                                     {TableName, link.Name, link.DisplayName, column});
    }
    if (link.DisplayName.empty()) {
      throw EQBXException::CreateFmt(empty_name_code, kEmptyDisplayNameMessage,
                                     {TableName, link.Name, column});
    }
    projection_names.push_back(link.Name);
    display_names.push_back(link.DisplayName);
  }
}

void TQBXAOBase::DefineResultFields(TQBXTable& table, std::vector<std::string>& projection_names,
                                    std::vector<std::string>& display_names) {
  table.FieldDefs().Clear();
  table.AdvFieldDefs().Clear();
  TQBXAdvFieldDefs& defs = table.AdvFieldDefs();
  // An input none of whose columns the statement reads still gives its rows
  // (SELECT a.x FROM a, b, c): a table needs a field to hold them.
  const bool all_hidden = std::all_of(Links.begin(), Links.end(),
                                      [](const TQBXFieldLink& link) { return link.Hidden; });
  if (SelectList.empty() && all_hidden && !Links.empty()) Links.front().Hidden = false;
  if (SelectList.empty()) {
    for (const TQBXFieldLink& link : Links) {
      if (link.Hidden) continue;
      projection_names.push_back(link.Name);
      display_names.emplace_back();
      AddFieldDef(defs, link, PlainType(link.DataType));
    }
    return;
  }
  for (TQBXFieldLink& link : Links) {
    if (link.Hidden) continue;
    // Field names must be unique; display names keep what the user wrote.
    std::string name = link.Name;
    for (std::int32_t n = 1; NameTaken(defs, name); ++n) name = link.Name + "_" + std::to_string(n);
    link.Name = name;
    AddFieldDef(defs, link, link.DataType);
  }
  CollectProjection(projection_names, display_names, 10312, 11499);
}

void TQBXAOBase::NameTemporaryTable(TQBXTable& table) {
  table.SetInMemory(false);
  table.SetTemporary(true);
  do {
    table.SetTableName(UniqueTempName(kTemporaryTablePrefix));
  } while (table.Exists());
}

std::string TQBXAOBase::AddSortIndex(TQBXTable& table) {
  // An ORDER BY INDEX without columns asks for no order of its own.
  if (!SortFields || SortFields->empty()) return {};
  std::string name;
  do {
    name = UniqueTempName(kSortIndexPrefix);
  } while (table.IndexDefs().IndexOf(name) >= 0);
  host::TIndexDef& index = table.IndexDefs().Add(name, JoinMarked(*SortFields, nullptr, ""), 0);
  index.DescFields = JoinMarked(*SortFields, SortDirections.get(), "DESC");
  index.CaseInsFields = JoinMarked(*SortFields, SortCases.get(), "NO_CASE");
  return name;
}

void TQBXAOBase::UseOnlyIndex(TQBXTable& table, std::int32_t count_code) {
  table.IndexDefs().Update();
  const int count = table.IndexDefs().Count();
  if (count != 1) throw EQBXException::CreateFmt(count_code, "Invalid index count = %d", {count});
  // A copy: selecting the index reads the definitions again, freeing the old ones.
  const std::string name = table.IndexDefs()[0].Name;
  table.SetIndexName(name);
}

void TQBXAOBase::RelinkToTable(TQBXTable& table) {
  std::int32_t field_no = 0;
  for (TQBXFieldLink& link : Links) {
    link.SourceOperator = nullptr;
    if (link.Hidden) {
      // Its source goes with the inputs: a read now fails cleanly (10309).
      link.SourceDataSet = nullptr;
      continue;
    }
    link.SourceDataSet = &table;
    link.SourceFieldNo = field_no++;
    link.IsExpression = false;
    link.IsAggregated = false;
    link.Expression.reset();
  }
}

void TQBXAOBase::AppendRow(TQBXResultRowWriter& writer, TQBXVariant& value) {
  writer.BeginRow();
  try {
    std::int32_t field_no = 0;
    for (std::int32_t i = 0; i < LinkCount(); ++i) {
      const TQBXFieldLink& link = Links[static_cast<std::size_t>(i)];
      if (link.Hidden) continue;
      if (WriteHeldColumn(i, writer, field_no)) {
        ++field_no;
        continue;
      } else {
        GetFieldValue(value, i, false, TQBXHiddenAccess::kAllow);
      }
      writer.SetValue(value, field_no++);
      value.SetNull();
    }
    writer.PostRow();
  } catch (...) {
    value.SetNull();
    writer.CancelRow();
    throw;
  }
}

void TQBXAOBase::DistinctKeyColumns(std::vector<std::int32_t>& columns,
                                    std::vector<bool>& case_insensitive,
                                    std::int32_t missing_code) const {
  // The key is every sort column, as the sort index that orders the
  // result sees rows: the DISTINCT columns follow any ORDER BY columns.
  for (std::size_t i = 0; i < SortFields->size(); ++i) {
    const std::string& name = (*SortFields)[i];
    const std::int32_t column = FindVisibleColumn(name);
    if (column < 0) throw EQBXException::CreateFmt(missing_code, "Cannot find field %s", {name});
    columns.push_back(column);
    case_insensitive.push_back((*SortCases)[i] == "NO_CASE");
  }
}

void TQBXAOBase::ReadKey(const std::vector<std::int32_t>& columns, std::deque<TQBXVariant>& reads,
                         TQBXDistinctKeys::Key& key) {
  // Each value is copied as it is read: a value borrowed from an expression
  // or another operator may not outlive the read of the next column.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (HeldColumn(columns[i], key[i])) continue;
    GetFieldValue(reads[i], columns[i], true, TQBXHiddenAccess::kAllow);
    key[i] = held_row::Of(reads[i]);
  }
}

// --- materialisation ------------------------------------------------------------------------

void TQBXAOBase::Materialize() {
  if (Materialized) return;
  std::vector<std::string> projection_names;
  std::vector<std::string> display_names;
  CreateResultTable(projection_names, display_names);
  FillResultTable();
  FinishResultTable(projection_names, display_names);
}

void TQBXAOBase::CreateResultTable(std::vector<std::string>& projection_names,
                                   std::vector<std::string>& display_names) {
  TQBXTable& table = *ResultTable;
  table.Close();
  table.IndexDefs().Clear();
  DefineResultFields(table, projection_names, display_names);
  if (!ResultTableName.empty()) {
    table.SetTemporary(false);
    table.SetDatabaseName(ResultDatabaseName);
    table.SetInMemory(ResultInMemory);
    table.SetTableName(ResultTableName);
  } else {
    NameTemporaryTable(table);
  }
  const std::string sort_index = AddSortIndex(table);
  table.CreateTable();
  // A temporary result takes its order before its rows, and opens in it: it
  // is not switched to it and read again once filled.
  const bool ordered_now = ReadInSortIndexOrder() && ResultTableName.empty();
  if ((Distinct || ordered_now) && !sort_index.empty()) table.SetIndexName(sort_index);
  table.Open();
  if (Distinct) {
    UseOnlyIndex(table, 11388);
  } else if (ordered_now) {
    UseOnlyIndex(table, 11385);
  }
}

void TQBXAOBase::FillResultTable() {
  TQBXTable& table = *ResultTable;
  std::vector<std::int32_t> key_columns;
  std::vector<bool> key_case_insensitive;
  if (Distinct) DistinctKeyColumns(key_columns, key_case_insensitive, 10323);
  TQBXDistinctKeys keys(std::move(key_case_insensitive), TQBXKeyArrival::kAnyOrder);
  std::deque<TQBXVariant> key_reads(key_columns.size());
  TQBXDistinctKeys::Key key(key_columns.size());
  TQBXResultRowWriter writer(table);
  TQBXVariant value;
  std::int64_t rows = 0;  // rows that passed the condition and are new
  std::int64_t kept = 0;
  for (First(); !Eof(); Next()) {
    if (TopCount >= 0 && kept >= TopCount) break;
    if (!RowPassesCondition()) continue;
    if (Distinct) {
      ReadKey(key_columns, key_reads, key);
      if (!keys.AddIfNew(key)) continue;
    }
    ++rows;
    if (FirstRow >= 0 && rows < FirstRow) continue;
    AppendRow(writer, value);
    ++kept;
  }
  EndInternalWalk();
  writer.Finish();
  if (TopCount >= 0) TopCount = -1;
}

void TQBXAOBase::FinishResultTable(const std::vector<std::string>& projection_names,
                                   const std::vector<std::string>& display_names) {
  TQBXTable& table = *ResultTable;
  if (ReadInSortIndexOrder() && !ResultTableName.empty()) UseOnlyIndex(table, 11385);
  if (!SelectList.empty()) table.SetProjection(projection_names, display_names);
  // The inputs go below: every column reads the result table from now on.
  RelinkToTable(table);
  Materialized = true;
  Left.reset();
  Right.reset();
}

}  // namespace qbx
