// TQBXQuery: what a data provider asks of a query: its table and order as
// the SQL text gives them, its text and parameters.
#include "engine/sql/query/query.h"
#include "dataset_base/provider_support.h"

namespace qbx {

std::string TQBXQuery::PSGetTableName() { return host::TableNameFromSQL(SQLText()); }

std::unique_ptr<host::TIndexDef> TQBXQuery::PSGetDefaultOrder() {
  std::unique_ptr<host::TIndexDef> order = TQBXDataSet::PSGetDefaultOrder();
  if (order == nullptr) order = host::IndexForOrderBy(SQLText());
  return order;
}

void TQBXQuery::PSSetCommandText(const std::string& text) {
  if (!text.empty()) SetSQLText(text);
}

void TQBXQuery::PSSetParams(const host::TParams& params) {
  if (params.Count() > 0) params_.Assign(params);
  Close();
}

}  // namespace qbx
