// The filter a join sets on its inner table's cursor while it searches it:
// "column = constant" for each join pair, ANDed with the condition the table
// was filtered by before (a pushed-down part of WHERE or ON). The table's
// own condition is lent to the join's filter and given back when the filter
// is removed, so the inner side is never read without it.
//
// The constants take the outer row's key; the record set is searched again
// only when the key differs from the last one. A NULL key matches NULL
// (the comparisons have the NULL-compare flag off).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {

class TQBXExpression;
class TQBXExprNode;
class TQBXExprNodeConst;
class TQBXTable;

class TQBXJoinInnerFilter {
 public:
  // column_names: the inner table's field of each pair. Installs nothing yet.
  TQBXJoinInnerFilter(TQBXTable& table, std::vector<std::string> column_names);
  // Gives the table its own condition back; never raises.
  ~TQBXJoinInnerFilter();
  TQBXJoinInnerFilter(const TQBXJoinInnerFilter&) = delete;
  TQBXJoinInnerFilter& operator=(const TQBXJoinInnerFilter&) = delete;

  // The key of the next search, one value per pair; installs the filter
  // when it is not in force. Whether the record set must be searched again
  // (the key changed or the filter was just installed).
  bool SetKey(const std::vector<std::unique_ptr<TQBXVariant>>& key);
  // Removes the pair equalities: the table is filtered by its own condition
  // alone again, and the next SetKey searches afresh.
  void Remove();
  bool Installed() const { return installed_; }
  // The table has gone (freed with the join's inputs): nothing is given back.
  void Abandon() { installed_ = false; }

 private:
  void Install();

  TQBXTable& table_;
  std::vector<std::string> column_names_;
  std::shared_ptr<TQBXExpression> own_condition_;  // the table's filter before the join's
  std::shared_ptr<TQBXExpression> filter_;         // the join's, while installed
  std::vector<TQBXExprNodeConst*> constants_;      // in filter_'s tree, one per pair
  TQBXExprNode* lent_root_ = nullptr;  // own_condition_'s tree, an operand of filter_'s AND
  bool installed_ = false;
  bool key_valid_ = false;     // key_ holds the key the record set was searched with
  std::vector<std::unique_ptr<TQBXVariant>> key_;
};

}  // namespace qbx
