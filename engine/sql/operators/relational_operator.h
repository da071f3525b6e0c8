// TQBXAOBase: the body every relational operator of an executing SELECT
// shares. The expression layer sees operators through TQBXAO; this class
// adds the column model, select lists and column search, value reading,
// column naming, the sort, DISTINCT and top-row settings, and
// materialisation into a result table.
//
// An operator's output is an array of columns (TQBXFieldLink), each read
// from an input operator, a dataset or an expression. Prepare(is_root)
// prepares the inputs first, then materialises: the operator's rows are
// copied into ResultTable (a TQBXTable in the temporary database unless
// SetResultTable named a lasting one), the inputs are freed, and from then
// on the operator is read through that table.
//
// Calling order of a statement: build the tree (every operator owns its
// inputs); set the top-row setting, the select list and the sort on the
// root; push conditions down (SetCondition); BeginRead on the root;
// SetResultTable for INTO; Prepare(true); read ResultTable; EndRead.
//
// Invariants:
//   1. Left and Right are present only until this operator is materialised.
//   2. SelectList holds column numbers of visible columns, in select-list order.
//   3. A hidden column never reaches the result table.
//
// Thread safety: an operator tree is used by the statement's thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/values/field_types.h"
#include "engine/sql/operators/distinct_keys.h"
#include "engine/sql/operators/field_link.h"

namespace qbx {

class TQBXExpression;
class TQBXResultRowWriter;
class TQBXTable;
class TQBXVariant;

// How a column search treats the columns it finds.
enum class TQBXColumnSearch {
  kLookup,  // find only
  kUnhide,  // make the columns found visible here and in the inputs
};
// Whether a search that unhides stops short of this operator's own columns:
// binding an expression makes its columns visible below without making
// them output columns here.
enum class TQBXUnhideScope { kIncludingThisOperator, kInputsOnly };

// Whether hidden columns may be read: expressions read them while the
// operator iterates, only visible columns are copied.
enum class TQBXHiddenAccess { kRefuse, kAllow };

class TQBXAOBase : public TQBXAO {
 public:
  // Init: owns the inputs; ResultTable a new temporary table component;
  // no limit, no sort, no condition.
  TQBXAOBase(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
             std::string table_name, std::string table_alias);
  ~TQBXAOBase() override;

  // --- iteration ---------------------------------------------------------------
  // The operator's own walk over its inputs; base: no rows.
  virtual void InternalFirst() {}
  virtual void InternalNext() {}
  virtual bool InternalEof() { return true; }
  // Base: the result table's count when materialised, else 0.
  virtual std::int32_t InternalRecordCount();
  // The result table's walk once materialised, else the internal one.
  virtual void First();
  virtual void Next();
  virtual bool Eof();
  virtual std::int32_t GetRecordCount();

  // --- preparation ------------------------------------------------------------
  // Prepares the inputs, binds the condition and materialises.
  virtual void Prepare(bool is_root);
  // Copies the rows into ResultTable; nothing once Materialized.
  virtual void Materialize();
  // Ends a walk of the operator's own over its inputs once the rows are
  // copied, before the inputs go; base: none.
  virtual void EndInternalWalk() {}
  // The table access operator takes and releases the shared read of its
  // base table; others pass the call to their inputs.
  virtual void BeginRead();
  virtual void EndRead();

  // --- columns ------------------------------------------------------------------
  // items: the select list (up to index high; -1 for "*"); the computed
  // items' expressions move into the columns made for them. Raises 10305
  // for an item naming no column.
  virtual void SetSelectList(std::vector<TQBXSelectListItem>& items, std::int32_t high,
                             bool distinct);
  // Number of columns named field_name ("*": all) of table_name (empty:
  // any), searching the inputs first; their numbers are appended to found
  // (when given).
  virtual std::int32_t FindFields(const std::string& field_name, const std::string& table_name,
                                  TQBXColumnSearch search, std::vector<std::int32_t>* found,
                                  TQBXUnhideScope scope);
  // Column's value of the current row. Raises 10307 out of range, 10309
  // for a column without a source, 10310 for a hidden column unless allowed.
  virtual void GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                             TQBXHiddenAccess hidden);
  // Writes the current row's value of visible column into field field_no
  // of writer's row when the operator already holds it; false when it must
  // be read through GetFieldValue. A row written out takes such values
  // without a copy.
  virtual bool WriteHeldColumn(std::int32_t /*column*/, TQBXResultRowWriter& /*writer*/,
                               std::int32_t /*field_no*/) {
    return false;
  }
  // The current row's value of visible column as the operator holds it,
  // borrowed until the operator moves; false when it must be read through
  // GetFieldValue. A DISTINCT key is so told apart without a copy.
  virtual bool HeldColumn(std::int32_t /*column*/, TQBXHeldValue& /*held*/) { return false; }
  // Raises 10306 out of range.
  std::string GetColumnName(std::int32_t column, bool own_name);
  // Name of select-list entry n (1-based). Raises 11395 out of range.
  std::string GetOrderByColumnName(std::int32_t n);
  // The column's name, made its own first when another column has it too
  // (SELECT a, a; an alias naming a column): sorts find columns by name.
  // Raises 10306 out of range.
  std::string NameColumnAlone(std::int32_t column);
  // Names every column as its source does and appends "_1", "_2", ... to
  // names that clash with an earlier column's.
  void MakeNamesUnique();
  // Number of the first visible column of that name (case-insensitive), -1 when none.
  std::int32_t FindVisibleColumn(const std::string& name) const;

  // --- the expression layer's view (TQBXAO) -------------------------------------
  // Binding: unhides below, exactly as an expression needs.
  std::int32_t FindFields(const std::string& field_name, const std::string& table_name,
                          std::vector<std::int32_t>& columns) final;
  // Copies, hidden columns allowed.
  void GetFieldValue(TQBXVariant& value, std::int32_t column) final;
  AdvancedFieldType GetFieldType(std::int32_t column) final;
  std::int32_t GetFieldSize(std::int32_t column) final;
  std::int32_t GetFieldPrecision(std::int32_t column) final;
  void SetCondition(std::unique_ptr<TQBXExpression> condition) override;
  TQBXAO* LeftInput() const final { return Left.get(); }
  TQBXAO* RightInput() const final { return Right.get(); }

  // --- settings -------------------------------------------------------------------
  // SELECT ... INTO: the result becomes a lasting table of that name.
  void SetResultTable(bool in_memory, const std::string& table_name,
                      const std::string& database_name);
  // Keeps at most count rows (-1: all) from row first_row (1-based) on;
  // a negative first_row means 1.
  void SetTopRowCount(std::int64_t first_row, std::int64_t count);
  // ";"-separated lists; index_name is accepted and not used.
  void SetSort(const std::string& fields, const std::string& desc_fields,
               const std::string& case_ins_fields, const std::string& index_name,
               bool use_sort_index);
  // DISTINCT over the ";"-separated names; they follow the sort columns.
  void SetDistinct(const std::string& fields);
  // Sorts on every visible column, in column order.
  void SortByAllColumns();
  bool HasSort() const { return SortFields != nullptr; }
  // Whether the result is read in the order of its sort index.
  bool ReadInSortIndexOrder() const { return SortFields && !SortFields->empty() && UseSortIndex; }

  // --- state (names as the operators share them) -------------------------------------
  bool IsRoot = false;
  bool IsTableOperator = false;
  bool KeepHidden = false;  // searches through the input do not unhide here
  std::unique_ptr<TQBXExpression> Condition;
  std::int64_t TopCount = -1;  // most rows to keep; -1 no limit
  std::int64_t FirstRow = -1;  // 1-based first row kept; -1 none
  bool Live = false;
  bool ResultInMemory = false;
  std::string ResultTableName;
  std::string ResultDatabaseName;
  std::string TableName;
  std::string TableAlias;
  bool Materialized = false;
  // Set by a reader that moves to the first row before it reads any: a
  // table seen in place through its condition then leaves the rows it
  // keeps unread until that reader reads them.
  bool ReaderMovesFirst = false;
  // The rows of the table seen in place before its condition; -1 when not
  // known. Counting what the condition keeps would read the table.
  std::int64_t RowsBeforeCondition = -1;
  std::unique_ptr<TQBXTable> ResultTable;
  std::vector<std::int32_t> SelectList;  // output columns in select-list order
  bool NullLeft = false;   // columns read from Left are NULL (outer join padding)
  bool NullRight = false;
  bool Distinct = false;
  std::string DistinctFields;
  // One entry per sort column: upper-case name, "ASC"/"DESC", "CASE"/"NO_CASE".
  // Null while there is no sort setting.
  std::unique_ptr<std::vector<std::string>> SortFields;
  std::unique_ptr<std::vector<std::string>> SortDirections;
  std::unique_ptr<std::vector<std::string>> SortCases;
  bool SortAllColumns = false;
  bool HasExpressions = false;
  bool HasAggregates = false;
  bool UseSortIndex = false;
  bool AggregatesOnly = false;  // only aggregated columns have values
  std::vector<TQBXFieldLink> Links;
  std::unique_ptr<TQBXAOBase> Left;
  std::unique_ptr<TQBXAOBase> Right;

  std::int32_t LinkCount() const { return static_cast<std::int32_t>(Links.size()); }
  // A column of this operator that reads input column n and describes
  // itself as that column does (name, table, type, size, BLOB settings).
  static TQBXFieldLink InputColumnLink(TQBXAOBase& input, std::int32_t n);

 protected:
  // Appends a column and answers its number.
  std::int32_t AddLink(TQBXFieldLink link);
  // Makes this operator's columns copies of input's, hidden, read from it
  // (wrappers and grouping).
  void CopyInputColumns(TQBXAOBase& input);
  // Frees the sort lists.
  void FreeSort();
  // Whether the row passes Condition (true without one).
  bool RowPassesCondition();

  // --- result table building (shared with the table access operator) ---------------
  // The result field definitions of the visible columns into table, and
  // the select list's projection (10312 hidden, 11499 unnamed column).
  void DefineResultFields(TQBXTable& table, std::vector<std::string>& projection_names,
                          std::vector<std::string>& display_names);
  // Collects the select list's projection; hidden_code / empty_name_code
  // are raised for a hidden or unnamed select-list column.
  void CollectProjection(std::vector<std::string>& projection_names,
                         std::vector<std::string>& display_names, std::int32_t hidden_code,
                         std::int32_t empty_name_code);
  // "TEMPORARY_TABLE_<n>" in the temporary database, n drawn until free.
  static void NameTemporaryTable(TQBXTable& table);
  // The "TEMPORARY_TABLE_INDEX_<n>" sort index definition; answers its
  // name, empty when the sort has no columns and no index is added.
  std::string AddSortIndex(TQBXTable& table);
  // Makes the table's only index its current one; count_code when not one.
  static void UseOnlyIndex(TQBXTable& table, std::int32_t count_code);
  // Relinks every visible column to field i of table (i counting visible
  // columns), dropping expressions; hidden columns keep their links.
  void RelinkToTable(TQBXTable& table);
  // Writes the visible columns of the current row as a new record of the
  // writer's table.
  void AppendRow(TQBXResultRowWriter& writer, TQBXVariant& value);
  // The columns a DISTINCT row is told apart by, and their case rules;
  // missing_code when a sort column is no visible column.
  // REQUIRES: Distinct (so the sort lists exist).
  void DistinctKeyColumns(std::vector<std::int32_t>& columns, std::vector<bool>& case_insensitive,
                          std::int32_t missing_code) const;
  // The current row's values of columns into key, each held by the operator
  // (HeldColumn) or read into its own value of reads (one per column, kept
  // from row to row), which key borrows.
  void ReadKey(const std::vector<std::int32_t>& columns, std::deque<TQBXVariant>& reads,
               TQBXDistinctKeys::Key& key);
  // The three steps of Materialize: an empty result table of the visible
  // columns (with the sort index), the rows through the operator's own walk
  // (condition, DISTINCT, the top-row setting), then the projection, the
  // sort index chosen and the inputs freed.
  void CreateResultTable(std::vector<std::string>& projection_names,
                         std::vector<std::string>& display_names);
  void FillResultTable();
  void FinishResultTable(const std::vector<std::string>& projection_names,
                         const std::vector<std::string>& display_names);

 private:
  // A column of the select list and the name it is to be shown under.
  struct ShownName {
    std::int32_t column;
    std::string name;
  };
  void SelectExpressionItem(TQBXSelectListItem& item);
  void SelectColumnItem(const TQBXSelectListItem& item, std::vector<std::int32_t>& found,
                        std::vector<ShownName>& shown_names);
  void SelectColumn(std::int32_t column, const TQBXSelectListItem& item,
                    const std::string& search_name, std::vector<ShownName>& shown_names);
  // Appends this operator's columns read from input's columns found, and
  // unhides them when asked and keep_hidden is not set.
  void MarkInputColumns(TQBXAOBase* input, const std::vector<std::int32_t>& input_columns,
                        TQBXColumnSearch here, bool keep_hidden, std::vector<std::int32_t>& found);
  void CheckColumn(std::int32_t column, std::int32_t code) const;
};

}  // namespace qbx
