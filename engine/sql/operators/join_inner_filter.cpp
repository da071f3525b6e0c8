// The join's filter on its inner table: building it over the table's own
// condition, changing its key, and giving the table its condition back.
#include "engine/sql/operators/join_inner_filter.h"

#include <utility>

#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/dataset/table/table.h"

namespace qbx {

TQBXJoinInnerFilter::TQBXJoinInnerFilter(TQBXTable& table, std::vector<std::string> column_names)
    : table_(table), column_names_(std::move(column_names)) {
  for (std::size_t i = 0; i < column_names_.size(); ++i) {
    key_.push_back(std::make_unique<TQBXVariant>());
  }
}

TQBXJoinInnerFilter::~TQBXJoinInnerFilter() {
  try {
    Remove();
  } catch (...) {
    // The table goes with the join's inputs; what matters is not raising here.
  }
}

void TQBXJoinInnerFilter::Install() {
  TQBXCursor& cursor = *table_.Cursor();
  own_condition_ = cursor.FilterExpression;
  auto root = std::make_unique<TQBXExprNodeBoolean>(kOpAnd);
  constants_.clear();
  for (const std::string& name : column_names_) {
    auto constant = std::make_unique<TQBXExprNodeConst>();
    constants_.push_back(constant.get());
    root->AddOperand(std::make_unique<TQBXExprNodeComparison>(
        kOpEqual, std::make_unique<TQBXExprNodeField>(&cursor, std::string(), name),
        std::move(constant)));
  }
  lent_root_ = own_condition_ != nullptr && !own_condition_->IsEmpty() ? own_condition_->Root()
                                                                        : nullptr;
  if (lent_root_ != nullptr) root->AddOperand(own_condition_->ReleaseRoot());
  filter_ = std::make_shared<TQBXExpression>(std::move(root));
  installed_ = true;
  table_.SetFilterExpression(filter_);
  key_valid_ = false;
}

bool TQBXJoinInnerFilter::SetKey(const std::vector<std::unique_ptr<TQBXVariant>>& key) {
  if (!installed_) Install();
  bool changed = !key_valid_;
  for (std::size_t i = 0; i < key.size() && !changed; ++i) {
    // Mapped codes: two NULLs are the same key.
    changed =
        key[i]->Compare(*key_[i]) != kCompareEqual || key[i]->DataType() != key_[i]->DataType();
  }
  if (!changed) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    key_[i]->Assign(*key[i], true);
    constants_[i]->Value().Assign(*key[i], true);
  }
  key_valid_ = true;
  table_.Cursor()->ClearRecordBitmap();
  return true;
}

void TQBXJoinInnerFilter::Remove() {
  if (!installed_) return;
  installed_ = false;
  key_valid_ = false;
  constants_.clear();
  if (lent_root_ != nullptr) {
    // A search may have taken comparisons out and put them back in another
    // place: the lent tree is found by identity.
    TQBXExprNode& root = *filter_->Root();
    for (std::size_t i = 0; i < root.OperandCount(); ++i) {
      if (&root.Operand(i) != lent_root_) continue;
      own_condition_->SetRoot(root.ReleaseOperand(i));
      break;
    }
    lent_root_ = nullptr;
  }
  filter_.reset();
  if (table_.Cursor() == nullptr) return;
  table_.SetFilterExpression(own_condition_);
  table_.Cursor()->ClearRecordBitmap();
  own_condition_.reset();
}

}  // namespace qbx
