// TQBXAOBase: construction, iteration, preparation and the sort, DISTINCT
// and top-row settings.
#include "engine/sql/operators/relational_operator.h"

#include <algorithm>
#include <utility>

#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expression.h"
#include "engine/dataset/table/table.h"

namespace qbx {
namespace {

// Collects an operator's settings and inputs, prepares it and then lets callers walk its rows.
// Prepare works from the inputs upwards and ends by materialising, after which First, Next and Eof
// read ResultTable instead of the internal walk. Condition, sort, DISTINCT and top-row settings
// must be made before Prepare, which builds the result from them and drops the sort lists as it
// leaves. SortFields, SortDirections and SortCases run in parallel: entry i of each describes the
// same column.
bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ';';
    joined += name;
  }
  return joined;
}

}  // namespace

// Takes ownership of both inputs, either of which may be null. The result table object exists from
// the start, though nothing is created in it until materialisation.
TQBXAOBase::TQBXAOBase(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
                       std::string table_name, std::string table_alias)
    : TableName(std::move(table_name)),
      TableAlias(std::move(table_alias)),
      ResultTable(std::make_unique<TQBXTable>()),
      Left(std::move(left)),
      Right(std::move(right)) {}

TQBXAOBase::~TQBXAOBase() = default;

// --- iteration -------------------------------------------------------------------

std::int32_t TQBXAOBase::InternalRecordCount() {
  // GetRecordCount comes here only before materialisation, when this version answers 0.
  return Materialized ? ResultTable->RecordCount() : 0;
}

void TQBXAOBase::First() {
  // FillResultTable walks the operator through these same calls while Materialized is still false,
  // so it gets the source rows; later callers get the stored ones.
  if (Materialized) {
    ResultTable->First();
  } else {
    InternalFirst();
  }
}

void TQBXAOBase::Next() {
  if (Materialized) {
    ResultTable->Next();
  } else {
    InternalNext();
  }
}

bool TQBXAOBase::Eof() { return Materialized ? ResultTable->Eof() : InternalEof(); }

std::int32_t TQBXAOBase::GetRecordCount() {
  return Materialized ? ResultTable->RecordCount() : InternalRecordCount();
}

bool TQBXAOBase::RowPassesCondition() { return !Condition || Condition->EvaluateBoolean(); }

// --- preparation -------------------------------------------------------------------

void TQBXAOBase::Prepare(bool is_root) {
  IsRoot = is_root;
  // A guard object, so the sort lists are freed even when a step below throws. They must last
  // through Materialize, which reads them for the index and the DISTINCT key.
  struct FreeSortOnExit {
    TQBXAOBase& op;
    ~FreeSortOnExit() { op.FreeSort(); }
  } free_sort{*this};
  // Inputs come first because materialising this operator reads their rows.
  if (Left) Left->Prepare(false);
  if (Right) Right->Prepare(false);
  if (Condition) Condition->BindToOperator(this);
  if (SortAllColumns) SortByAllColumns();
  Materialize();
}

void TQBXAOBase::BeginRead() {
  // Materialize releases both inputs, so once it has run this call reaches nothing below.
  if (Left) Left->BeginRead();
  if (Right) Right->BeginRead();
}

void TQBXAOBase::EndRead() {
  if (Left) Left->EndRead();
  if (Right) Right->EndRead();
}

// Takes ownership of the condition. A null or empty one leaves the condition in force unchanged.
void TQBXAOBase::SetCondition(std::unique_ptr<TQBXExpression> condition) {
  // ON and WHERE may both push parts onto one operator: each adds to what is
  // in force, so neither is lost.
  if (!condition || condition->IsEmpty()) return;
  if (!Condition || Condition->IsEmpty()) {
    Condition = std::move(condition);
    return;
  }
  Condition->AddCondition(condition->ReleaseRoot());
}

// --- settings ------------------------------------------------------------------------

void TQBXAOBase::SetResultTable(bool in_memory, const std::string& table_name,
                                const std::string& database_name) {
  // An empty table name makes CreateResultTable choose a temporary table, and the other two
  // settings are then not used.
  ResultInMemory = in_memory;
  ResultTableName = table_name;
  ResultDatabaseName = database_name;
}

void TQBXAOBase::SetTopRowCount(std::int64_t first_row, std::int64_t count) {
  TopCount = count;
  // Rows count from 1 and a negative start means 1. First row 3 with count 2 keeps rows 3 and 4; a
  // negative count sets no limit.
  FirstRow = first_row >= 0 ? first_row : 1;
}

void TQBXAOBase::FreeSort() {
  SortFields.reset();
  SortDirections.reset();
  SortCases.reset();
}

void TQBXAOBase::SetSort(const std::string& fields, const std::string& desc_fields,
                         const std::string& case_ins_fields, const std::string& /*index_name*/,
                         bool use_sort_index) {
  FreeSort();
  UseSortIndex = use_sort_index;
  std::vector<std::string> names;
  std::vector<std::string> descending;
  std::vector<std::string> case_insensitive;
  SplitFieldList(names, fields);
  SplitFieldList(descending, desc_fields);
  SplitFieldList(case_insensitive, case_ins_fields);
  SortFields = std::make_unique<std::vector<std::string>>();
  SortDirections = std::make_unique<std::vector<std::string>>();
  SortCases = std::make_unique<std::vector<std::string>>();
  for (const std::string& name : names) {
    SortFields->push_back(name);
    // The spelling must match exactly. Fields a and b with b listed as descending give ASC, DESC.
    SortDirections->push_back(Contains(descending, name) ? "DESC" : "ASC");
    SortCases->push_back(Contains(case_insensitive, name) ? "NO_CASE" : "CASE");
  }
  // The DISTINCT columns not in the sort follow it.
  if (Distinct) SetDistinct(DistinctFields);
}

void TQBXAOBase::SetDistinct(const std::string& fields) {
  std::vector<std::string> names;
  SplitFieldList(names, fields);
  Distinct = !names.empty();
  if (!Distinct) return;
  // Remembered because SetSort discards the lists and has to add these columns again.
  DistinctFields = fields;
  if (!SortFields) {
    SortFields = std::make_unique<std::vector<std::string>>();
    SortDirections = std::make_unique<std::vector<std::string>>();
    SortCases = std::make_unique<std::vector<std::string>>();
  }
  for (const std::string& name : names) {
    // A column already sorted keeps its direction and case: a sort on b DESC with DISTINCT a;b
    // becomes b DESC, a ASC.
    if (Contains(*SortFields, name)) continue;
    SortFields->push_back(name);
    SortDirections->push_back("ASC");
    SortCases->push_back("CASE");
  }
}

void TQBXAOBase::SortByAllColumns() {
  std::vector<std::string> names;
  for (const TQBXFieldLink& link : Links) {
    // Hidden columns get no field in the result table, so an index could not name them.
    if (!link.Hidden) names.push_back(link.Name);
  }
  SetSort(JoinNames(names), "", "", "", true);
}

}  // namespace qbx
