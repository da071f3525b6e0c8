// TQBXAOBase: the column model: column search, select lists, reading values
// and naming columns.
#include <algorithm>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {
namespace {

// Turns column names into positions in Links, builds the select list from those positions, and
// reads values and names through the links. A link leads either to a dataset field or to a column
// of another operator, so a search goes down through Left and Right and its matches are mapped
// back up by SourceOperator and SourceFieldNo, while a read follows the same pair down. Searches
// that unhide clear the Hidden flags, which later decide what the result table holds. SelectList
// stores positions, so new links may only be appended; moving existing ones would make it point at
// other columns.
constexpr const char* kAllColumns = "*";
constexpr const char* kInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";

bool Holds(const std::vector<std::int32_t>& list, std::int32_t column) {
  return std::find(list.begin(), list.end(), column) != list.end();
}

// An empty table name accepts a column of any table; otherwise the link's table name or its alias
// has to match.
bool OfTable(const TQBXFieldLink& link, const std::string& table_name) {
  return table_name.empty() || SameName(link.TableName, table_name) ||
         SameName(link.TableAlias, table_name);
}

}  // namespace

// The returned position stays valid as Links grows, but references into Links may not: push_back
// can move the whole vector.
std::int32_t TQBXAOBase::AddLink(TQBXFieldLink link) {
  Links.push_back(std::move(link));
  return LinkCount() - 1;
}

// Copies the description but not the Expression, so a computed input column arrives here with
// IsExpression set and no expression of its own. GetFieldValue relies on that to pass the read on
// to the input, which does the computing. The caller must pass a valid n, as it is not checked.
TQBXFieldLink TQBXAOBase::InputColumnLink(TQBXAOBase& input, std::int32_t n) {
  const TQBXFieldLink& source = input.Links[static_cast<std::size_t>(n)];
  TQBXFieldLink link;
  link.Name = source.Name;
  link.TableName = source.TableName;
  link.TableAlias = source.TableAlias;
  link.DataType = source.DataType;
  link.Size = source.Size;
  link.Precision = source.Precision;
  link.IsExpression = source.IsExpression;
  link.IsAggregated = source.IsAggregated;
  link.BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  link.BlobCompressionMode = source.BlobCompressionMode;
  link.BlobBlockSize = source.BlobBlockSize;
  link.SourceOperator = &input;
  link.SourceFieldNo = n;
  return link;
}

void TQBXAOBase::CopyInputColumns(TQBXAOBase& input) {
  Links.clear();
  Links.reserve(input.Links.size());
  for (std::int32_t i = 0; i < input.LinkCount(); ++i) {
    TQBXFieldLink link = InputColumnLink(input, i);
    // Every copied column starts hidden and becomes visible only when something asks for it, so
    // columns that nobody reads stay out of the result table.
    link.Hidden = true;
    Links.push_back(std::move(link));
  }
}

// Valid positions run from 0 to LinkCount() - 1: with three links, column 3 throws "FieldNo = 3,
// FieldCount = 3". The caller supplies the error code, so the same message can be told apart by
// operation.
void TQBXAOBase::CheckColumn(std::int32_t column, std::int32_t code) const {
  if (column < 0 || column >= LinkCount()) {
    throw EQBXException::CreateFmt(code, kInvalidFieldNumber, {column, LinkCount()});
  }
}

// Gives the first visible match, or -1 when there is none; a hidden column of the same name is
// passed over.
std::int32_t TQBXAOBase::FindVisibleColumn(const std::string& name) const {
  for (std::int32_t i = 0; i < LinkCount(); ++i) {
    const TQBXFieldLink& link = Links[static_cast<std::size_t>(i)];
    if (!link.Hidden && SameName(link.Name, name)) return i;
  }
  return -1;
}

// --- column search ------------------------------------------------------------------

std::int32_t TQBXAOBase::FindFields(const std::string& field_name, const std::string& table_name,
                                    TQBXColumnSearch search, std::vector<std::int32_t>* found,
                                    TQBXUnhideScope scope) {
  // A table operator answers only to its own name or alias. An unqualified search gets past this
  // test.
  if (IsTableOperator && !table_name.empty() && !SameName(table_name, TableName) &&
      !SameName(table_name, TableAlias)) {
    return 0;
  }
  // Counting own columns needs to know which the inputs already gave.
  std::vector<std::int32_t> own_found;
  if (found == nullptr) found = &own_found;
  const bool unhide_here =
      search == TQBXColumnSearch::kUnhide && scope == TQBXUnhideScope::kIncludingThisOperator;
  // The inputs unhide whenever asked to; only this operator's own columns
  // depend on the scope.
  const TQBXColumnSearch below = search;
  // With kInputsOnly the inputs still unhide what they find, while the matches in this operator
  // are only looked up.
  const TQBXColumnSearch here = unhide_here ? TQBXColumnSearch::kUnhide : TQBXColumnSearch::kLookup;
  std::int32_t count = 0;

  if (field_name != kAllColumns) {
    if (Left) {
      std::vector<std::int32_t> input_columns;
      // The count comes from the input, but found receives positions in this operator's Links. A
      // column the input knows and no link here refers to is therefore counted without being added
      // to found.
      count += Left->FindFields(field_name, table_name, below, &input_columns,
                                TQBXUnhideScope::kIncludingThisOperator);
      MarkInputColumns(Left.get(), input_columns, here, KeepHidden, *found);
    }
    if (Right) {
      std::vector<std::int32_t> input_columns;
      count += Right->FindFields(field_name, table_name, below, &input_columns,
                                 TQBXUnhideScope::kIncludingThisOperator);
      // KeepHidden protects only the columns of the left input, so false is passed for the right
      // one.
      MarkInputColumns(Right.get(), input_columns, here, false, *found);
    }
    for (std::int32_t i = 0; i < LinkCount(); ++i) {
      TQBXFieldLink& link = Links[static_cast<std::size_t>(i)];
      // A column a join renamed (t.a shown as a_1) is still t.a once the
      // join's rows are a table of their own.
      const bool renamed = !table_name.empty() && SameName(link.OriginalName, field_name);
      if (!SameName(link.Name, field_name) && !SameName(link.DisplayName, field_name) && !renamed) {
        continue;
      }
      if (!OfTable(link, table_name)) continue;
      // A column that came up through an input is usually met again here by name. If the input
      // match was mapped to position 2, this loop reaches link 2, finds it already held and leaves
      // the count at 1.
      if (!Holds(*found, i)) {
        found->push_back(i);
        ++count;
      }
      if (unhide_here) link.Hidden = false;
      // Only the first matching column of this operator is taken; later ones with the same name
      // are not looked at.
      break;
    }
    return count;
  }

  std::vector<std::int32_t> input_columns;
  if (Left) {
    Left->FindFields(kAllColumns, table_name, below, &input_columns,
                     TQBXUnhideScope::kIncludingThisOperator);
  }
  for (std::int32_t i = 0; i < LinkCount(); ++i) {
    TQBXFieldLink& link = Links[static_cast<std::size_t>(i)];
    // A table operator gives all its columns. Elsewhere an expression column is taken if the
    // requested table name matches this operator's TableName, and a left column if the input
    // reported its position. The result follows the order of Links, not the order in which the
    // input found them.
    const bool taken =
        IsTableOperator ||
        (link.IsExpression && SameName(table_name, TableName)) ||
        (Left && link.SourceOperator == Left.get() && Holds(input_columns, link.SourceFieldNo));
    if (!taken) continue;
    ++count;
    found->push_back(i);
    if (unhide_here && !KeepHidden) link.Hidden = false;
  }
  if (Right) {
    // The list still holds positions in the left input; left in place, they would be taken for
    // columns of the right one.
    input_columns.clear();
    Right->FindFields(kAllColumns, table_name, below, &input_columns,
                      TQBXUnhideScope::kIncludingThisOperator);
    for (std::int32_t i = 0; i < LinkCount(); ++i) {
      TQBXFieldLink& link = Links[static_cast<std::size_t>(i)];
      if (link.SourceOperator != Right.get() || !Holds(input_columns, link.SourceFieldNo)) continue;
      ++count;
      found->push_back(i);
      if (unhide_here) link.Hidden = false;
    }
  }
  return count;
}

// Translates positions in the input into positions here. If input column 3 is linked at position
// 5, then 5 is added to found; if two links refer to column 3, both are added.
void TQBXAOBase::MarkInputColumns(TQBXAOBase* input, const std::vector<std::int32_t>& input_columns,
                                  TQBXColumnSearch here, bool keep_hidden,
                                  std::vector<std::int32_t>& found) {
  for (const std::int32_t x : input_columns) {
    for (std::int32_t i = 0; i < LinkCount(); ++i) {
      TQBXFieldLink& link = Links[static_cast<std::size_t>(i)];
      if (link.SourceOperator != input || link.SourceFieldNo != x) continue;
      found.push_back(i);
      if (here == TQBXColumnSearch::kUnhide && !keep_hidden) link.Hidden = false;
    }
  }
}

std::int32_t TQBXAOBase::FindFields(const std::string& field_name, const std::string& table_name,
                                    std::vector<std::int32_t>& columns) {
  // This form starts from an empty list and makes the inputs supply the column, but leaves this
  // operator's own Hidden flags as they are. A column can thus be read here without becoming part
  // of the output.
  columns.clear();
  return FindFields(field_name, table_name, TQBXColumnSearch::kUnhide, &columns,
                    TQBXUnhideScope::kInputsOnly);
}

// --- select list --------------------------------------------------------------------

void TQBXAOBase::SetSelectList(std::vector<TQBXSelectListItem>& items, std::int32_t high,
                               bool distinct) {
  // A negative high means there is no item list, so every column found is unhidden and appended to
  // SelectList directly.
  if (high < 0) {
    FindFields(kAllColumns, "", TQBXColumnSearch::kUnhide, &SelectList,
               TQBXUnhideScope::kIncludingThisOperator);
  } else {
    std::vector<std::int32_t> found;
    // Names are given once every item found its column: an alias that is
    // another column's name (SELECT a AS b, b AS a) must not be found as
    // that column by the items after it.
    std::vector<ShownName> shown_names;
    // high is the last index to use, not a count: 2 takes items 0, 1 and 2. The size of the list
    // is a second limit.
    for (std::int32_t i = 0; i <= high && i < static_cast<std::int32_t>(items.size()); ++i) {
      TQBXSelectListItem& item = items[static_cast<std::size_t>(i)];
      if (item.IsExpression) {
        SelectExpressionItem(item);
      } else {
        SelectColumnItem(item, found, shown_names);
      }
    }
    for (ShownName& shown : shown_names) {
      Links[static_cast<std::size_t>(shown.column)].DisplayName = std::move(shown.name);
    }
  }
  std::string names;
  for (const std::int32_t column : SelectList) {
    TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
    // Columns taken by * without an alias have been given no shown name so far; CollectProjection
    // throws on an empty one. The DISTINCT list uses Name instead, because DistinctKeyColumns
    // later looks its entries up by Name.
    if (link.DisplayName.empty()) link.DisplayName = link.Name;
    if (distinct) {
      if (!names.empty()) names += ';';
      names += link.Name;
    }
  }
  if (distinct) SetDistinct(names);
}

// Takes the expression out of the item, so the same item cannot be selected a second time: its
// Expression would then be null and throw 10305.
void TQBXAOBase::SelectExpressionItem(TQBXSelectListItem& item) {
  if (!item.Expression) {
    throw EQBXException::CreateFmt(10305, "Cannot find field %s", {item.FieldName});
  }
  TQBXFieldLink link;
  link.Expression = std::move(item.Expression);
  // Bound before the type, size and precision are asked for, so the expression already knows which
  // operator it belongs to.
  link.Expression->BindToOperator(this);
  link.Name = !item.Alias.empty() ? item.Alias : UniqueTempName("Expr");
  link.DisplayName = link.Name;
  link.OriginalName = link.Name;
  link.DataType = link.Expression->GetDataType();
  link.Size = link.Expression->GetDataSize();
  link.Precision = link.Expression->GetPrecision();
  if (IsBlobAdvancedType(link.DataType)) link.BlobBlockSize = kDefaultBlobBlockSize;
  // Naming itself as the source serves two checks: GetFieldValue refuses a link without any source
  // before it looks at the expression, and GetColumnName stops here instead of going down to an
  // input.
  link.SourceOperator = this;
  link.Hidden = false;
  link.IsExpression = true;
  link.IsAggregated = link.Expression->IsAggregated();
  HasExpressions = true;
  if (link.IsAggregated) HasAggregates = true;
  SelectList.push_back(AddLink(std::move(link)));
}

void TQBXAOBase::SelectColumnItem(const TQBXSelectListItem& item, std::vector<std::int32_t>& found,
                                  std::vector<ShownName>& shown_names) {
  const std::string search_name = item.AllColumns ? kAllColumns : item.FieldName;
  found.clear();
  const std::int32_t count =
      FindFields(search_name, item.TableName, TQBXColumnSearch::kUnhide, &found,
                 TQBXUnhideScope::kIncludingThisOperator);
  // Both tests are needed, since an input can count a match that has no link in this operator,
  // leaving found empty and front() without an element.
  if (count == 0 || found.empty()) {
    throw EQBXException::CreateFmt(10305, "Cannot find field %s", {search_name});
  }
  if (item.AllColumns) {
    for (const std::int32_t column : found) SelectColumn(column, item, search_name, shown_names);
  } else {
    // found lists left matches first, then right ones, then this operator's own. An unqualified
    // name present in both inputs therefore selects the left column, without an error.
    SelectColumn(found.front(), item, search_name, shown_names);
  }
}

void TQBXAOBase::SelectColumn(std::int32_t column, const TQBXSelectListItem& item,
                              const std::string& search_name, std::vector<ShownName>& shown_names) {
  if (Holds(SelectList, column)) {
    // A column selected twice becomes two columns.
    TQBXFieldLink copy = Links[static_cast<std::size_t>(column)];
    // With three links, SELECT a, a puts position 0 and then the new position 3 into SelectList.
    // Both read the same source; DefineResultFields later gives the second one a field name such
    // as a_1.
    column = AddLink(std::move(copy));
  }
  SelectList.push_back(column);
  // Taken only after AddLink, which may have moved the links in memory.
  const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
  if (!item.Alias.empty()) {
    shown_names.push_back({column, item.Alias});
  } else if (!item.AllColumns) {
    // When the names match, the spelling used in the statement is shown. A column found by its
    // display or original name shows its Name instead.
    shown_names.push_back({column, SameName(search_name, link.Name) ? search_name : link.Name});
  }
}

// --- values ---------------------------------------------------------------------------

void TQBXAOBase::GetFieldValue(TQBXVariant& value, std::int32_t column, bool copy_data,
                               TQBXHiddenAccess hidden) {
  CheckColumn(column, 10307);
  // Cleared first because several paths below return without a value, and the caller must then see
  // null rather than the value of an earlier read.
  value.SetNull();
  const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
  if (AggregatesOnly && !link.IsAggregated) return;
  if (link.SourceDataSet == nullptr && link.SourceOperator == nullptr) {
    throw EQBXException::CreateFmt(10309, "Invalid field link: table name = %s, FieldNo = %d",
                                   {TableName, column});
  }
  if (link.Hidden && hidden == TQBXHiddenAccess::kRefuse) {
    throw EQBXException::CreateFmt(
        10310,
        "Cannot access hidden field: table name = %s, field name = %s, display name = %s, "
        "FieldNo = %d",
        {TableName, link.Name, link.DisplayName, column});
  }
  // A link copied from an input has the flag but no expression; it goes past this branch to the
  // source operator.
  if (link.IsExpression && link.Expression) {
    value.Assign(link.Expression->Evaluate(true), copy_data);
    return;
  }
  if (link.SourceDataSet != nullptr) {
    link.SourceDataSet->GetFieldValue(value, link.SourceFieldNo,
                                      TQBXFieldNumbering::kTableFields,
                                      copy_data ? TQBXValueCopy::kCopy : TQBXValueCopy::kBorrow);
    return;
  }
  // A side marked as null has no row to offer, so its columns stay null instead of showing
  // whatever row that input stands on.
  if ((NullLeft && link.SourceOperator == Left.get()) ||
      (NullRight && link.SourceOperator == Right.get())) {
    return;
  }
  // The copy and hidden rules travel down unchanged, so kRefuse also fails on a column that is
  // hidden only in an input.
  link.SourceOperator->GetFieldValue(value, link.SourceFieldNo, copy_data, hidden);
}

void TQBXAOBase::GetFieldValue(TQBXVariant& value, std::int32_t column) {
  GetFieldValue(value, column, true, TQBXHiddenAccess::kAllow);
}

AdvancedFieldType TQBXAOBase::GetFieldType(std::int32_t column) {
  CheckColumn(column, 10376);
  return Links[static_cast<std::size_t>(column)].DataType;
}

std::int32_t TQBXAOBase::GetFieldSize(std::int32_t column) {
  CheckColumn(column, 10377);
  return Links[static_cast<std::size_t>(column)].Size;
}

std::int32_t TQBXAOBase::GetFieldPrecision(std::int32_t column) {
  CheckColumn(column, 10378);
  return Links[static_cast<std::size_t>(column)].Precision;
}

// --- names -------------------------------------------------------------------------------

std::string TQBXAOBase::GetColumnName(std::int32_t column, bool own_name) {
  CheckColumn(column, 10306);
  const TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
  if (link.SourceDataSet != nullptr) {
    // The result table's fields were created from the link names, so the link already has the
    // answer.
    if (link.SourceDataSet == ResultTable.get()) return link.Name;
    host::TFieldDefs& defs = link.SourceDataSet->FieldDefs();
    return link.SourceFieldNo >= 0 && link.SourceFieldNo < defs.Count()
               ? defs[link.SourceFieldNo].Name
               : link.Name;
  }
  // A computed column names itself.
  if (own_name || link.SourceOperator == nullptr || link.SourceOperator == this) return link.Name;
  // Passing false makes the descent go on to the operator where the column originates, past names
  // given on the way.
  return link.SourceOperator->GetColumnName(link.SourceFieldNo, false);
}

std::string TQBXAOBase::NameColumnAlone(std::int32_t column) {
  CheckColumn(column, 10306);
  // The column itself is skipped, otherwise its own name would count as taken.
  const auto named = [&](const std::string& name) {
    for (std::size_t i = 0; i < Links.size(); ++i) {
      if (static_cast<std::int32_t>(i) != column && SameName(Links[i].Name, name)) return true;
    }
    return false;
  };
  TQBXFieldLink& link = Links[static_cast<std::size_t>(column)];
  const std::string base = GetColumnName(column, true);
  if (!named(base)) return base;
  std::string name = base;
  // With links named a, a and a_1, naming position 1 finds a taken, then a_1 taken by position 2,
  // and settles on a_2. Only a changed name is stored in the link; a free base is returned above
  // without touching it.
  for (std::int32_t n = 1; named(name); ++n) name = base + "_" + std::to_string(n);
  link.Name = name;
  return name;
}

std::string TQBXAOBase::GetOrderByColumnName(std::int32_t n) {
  if (n < 1 || n > static_cast<std::int32_t>(SelectList.size())) {
    throw EQBXException::CreateFmt(11395, "Invalid column number in ORDER BY clause = %d", {n});
  }
  // ORDER BY numbers count from 1 in select-list order: with SelectList {4, 0}, number 2 gives the
  // name of link 0. The result is Name rather than DisplayName, as sort columns are looked up by
  // Name.
  return Links[static_cast<std::size_t>(SelectList[static_cast<std::size_t>(n - 1)])].Name;
}

void TQBXAOBase::MakeNamesUnique() {
  for (std::int32_t i = 0; i < LinkCount(); ++i) {
    // The first pass resets every link to the name found at its source, dropping earlier renames,
    // and fills empty names so that the second pass compares real ones.
    std::string name = GetColumnName(i, false);
    Links[static_cast<std::size_t>(i)].Name = name.empty() ? UniqueTempName("Expr") : name;
  }
  for (std::size_t i = 1; i < Links.size(); ++i) {
    // Kept apart from the changing name so that suffixes do not pile up: a third a becomes a_2,
    // not a_1_2.
    const std::string base = Links[i].Name;
    for (std::int32_t n = 1;; ++n) {
      // Each name is compared only with those before it, which are final by then, so the first
      // holder keeps its name. The names a, a, a_1 become a, a_1, a_1_1.
      const bool clash = std::any_of(Links.begin(), Links.begin() + static_cast<std::ptrdiff_t>(i),
                                     [&](const TQBXFieldLink& earlier) {
                                       return SameName(earlier.Name, Links[i].Name);
                                     });
      if (!clash) break;
      Links[i].Name = base + "_" + std::to_string(n);
    }
  }
}

}  // namespace qbx
