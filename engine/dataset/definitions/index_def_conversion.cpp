/*
 * Translates index definitions between the host's form and the engine's. The host states sort
 * choices as index-wide option bits plus delimited name lists, while the engine keeps two flags on
 * each column. BuildIndexDef does the work toward the engine, and the functions for one or many
 * host definitions feed it. On the way back, JoinColumns rebuilds each name list from the column
 * flags.
 */
#include "engine/dataset/definitions/index_def_conversion.h"

#include <algorithm>

#include "engine/core/base/exception.h"
#include "engine/core/tables/managers/table_data_names.h"
#include "platform/collation.h"

namespace qbx {

namespace {

bool ListHasName(const std::vector<std::string>& names, const std::string& name) {
  // Equal bytes collate equal: the collator is asked only about names that differ.
  return std::any_of(names.begin(), names.end(), [&name](const std::string& entry) {
    return entry == name || platform::CollateUtf8(entry, name, true) == 0;
  });
}

bool HasOption(host::TIndexOptions options, host::TIndexOptionBit bit) {
  return (options & bit) != 0;
}

// The column names that pass the test, joined by ';'.
template <typename Test>
std::string JoinColumns(const TQBXIndexDef& index, Test test) {
  // With columns A, B and C of which A and C pass the test, the result is "A;C"; when none passes
  // it is empty.
  std::string joined;
  for (const TQBXIndexColumn& column : index.Columns) {
    if (!test(column)) continue;
    if (!joined.empty()) joined += ';';
    joined += column.FieldName;
  }
  return joined;
}

}  // namespace

std::vector<std::string> ParseFieldList(const std::string& text) {
  // Works on a copy because the separators are rewritten: "A,B;C" becomes "A;B;C" and yields three
  // names. A comma can therefore not be part of a field name.
  std::string semicolons = text;
  std::replace(semicolons.begin(), semicolons.end(), ',', ';');
  return host::SplitFieldNames(semicolons);
}

void BuildIndexDef(const std::string& name, const std::string& fields,
                   host::TIndexOptions options, const std::string& descending_fields,
                   const std::string& case_insensitive_fields, const host::TFieldDefs& host_fields,
                   const TQBXAdvFieldDefs& adv_fields, TQBXIndexDef& index) {
  // Both checks run before index is touched. An unknown column is found only in the loop below,
  // when index is already partly filled.
  if (name.empty()) throw EQBXException::CreateFmt(20048, "Invalid index name '%s'", {name});
  if (fields.empty()) throw EQBXException::CreateFmt(20049, "Cannot find index field '%s'", {fields});
  index.Name = CutDefinitionName(name);
  index.Kind = 0;
  index.Unique = HasOption(options, host::ixUnique);
  index.Primary = HasOption(options, host::ixPrimary);

  const std::vector<std::string> columns = ParseFieldList(fields);
  const std::vector<std::string> descending = ParseFieldList(descending_fields);
  const std::vector<std::string> case_insensitive = ParseFieldList(case_insensitive_fields);
  // An index-wide bit overrides its name list, which is then not consulted.
  const bool all_descending = HasOption(options, host::ixDescending);
  const bool all_case_insensitive = HasOption(options, host::ixCaseInsensitive);
  // The loop writes columns by position, so their number has to be set first.
  index.SetColumnCount(static_cast<std::int32_t>(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& column_name = columns[i];
    // Either list may supply the field; the engine-specific one is searched only when the host's
    // lacks it.
    if (host_fields.IndexOf(column_name) < 0 && adv_fields.Find(column_name) == nullptr) {
      throw EQBXException::CreateFmt(20050, "Cannot find index field '%s'", {column_name});
    }
    TQBXIndexColumn& column = index.Columns[i];
    column.FieldName = column_name;
    // For columns "A;B" with descending_fields "B", A gets false and B true. A name in
    // descending_fields that is not among the columns has no effect.
    column.Descending = all_descending || ListHasName(descending, column_name);
    column.CaseInsensitive = all_case_insensitive || ListHasName(case_insensitive, column_name);
  }
}

void IndexDefToEngineIndexDef(const host::TIndexDef& source, const host::TFieldDefs& host_fields,
                              const TQBXAdvFieldDefs& adv_fields, TQBXIndexDef& index) {
  BuildIndexDef(source.Name, source.Fields, source.Options, source.DescFields,
                source.CaseInsFields, host_fields, adv_fields, index);
}

void IndexDefsToEngineIndexDefs(const host::TIndexDefs& source, const host::TFieldDefs& host_fields,
                                const TQBXAdvFieldDefs& adv_fields, TQBXIndexDefs& target) {
  target.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    IndexDefToEngineIndexDef(source[i], host_fields, adv_fields, target.AddIndexDef());
  }
}

void EngineIndexDefsToIndexDefs(const TQBXIndexDefs& source, host::TIndexDefs& target) {
  target.Clear();
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    const TQBXIndexDef& index = source.GetIndexDef(i);
    // The index-wide descending and case-insensitive bits are not set, even if every column has
    // the flag. Such an index lists all its columns in DescFields or CaseInsFields, from which
    // BuildIndexDef derives the same flags.
    host::TIndexOptions options = 0;
    if (index.Primary) options |= host::ixPrimary;
    if (index.Unique) options |= host::ixUnique;
    host::TIndexDef& def =
        target.Add(index.Name, JoinColumns(index, [](const TQBXIndexColumn&) { return true; }),
                   options);
    def.DescFields = JoinColumns(index, [](const TQBXIndexColumn& c) { return c.Descending; });
    def.CaseInsFields =
        JoinColumns(index, [](const TQBXIndexColumn& c) { return c.CaseInsensitive; });
  }
}

}  // namespace qbx
